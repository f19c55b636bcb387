# Fails when a file of the GTK backend includes what its folder may not:
#   - gtk/ (shared by both toolkits) includes neither gtk3/ nor gtk4/, and
#     reaches WebKit only through "gtk/webkit.h", which picks the API;
#   - gtk4/ (GTK 4 + WebKitGTK 6.0) includes nothing of gtk3/ and no
#     <webkit2/...>; gtk3/ (GTK 3 + WebKitGTK 4.1) nothing of gtk4/ and no
#     <webkit/...>;
#   - a quoted include climbs out of its folder ("../");
#   - the core (host/core/) includes nothing of the backend (its own rule,
#     host/core/layering.cmake, names every header it may include).
# Run: cmake -DHOST_DIR=<host> -P layering.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(HOST_DIR "${HOST_DIR}" ABSOLUTE)

set(forbidden_gtk "^\"(gtk3|gtk4)/" "^<webkit2?/")
set(forbidden_gtk4 "^\"gtk3/" "^<webkit2/")
set(forbidden_gtk3 "^\"gtk4/" "^<webkit/")

set(faults)
set(count 0)
foreach(folder gtk gtk4 gtk3)
  file(GLOB sources RELATIVE ${HOST_DIR} ${HOST_DIR}/${folder}/*.h ${HOST_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR count "${count} + 1")
    file(STRINGS ${HOST_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" header "${line}")
      if(header MATCHES "\\.\\./")
        list(APPEND faults "${source}: ${line} (climbs out of its folder)")
        continue()
      endif()
      # The one place the WebKit API is chosen.
      if(source STREQUAL "gtk/webkit.h")
        continue()
      endif()
      foreach(pattern IN LISTS forbidden_${folder})
        if(header MATCHES "${pattern}")
          list(APPEND faults "${source}: ${line} (${folder}/ may not include it)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that break the backend's layers:\n  ${text}")
endif()
message(STATUS "${count} files of the GTK backend keep to their layers")

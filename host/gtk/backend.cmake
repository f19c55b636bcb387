# The GTK backend is one set of sources (this folder) built once per toolkit:
# velmora_gtk4 (GTK 4 + WebKitGTK 6.0, with gtk4/) and velmora_gtk3 (GTK 3 +
# WebKitGTK 4.1, with gtk3/). Their headers are included as "gtk/<name>.h".
#
# VELMORA_BACKEND is the backend of build/velmora, the test host, the package
# and scripts/run. A screen reader reaches the page of the GTK 4 backend only
# through GtkAtSpiSocket (GTK 4.14); before that, the GTK 3 backend is the one
# whose window holds the page's accessibility tree.
pkg_check_modules(WEBKIT6 REQUIRED IMPORTED_TARGET webkitgtk-6.0 gtk4 epoxy libsoup-3.0 gio-unix-2.0)
pkg_check_modules(WEBKIT41 REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 epoxy libsoup-3.0 gio-unix-2.0)
if(WEBKIT6_gtk4_VERSION VERSION_GREATER_EQUAL 4.14)
  set(velmora_default_backend gtk4)
else()
  set(velmora_default_backend gtk3)
endif()
set(VELMORA_BACKEND ${velmora_default_backend} CACHE STRING "backend of build/velmora: gtk3 or gtk4")
set_property(CACHE VELMORA_BACKEND PROPERTY STRINGS gtk3 gtk4)
if(VELMORA_BACKEND STREQUAL "gtk4")
  set(VELMORA_OTHER_BACKEND gtk3)
else()
  set(VELMORA_OTHER_BACKEND gtk4)
endif()
message(STATUS "build/velmora uses the ${VELMORA_BACKEND} backend (GTK 4 is ${WEBKIT6_gtk4_VERSION})")

set(VELMORA_HOST_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
file(GLOB VELMORA_GTK_SHARED_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER VELMORA_GTK_SHARED_SOURCES EXCLUDE REGEX "_test\\.cpp$")

# Compiles `target` against one toolkit (gtk3 or gtk4); `scope`: PRIVATE, or
# PUBLIC for a library whose users must compile against the same one.
function(velmora_use_toolkit target toolkit scope)
  if(toolkit STREQUAL "gtk4")
    target_compile_definitions(${target} ${scope} GDK_VERSION_MIN_REQUIRED=GDK_VERSION_4_8
                                                  GDK_VERSION_MAX_ALLOWED=GDK_VERSION_4_8)
    target_link_libraries(${target} ${scope} PkgConfig::WEBKIT6)
  else()
    target_compile_definitions(${target} ${scope} VELMORA_WEBKIT_4_1 GDK_VERSION_MIN_REQUIRED=GDK_VERSION_3_24
                                                  GDK_VERSION_MAX_ALLOWED=GDK_VERSION_3_24)
    target_link_libraries(${target} ${scope} PkgConfig::WEBKIT41)
  endif()
endfunction()

# The backend library velmora_<toolkit>: the shared sources and those of host/<toolkit>/.
function(velmora_gtk_backend toolkit)
  file(GLOB own CONFIGURE_DEPENDS ${VELMORA_HOST_DIR}/${toolkit}/*.cpp)
  list(FILTER own EXCLUDE REGEX "_test\\.cpp$")
  set(name velmora_${toolkit})
  add_library(${name} STATIC ${VELMORA_GTK_SHARED_SOURCES} ${own})
  target_include_directories(${name} PUBLIC ${VELMORA_HOST_DIR})
  target_link_libraries(${name} PUBLIC velmora_core velmora_icon)
  velmora_use_toolkit(${name} ${toolkit} PUBLIC)
  target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
endfunction()

# The backend's unit tests (pieces that need no display): the shared ones and
# the toolkit's own, as host-<toolkit>:<test>.
function(velmora_gtk_backend_tests toolkit)
  file(GLOB tests CONFIGURE_DEPENDS ${VELMORA_HOST_DIR}/gtk/*_test.cpp ${VELMORA_HOST_DIR}/${toolkit}/*_test.cpp)
  add_executable(velmora_${toolkit}_tests ${tests})
  target_link_libraries(velmora_${toolkit}_tests PRIVATE velmora_${toolkit} GTest::gtest_main)
  target_compile_options(velmora_${toolkit}_tests PRIVATE ${VELMORA_WARNINGS})
  gtest_discover_tests(velmora_${toolkit}_tests TEST_PREFIX "host-${toolkit}:" PROPERTIES LABELS "unit;host")
endfunction()

add_test(NAME "host-gtk:layering"
         COMMAND ${CMAKE_COMMAND} -DHOST_DIR=${VELMORA_HOST_DIR} -P ${VELMORA_HOST_DIR}/gtk/layering.cmake)
set_tests_properties("host-gtk:layering" PROPERTIES LABELS "unit;host")

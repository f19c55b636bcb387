// Every function GLib, GTK or WebKit calls back runs its body through
// guard_callback: an exception that unwound into their C frames would end
// the process (std::terminate) and close every window.
#pragma once

#include <glib.h>

#include <exception>
#include <utility>

namespace velmora::gtk {

// Runs `body`; an exception it lets out is reported on stderr, and then
// `recover` (if given) runs, e.g. to answer a pending call with an error.
template <class Body, class Recover>
void guard_callback(const char* where, Body&& body, Recover&& recover) noexcept {
  try {
    std::forward<Body>(body)();
    return;
  } catch (const std::exception& e) {
    g_printerr("velmora: %s failed: %s\n", where, e.what());
  } catch (...) {
    g_printerr("velmora: %s failed\n", where);
  }
  try {
    std::forward<Recover>(recover)();
  } catch (...) {
    g_printerr("velmora: %s could not recover\n", where);
  }
}

template <class Body>
void guard_callback(const char* where, Body&& body) noexcept {
  guard_callback(where, std::forward<Body>(body), [] {});
}

}  // namespace velmora::gtk

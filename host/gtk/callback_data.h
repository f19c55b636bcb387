// The one way a C++ value travels as the user data of a GLib/GTK callback.
// give() moves it to the heap and returns the pointer to pass. Whoever ends
// its use frees it exactly once: the one-shot callback takes it back with
// take(), or the API's destroy notify does (free / free_closure, or take()
// in a notify that still has something to do). Callbacks that run more
// than once borrow() it meanwhile.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace velmora::gtk {

template <class T>
struct CallbackData {
  static gpointer give(T value) { return new T(std::move(value)); }
  static std::unique_ptr<T> take(gpointer data) { return std::unique_ptr<T>(static_cast<T*>(data)); }
  static T& borrow(gpointer data) { return *static_cast<T*>(data); }
  // A GDestroyNotify.
  static void free(gpointer data) { take(data); }
  // A GClosureNotify, for g_signal_connect_data.
  static void free_closure(gpointer data, GClosure* /*closure*/) { take(data); }
};

}  // namespace velmora::gtk

// Owning pointer for GObject instances (unref on destruction).
#pragma once

#include <glib-object.h>

#include <utility>

namespace velmora::gtk {

template <class T>
class GPtr {
 public:
  GPtr() = default;
  explicit GPtr(T* adopted) : ptr_(adopted) {}
  static GPtr ref(T* borrowed) { return GPtr(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr); }
  GPtr(const GPtr& other) : ptr_(other.ptr_ ? static_cast<T*>(g_object_ref(other.ptr_)) : nullptr) {}
  GPtr(GPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GPtr& operator=(GPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GPtr() {
    if (ptr_) g_object_unref(ptr_);
  }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace velmora::gtk

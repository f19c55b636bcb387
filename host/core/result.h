// A value or an error text: how host operations report failure without
// exceptions crossing C callbacks.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

struct Error {
  std::string message;
};

// A value or an error. The error is a text by default; a layer with failures
// of its own (the vault library's codes) names its own error type.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  // The text for a plain Error, the error itself otherwise.
  const auto& error() const {
    if constexpr (std::is_same_v<E, Error>) {
      return std::get<Error>(state_).message;
    } else {
      return std::get<E>(state_);
    }
  }

 private:
  std::variant<T, E> state_;
};

struct Done {};

}  // namespace velmora

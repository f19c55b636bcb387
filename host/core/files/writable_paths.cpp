#include "files/writable_paths.h"

#include <filesystem>

namespace velmora::files {

std::string WritablePaths::normal_form(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  if (!p.is_absolute()) return {};
  return p.lexically_normal().string();
}

void WritablePaths::add(std::string_view path) {
  auto normal = normal_form(path);
  if (normal.empty()) return;
  std::lock_guard lock(mutex_);
  paths_.insert(std::move(normal));
}

bool WritablePaths::contains(std::string_view path) const {
  const auto normal = normal_form(path);
  if (normal.empty()) return false;
  std::lock_guard lock(mutex_);
  return paths_.find(normal) != paths_.end();
}

std::size_t WritablePaths::size() const {
  std::lock_guard lock(mutex_);
  return paths_.size();
}

}  // namespace velmora::files

#include "embed/inflated_files.h"

#include <exception>
#include <system_error>

#include "embed/brotli_inflate.h"
#include "embed/content_type.h"
#include "embed/serving.h"

namespace velmora::embed {
namespace {

Result<SharedBytes> inflate_shared(const EmbeddedFile* file) {
  try {
    auto bytes = inflate(*file);
    if (!bytes) return Error{bytes.error()};
    return SharedBytes(std::make_shared<const std::vector<unsigned char>>(std::move(bytes).value()));
  } catch (const std::exception& e) {
    return Error{"embedded file " + std::string(file->path) + " cannot be decompressed: " + e.what()};
  }
}

}  // namespace

InflatedFiles::Pending InflatedFiles::entry(const EmbeddedFile* file, std::launch policy) {
  const std::lock_guard lock(mutex_);
  auto found = inflated_.find(file);
  if (found != inflated_.end()) return found->second;
  // Deferred work runs once, in the first caller of get(); later callers wait for it.
  Pending pending;
  try {
    pending = std::async(policy, inflate_shared, file).share();
  } catch (const std::system_error&) {  // no thread to spare: decompress when asked
    pending = std::async(std::launch::deferred, inflate_shared, file).share();
  }
  inflated_.emplace(file, pending);
  return pending;
}

void InflatedFiles::prefetch(std::string_view request_path) {
  if (const auto* file = find_entry(table_, request_path)) entry(file, std::launch::async);
}

Result<SharedFile> InflatedFiles::serve(std::string_view request_path) {
  const auto* file = find_entry(table_, request_path);
  if (file == nullptr) return Error{"the embedded table has no /index.html"};
  const auto& bytes = entry(file, std::launch::deferred).get();
  if (!bytes) return Error{bytes.error()};
  return SharedFile{std::string(file->path), std::string(content_type_for(file->path)), bytes.value()};
}

}  // namespace velmora::embed

// The embedded files, each decompressed at most once and kept for the life of
// the process: a reload or a second window costs no decompression, and the
// start page can be decompressed on a worker thread before it is asked for.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "embed/embedded_table.h"
#include "result.h"

namespace velmora::embed {

using SharedBytes = std::shared_ptr<const std::vector<unsigned char>>;

struct SharedFile {
  std::string path;  // the table entry that answered, e.g. "/index.html"
  std::string content_type;
  SharedBytes bytes;
};

class InflatedFiles {
 public:
  explicit InflatedFiles(EmbeddedTable table) : table_(table) {}
  InflatedFiles(const InflatedFiles&) = delete;
  InflatedFiles& operator=(const InflatedFiles&) = delete;
  ~InflatedFiles() = default;  // a prefetch still running is waited for

  // Starts decompressing the entry that answers `request_path` on a worker
  // thread, unless it is decompressed or under way already.
  void prefetch(std::string_view request_path);

  // The answer to a request path, with the serving rules of serve(); the
  // bytes are shared with every other answer for the same entry.
  Result<SharedFile> serve(std::string_view request_path);

 private:
  using Pending = std::shared_future<Result<SharedBytes>>;
  Pending entry(const EmbeddedFile* file, std::launch policy);

  EmbeddedTable table_;
  std::mutex mutex_;
  std::map<const EmbeddedFile*, Pending> inflated_;
};

}  // namespace velmora::embed

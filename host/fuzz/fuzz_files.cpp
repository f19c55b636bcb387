#include "fuzz_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace velmora::fuzz {

FuzzFolder::FuzzFolder() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/velmora-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      root_ = pattern;
      return;
    }
  }
  std::abort();
}

FuzzFolder::~FuzzFolder() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void FuzzFolder::write(const std::string& name, const std::uint8_t* bytes, std::size_t size) const {
  std::ofstream(path(name), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

std::vector<std::string> FuzzFolder::names(const std::string& sub) const {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? root_ : path(sub), ec)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void FuzzFolder::remove(const std::string& name) const { ::unlink(path(name).c_str()); }

}  // namespace velmora::fuzz

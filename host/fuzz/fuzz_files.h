// Files for the vault fuzz targets: the input written to a file of a private
// folder in memory (/dev/shm, else /tmp) once per run, and the folder's
// listing, so a target can check that a failed job left nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fuzz {

class FuzzFolder {
 public:
  FuzzFolder();
  ~FuzzFolder();
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Writes `bytes` to `name`, replacing what was there.
  void write(const std::string& name, const std::uint8_t* bytes, std::size_t size) const;
  // The names in `sub` (the folder itself when empty), sorted.
  std::vector<std::string> names(const std::string& sub = "") const;
  void remove(const std::string& name) const;

 private:
  std::string root_;
};

}  // namespace velmora::fuzz

// What a caller hands a seal or open job besides its request: where progress
// goes, how to ask it to stop, and how large a piece it reads at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora::vault {

enum class Stage {
  kReading,   // opening: the document's structure is read and checked (done/total: bytes of the vault)
  kDeriving,  // the key is derived from the password (no byte counts)
  kWriting,   // sealing: bytes of the file; opening: characters of the ciphertext
};

struct Progress {
  Stage stage;
  std::uint64_t done;
  std::uint64_t total;
};

inline constexpr std::size_t kDefaultPieceBytes = 3 << 18;  // 768 KiB, a multiple of 3

struct JobControl {
  // Called on the job's thread after every piece.
  std::function<void(const Progress&)> on_progress;
  // Set from any thread (or a signal handler) to stop the job; it then ends
  // with Failure::kCancelled and leaves no output and no temporary file.
  const std::atomic<bool>* cancel = nullptr;
  // Bytes read per piece: memory use is a small multiple of this.
  std::size_t piece_bytes = kDefaultPieceBytes;

  bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
  void report(Stage stage, std::uint64_t done, std::uint64_t total) const {
    if (on_progress) on_progress(Progress{stage, done, total});
  }
};

}  // namespace velmora::vault

// The scans vault.members made, per window and token, so that vault.open of
// the same vault reads only its ciphertext (vault/kept_scan.h checks the file
// is still the one scanned). A window keeps its few latest scans until its
// page goes. Main loop only.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bridge/window.h"
#include "vault/kept_scan.h"

namespace velmora::bridge {

class KeptVaultScans : public std::enable_shared_from_this<KeptVaultScans> {
 public:
  // Each scan holds up to a MiB of members; a page has one vault in hand at a time.
  static constexpr std::size_t kPerWindow = 4;

  void keep(Window& window, const std::string& token, std::shared_ptr<const vault::KeptScan> scan);
  // The scan kept for the token in this window, or null.
  std::shared_ptr<const vault::KeptScan> find(const Window* window, const std::string& token) const;

 private:
  using Kept = std::deque<std::pair<std::string, std::shared_ptr<const vault::KeptScan>>>;  // oldest first
  std::map<const Window*, Kept> windows_;
};

}  // namespace velmora::bridge

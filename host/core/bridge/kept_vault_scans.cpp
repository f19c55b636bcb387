#include "bridge/kept_vault_scans.h"

#include <algorithm>

namespace velmora::bridge {

void KeptVaultScans::keep(Window& window, const std::string& token, std::shared_ptr<const vault::KeptScan> scan) {
  if (!window.alive()) return;
  const auto [found, first] = windows_.try_emplace(&window);
  Kept& kept = found->second;
  std::erase_if(kept, [&](const auto& entry) { return entry.first == token; });
  kept.emplace_back(token, std::move(scan));
  if (kept.size() > kPerWindow) kept.pop_front();
  if (!first) return;
  window.when_page_ends([weak = weak_from_this(), at = &window] {
    if (const auto scans = weak.lock()) scans->windows_.erase(at);
  });
}

std::shared_ptr<const vault::KeptScan> KeptVaultScans::find(const Window* window, const std::string& token) const {
  const auto found = windows_.find(window);
  if (found == windows_.end()) return nullptr;
  const auto entry =
      std::find_if(found->second.begin(), found->second.end(), [&](const auto& kept) { return kept.first == token; });
  return entry == found->second.end() ? nullptr : entry->second;
}

}  // namespace velmora::bridge

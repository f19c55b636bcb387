#include "files/download_name.h"

#include "embed/percent_decode.h"

namespace velmora::files {
namespace {

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

struct NameParts {
  std::string stem;
  std::string extension;  // with its dot, or empty
};

NameParts split(const std::string& name) {
  const auto dot = name.rfind('.');
  // A leading dot (".bashrc") is part of the name, not an extension.
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

constexpr std::string_view kFallbackStem = "download";

std::string fit(const NameParts& parts, const std::string& counter) {
  std::string extension = parts.extension;
  // A long "extension" keeps room for the stem, even when the stem must fall
  // back to kFallbackStem, so the whole name stays within the limit.
  if (extension.size() + counter.size() + kFallbackStem.size() > kMaxDownloadNameBytes) {
    extension = cut_utf8(extension, 16);
    while (!extension.empty() && (extension.back() == ' ' || extension.back() == '.')) extension.pop_back();
  }
  const std::size_t room = kMaxDownloadNameBytes - extension.size() - counter.size();
  std::string stem = cut_utf8(parts.stem, room);
  // A cut can leave the stem ending in a space or a dot, which the sanitised
  // name never does (nor "name .pdf"): trim again after cutting.
  if (stem.size() < parts.stem.size()) {
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    if (stem.empty()) stem = kFallbackStem;
  }
  std::string name = stem + counter + extension;
  // An extension cut away entirely leaves the stem last, and it may end in a
  // space or a dot, or be no name at all ("." or "..").
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) name = std::string(kFallbackStem) + counter;
  return name;
}

}  // namespace

std::string sanitize_download_name(std::string_view suggested) {
  std::string name(suggested);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  std::string clean;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) continue;
    clean += static_cast<char>(c);
  }
  if (!embed::is_valid_utf8(clean)) {
    std::string ascii;
    for (unsigned char c : clean) ascii += c < 0x80 ? static_cast<char>(c) : '_';
    clean = ascii;
  }
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
  while (!clean.empty() && clean.front() == ' ') clean.erase(0, 1);
  if (clean.empty() || clean == "." || clean == "..") clean = "download";
  return fit(split(clean), "");
}

std::string unique_download_name(std::string_view suggested, const std::function<bool(const std::string&)>& taken) {
  const auto parts = split(sanitize_download_name(suggested));
  std::string candidate = fit(parts, "");
  for (unsigned n = 1; taken(candidate); ++n) candidate = fit(parts, " (" + std::to_string(n) + ")");
  return candidate;
}

}  // namespace velmora::files

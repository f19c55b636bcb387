/*
 * Sorts one launch argument by its scheme into a file, a share link or a refusal. Text without a
 * scheme is a path, the program's own scheme goes to share_link(), a file URI is unwrapped to its
 * path, and other schemes are refused. Plain paths and file URIs both end in file_at(), so they
 * are joined and normalised alike, as text only.
 */
#include "files/launch_argument.h"

#include <cctype>
#include <filesystem>

#include "embed/percent_decode.h"

namespace velmora::files {
namespace {

constexpr std::string_view kOwnScheme = "velmora";
constexpr std::string_view kOwnHost = "app";

LaunchArgument refused(const char* why) {
  LaunchArgument out;
  out.kind = LaunchArgument::Kind::kRefused;
  out.refusal = why;
  return out;
}

// The scheme of an absolute URI ("velmora", "file"), lower-cased; empty for a path.
std::string scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    // A character no scheme may hold, such as the slash in "docs/a:b", makes the whole text a
    // path.
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return "";
    scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  return scheme;
}

// Wants a v with at least one character after the equals sign. In "lang=it&v=x" the second pair
// matches; "v=" alone has size 2 and does not.
bool has_share_id(std::string_view query) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("v=") && pair.size() > 2) return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

LaunchArgument share_link(std::string_view uri, std::string_view page_path) {
  // Cutting by length, plus one for the colon, also works for "VELMORA:", since the scheme was
  // matched in lower case.
  std::string_view rest = uri.substr(kOwnScheme.size() + 1);
  if (!rest.starts_with("//")) return refused("link");
  rest.remove_prefix(2);
  // The fragment goes first, so that a question mark inside it is not taken for the start of the
  // query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const auto query_at = rest.find('?');
  const std::string_view query = query_at == std::string_view::npos ? "" : rest.substr(query_at + 1);
  const std::string_view authority_and_path = rest.substr(0, query_at);
  const auto slash = authority_and_path.find('/');
  std::string host(authority_and_path.substr(0, slash));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view path = slash == std::string_view::npos ? "" : authority_and_path.substr(slash);
  // The path is compared undecoded and unfolded, so "/index.html/../x" does not match.
  if (host != kOwnHost || path != page_path || !has_share_id(query)) return refused("link");
  LaunchArgument out;
  out.kind = LaunchArgument::Kind::kShareLink;
  out.query = std::string(query);
  return out;
}

LaunchArgument file_at(std::string_view path, std::string_view working_dir) {
  if (path.empty()) return refused("file-uri");
  std::filesystem::path p{std::string(path)};
  if (p.is_relative()) p = std::filesystem::path(std::string(working_dir)) / p;
  LaunchArgument out;
  out.kind = LaunchArgument::Kind::kFile;
  out.path = p.lexically_normal().string();
  return out;
}

}  // namespace

LaunchArgument classify_launch_argument(std::string_view argument, std::string_view working_dir,
                                        std::string_view page_path) {
  const std::string scheme = scheme_of(argument);
  if (scheme.empty()) return file_at(argument, working_dir);
  if (scheme == kOwnScheme) return share_link(argument, page_path);
  if (scheme == "file") {
    std::string_view rest = argument.substr(5);
    if (!rest.starts_with("//")) return refused("file-uri");
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return refused("file-uri");
    const std::string_view host = rest.substr(0, slash);
    // Only this machine's files: no host, or localhost.
    if (!host.empty() && host != "localhost") return refused("file-uri");
    // Decoding follows the split, so an encoded slash cannot move the end of the host.
    const std::string path = embed::percent_decode(rest.substr(slash));
    // A decoded %00 would cut the path short in calls that take C strings.
    if (path.find('\0') != std::string::npos) return refused("file-uri");
    return file_at(path, working_dir);
  }
  return refused("link");
}

}  // namespace velmora::files

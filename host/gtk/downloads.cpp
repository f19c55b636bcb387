#include "gtk/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

#include "files/download_name.h"
#include "gtk/callback_guard.h"

namespace velmora::gtk {
namespace {

constexpr const char* kReservedKey = "velmora-reserved-path";

gboolean decide_destination(WebKitDownload* download, const char* suggested) {
  const std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    g_warning("download folder %s cannot be created: %s", folder.c_str(), g_strerror(errno));
    webkit_download_cancel(download);
    return TRUE;
  }
  // Each candidate name is claimed by creating it exclusively, so two
  // downloads at once can never pick the same file.
  std::string claimed;
  files::unique_download_name(suggested ? suggested : "", [&](const std::string& name) {
    g_autofree char* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST || errno == EISDIR;
    ::close(fd);
    claimed = path;
    return false;
  });
  if (claimed.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kReservedKey, g_strdup(claimed.c_str()), g_free);
  webkit_download_set_allow_overwrite(download, TRUE);  // the file just claimed, nothing else
  webkit_download_set_destination(download, claimed.c_str());
  return TRUE;
}

void forget_claimed_file(WebKitDownload* download) {
  // Leave no empty claimed file behind.
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedKey));
  GStatBuf info;
  if (path && g_stat(path, &info) == 0 && info.st_size == 0) g_unlink(path);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  guard_callback(
      "choosing a download's file", [&] { decide_destination(download, suggested); },
      [&] { webkit_download_cancel(download); });
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  guard_callback("a failed download", [&] { forget_claimed_file(download); });
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

std::string download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

void handle_downloads(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velmora::gtk

#include "gtk/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/protocol.h"
#include "files/download_name.h"
#include "gtk/app_window.h"
#include "gtk/callback_guard.h"

namespace velmora::gtk {
namespace {

constexpr const char* kReservedKey = "velmora-reserved-path";
// Why the host itself refused the download, when it did (no folder, no name).
constexpr const char* kRefusalKey = "velmora-refusal";
constexpr const char* kFailedKey = "velmora-failed";

// Tells the page that started the download how it went, as a DOM event on its
// window: { uri, state: "started" | "finished" (path) | "failed" (folder, reason) }.
// Only that window hears of it; a page that did not ask ignores it.
void report(WebKitDownload* download, nlohmann::json detail) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (!view || !request) return;
  const char* uri = webkit_uri_request_get_uri(request);
  detail["uri"] = uri ? uri : "";
  // A folder name need not be UTF-8; the page gets it with replacement characters.
  send_page_event_to(view, bridge::protocol::kDownloadEvent, detail);
}

void refuse(WebKitDownload* download, int err) {
  g_object_set_data_full(G_OBJECT(download), kRefusalKey, g_strdup(g_strerror(err)), g_free);
  webkit_download_cancel(download);
}

gboolean decide_destination(WebKitDownload* download, const char* suggested) {
  const std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    const int err = errno;
    g_warning("download folder %s cannot be created: %s", folder.c_str(), g_strerror(err));
    refuse(download, err);
    return TRUE;
  }
  // Each candidate name is claimed by creating it exclusively, so two
  // downloads at once can never pick the same file.
  std::string claimed;
  int claim_error = 0;
  files::unique_download_name(suggested ? suggested : "", [&](const std::string& name) {
    g_autofree char* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      claim_error = errno;
      return claim_error == EEXIST || claim_error == EISDIR;
    }
    ::close(fd);
    claimed = path;
    return false;
  });
  if (claimed.empty()) {
    refuse(download, claim_error != 0 ? claim_error : EEXIST);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kReservedKey, g_strdup(claimed.c_str()), g_free);
  webkit_download_set_allow_overwrite(download, TRUE);  // the file just claimed, nothing else
  webkit_download_set_destination(download, claimed.c_str());
  return TRUE;
}

void forget_and_report_failure(WebKitDownload* download, GError* error) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  // The claimed file is ours and holds at most part of the download: remove it.
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedKey));
  if (path) g_unlink(path);
  const auto* refusal = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kRefusalKey));
  const char* reason = refusal ? refusal : (error && error->message ? error->message : "");
  report(download, {{"state", "failed"}, {"folder", download_folder()}, {"reason", reason}});
}

// Emitted after "failed" too; only a download that did not fail has arrived.
void report_finished(WebKitDownload* download) {
  if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  report(download, {{"state", "finished"}, {"path", destination ? destination : ""}});
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  guard_callback(
      "choosing a download's file", [&] { decide_destination(download, suggested); },
      [&] { webkit_download_cancel(download); });
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  guard_callback("a failed download", [&] { forget_and_report_failure(download, error); });
}

void on_finished(WebKitDownload* download, gpointer) {
  guard_callback("a finished download", [&] { report_finished(download); });
}

void on_download_started(GObject*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  guard_callback("a started download", [&] { report(download, {{"state", "started"}}); });
}

}  // namespace

std::string download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

void handle_downloads(GObject* source) {
  g_signal_connect(source, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velmora::gtk

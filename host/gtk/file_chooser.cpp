#include "gtk/file_chooser.h"

#include "gtk/webkit.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk/app_window.h"
#include "gtk/callback_guard.h"
#include "gtk/gobject_ptr.h"
#include "gtk/named_files_page.h"
#include "gtk/shell.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

constexpr const char* kArmedKey = "velmora-armed-chooser-answer";
// The page clicks its input while it handles the announcement; the time only
// covers a web process busy for a moment.
constexpr gint64 kArmedForUs = gint64{5} * G_USEC_PER_SEC;

constexpr const char* kVaultType = "application/x-velmora-vault";

// The filter an input's accept list asks for. WebKit builds one from the
// list's media types only (an accept of ".vault" alone gives none), and a
// media type matches only where shared-mime-info knows it (not before the
// app is installed), so an input that names the vault type gets a filter
// that also takes any name ending in .vault, in any case.
GPtr<GtkFileFilter> accept_filter(WebKitFileChooserRequest* request) {
  GtkFileFilter* given = webkit_file_chooser_request_get_mime_types_filter(request);
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  bool names_vaults = false;
  for (auto* type = types; type && *type; ++type) names_vaults = names_vaults || g_str_equal(*type, kVaultType);
  if (!names_vaults) return given ? GPtr<GtkFileFilter>::ref(given) : GPtr<GtkFileFilter>();
  GPtr<GtkFileFilter> vaults = new_file_filter();
  gtk_file_filter_set_name(vaults.get(), "*.vault");
  gtk_file_filter_add_mime_type(vaults.get(), kVaultType);
  add_name_suffix(vaults.get(), "vault");
  return vaults;
}

struct ArmedAnswer {
  std::vector<std::string> paths;
  gint64 until_us = 0;
};

void select_files(WebKitFileChooserRequest* request, const std::vector<std::string>& paths) {
  std::vector<const char*> list;
  list.reserve(paths.size() + 1);
  for (const auto& path : paths) list.push_back(path.c_str());
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, list.data());
}

// Takes the armed answer off the view (it is used once, whatever the request)
// and gives it to `request` if the request is the one it was armed for.
bool answer_if_armed(WebKitWebView* view, WebKitFileChooserRequest* request) {
  auto* armed = static_cast<ArmedAnswer*>(g_object_steal_data(G_OBJECT(view), kArmedKey));
  if (!armed) return false;
  const std::unique_ptr<ArmedAnswer> owned(armed);
  if (g_get_monotonic_time() > armed->until_us) return false;
  if (!webkit_file_chooser_request_get_select_multiple(request)) return false;
  if (webkit_file_chooser_request_get_mime_types_filter(request)) return false;
  // Already announced with their tokens when the host armed this answer.
  select_files(request, armed->paths);
  return true;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  guard_callback("asking for files to open", [&] {
    if (answer_if_armed(view, request)) return;
    auto window = AppWindow::from_web_view(view);
    if (!window || !window->shell().services().open_dialog) {
      webkit_file_chooser_request_cancel(request);
      return;
    }
    OpenRequest asked;
    asked.multiple = webkit_file_chooser_request_get_select_multiple(request);
    asked.lang = window->shell().interface_language();
    asked.filter = accept_filter(request);
    std::weak_ptr<AppWindow> weak = window;
    window->shell().services().open_dialog->ask(
        window->gtk_window(), asked,
        [weak, request = GPtr<WebKitFileChooserRequest>::ref(request)](std::optional<std::vector<std::string>> paths) {
          auto window = weak.lock();
          if (!paths || !window || !window->alive()) return webkit_file_chooser_request_cancel(request.get());
          // The tokens first: the page hears of them before the input's change event.
          // A file the page was told it cannot have (a typed name of no file, a
          // folder, an unreadable file) never reaches the input: WebKit would
          // give it an empty File, sealed as a vault of 0 bytes.
          const auto accepted = hand_files_to_page(*window, files::NamedBy::kChooser, *paths);
          if (accepted.empty()) return webkit_file_chooser_request_cancel(request.get());
          select_files(request.get(), accepted);
        });
  });
  return TRUE;  // answered here, never by WebKit's own dialog
}

}  // namespace

void answer_file_choosers(AppWindow& window) {
  g_signal_connect(window.web_view(), "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

void arm_chooser_answer(AppWindow& window, const std::vector<std::string>& paths) {
  if (!window.alive()) return;
  // A new answer replaces one left unused.
  g_object_set_data_full(G_OBJECT(window.web_view()), kArmedKey,
                         new ArmedAnswer{paths, g_get_monotonic_time() + kArmedForUs},
                         [](gpointer data) { delete static_cast<ArmedAnswer*>(data); });
}

}  // namespace velmora::gtk

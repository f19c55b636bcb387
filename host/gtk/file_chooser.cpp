#include "gtk/file_chooser.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk/app_window.h"
#include "gtk/callback_guard.h"
#include "gtk/gobject_ptr.h"
#include "gtk/named_files_page.h"
#include "gtk/shell.h"

namespace velmora::gtk {
namespace {

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  guard_callback("asking for files to open", [&] {
    auto window = AppWindow::from_web_view(view);
    if (!window || !window->shell().services().open_dialog) {
      webkit_file_chooser_request_cancel(request);
      return;
    }
    OpenRequest asked;
    asked.multiple = webkit_file_chooser_request_get_select_multiple(request);
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
      asked.filter = GPtr<GtkFileFilter>::ref(filter);
    }
    std::weak_ptr<AppWindow> weak = window;
    window->shell().services().open_dialog->ask(
        window->gtk_window(), asked,
        [weak, request = GPtr<WebKitFileChooserRequest>::ref(request)](std::optional<std::vector<std::string>> paths) {
          auto window = weak.lock();
          if (!paths || !window || !window->alive()) return webkit_file_chooser_request_cancel(request.get());
          // The tokens first: the page hears of them before the input's change event.
          hand_files_to_page(*window, files::NamedBy::kChooser, *paths);
          std::vector<const char*> list;
          list.reserve(paths->size() + 1);
          for (const auto& path : *paths) list.push_back(path.c_str());
          list.push_back(nullptr);
          webkit_file_chooser_request_select_files(request.get(), list.data());
        });
  });
  return TRUE;  // answered here, never by WebKit's own dialog
}

}  // namespace

void answer_file_choosers(AppWindow& window) {
  g_signal_connect(window.web_view(), "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace velmora::gtk

#include "gtk/link_launcher.h"

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/render_mode.h"

namespace velmora::gtk {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  const auto done = CallbackData<Done>::take(data);
  guard_callback("answering a link launch", [&] {
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
      (*done)(std::nullopt);
    } else {
      (*done)(std::string(error ? error->message : "the address could not be opened"));
    }
  });
}

class SystemLinkLauncher final : public LinkLauncher {
 public:
  void launch(GtkWindow* parent, const std::string& url, Done done) override {
    g_autoptr(GAppLaunchContext) context =
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(parent))));
    keep_renderer_choice_to_this_process(context);
    g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, on_launched,
                                            CallbackData<Done>::give(std::move(done)));
  }
};

}  // namespace

std::shared_ptr<LinkLauncher> make_system_link_launcher() { return std::make_shared<SystemLinkLauncher>(); }

}  // namespace velmora::gtk

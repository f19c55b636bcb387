#include "gtk/plugins.h"

#include <gio/gio.h>

#include <memory>

#include "files/file_write.h"
#include "embed/page_scripts.h"
#include "bridge/permission_set.h"
#include "gtk/app_window.h"
#include "gtk/body_to_file.h"
#include "gtk/message_box.h"
#include "gtk/worker_job.h"

namespace velmora::gtk {
namespace {

std::optional<std::string> text_arg(const nlohmann::json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

std::string missing_arg(const char* name, const std::string& command) {
  return "invalid args `" + std::string(name) + "` for command `" + command + "`: expected a string";
}

}  // namespace

Plugin link_opener_plugin(const ShellServices& services) {
  auto launcher = services.link_launcher;
  return Plugin{"opener", embed::link_click_script(), [launcher](bridge::CommandRouter& router) {
                  router.add_operation("opener.open_url", [launcher](const bridge::Invocation& call, const bridge::Responder& respond) {
                    const auto url = text_arg(call.args, "url");
                    if (!url) return respond(bridge::Reply::failure(missing_arg("url", call.command)));
                    if (!bridge::opener_scope_allows(*url))
                      return respond(bridge::Reply::failure("Not allowed to open url " + *url));
                    launcher->launch(call.window->gtk_window(), *url, [respond](std::optional<std::string> error) {
                      respond(error ? bridge::Reply::failure(*error, 500) : bridge::Reply::value(nullptr));
                    });
                  });
                }};
}

Plugin native_dialogs_plugin(const ShellServices& services) {
  auto save_dialog = services.save_dialog;
  return Plugin{
      "dialog", embed::alert_script(), [save_dialog](bridge::CommandRouter& router) {
        router.add_operation("dialog.save", [save_dialog](const bridge::Invocation& call, const bridge::Responder& respond) {
          std::string proposed;
          const auto& options =
              call.args.is_object() ? call.args.value("options", nlohmann::json::object()) : nlohmann::json::object();
          if (options.is_object() && options.contains("defaultPath") && options["defaultPath"].is_string()) {
            proposed = options["defaultPath"].get<std::string>();
          }
          // The path joins this window's writable paths before the page hears of it.
          std::weak_ptr<files::WritablePaths> writable = call.window->writable_paths();
          save_dialog->ask(call.window->gtk_window(), proposed, [writable, respond](std::optional<std::string> chosen) {
            if (!chosen) return respond(bridge::Reply::value(nullptr));
            if (auto paths = writable.lock()) paths->add(*chosen);
            respond(bridge::Reply::value(*chosen));
          });
        });
        router.add_operation("dialog.message", [](const bridge::Invocation& call, const bridge::Responder& respond) {
          const auto text = text_arg(call.args, "message");
          if (!text) return respond(bridge::Reply::failure(missing_arg("message", call.command)));
          const auto title = text_arg(call.args, "title").value_or(call.window->shell().config().product_name);
          show_message_box(call.window->gtk_window(), title, *text);
          respond(bridge::Reply::value(nullptr));  // the page does not wait for the box
        });
        router.add_operation("dialog.confirm", [](const bridge::Invocation& call, const bridge::Responder& respond) {
          const auto text = text_arg(call.args, "message");
          if (!text) return respond(bridge::Reply::failure(missing_arg("message", call.command)));
          show_confirmation(call.window->gtk_window(), call.window->shell().config().product_name, *text,
                            [respond](bool ok) { respond(bridge::Reply::value(ok)); });
        });
      }};
}

Plugin file_system_plugin() {
  Plugin plugin{"fs", "", [](bridge::CommandRouter& router) {
                  router.add_operation("fs.write_file", [](bridge::Invocation call, const bridge::Responder& respond) {
                    if (!call.raw)
                      return respond(bridge::Reply::failure("write_file takes the file's bytes as the call's body"));
                    // The disk work runs on a worker thread; the answer comes back on the main loop.
                    auto error = std::make_shared<std::optional<std::string>>();
                    run_on_worker(
                        [writable = call.window->writable_paths(), path = call.header("path"),
                         options = call.header("options"), bytes = std::move(call.bytes), error] {
                          auto result = files::write_file(*writable, {path, options, bytes});
                          if (!result) *error = result.error();
                        },
                        [respond, error] { respond(*error ? bridge::Reply::failure(**error) : bridge::Reply::value(nullptr)); });
                  });
                }};
  // A body is written to the file as it arrives, once the path and the
  // options have been checked; a refused write reads none of it.
  plugin.streamed_operations["fs.write_file"] = [](const bridge::Invocation& call, const CallBody& body,
                                                   const bridge::Responder& respond) {
    if (!call.window) return respond(bridge::Reply::failure("the calling window is gone", 410));
    auto target =
        files::check_write_target(*call.window->writable_paths(), call.header("path"), call.header("options"));
    if (!target) return respond(bridge::Reply::failure(target.error()));
    write_body_to_file({std::move(target).value(), body.stream, body.declared, body.caller_present}, respond);
  };
  return plugin;
}

void register_core_operations(bridge::CommandRouter& router, const config::AppConfig& config) {
  const auto constant = [&router](const char* name, const nlohmann::json& value) {
    router.add_operation(name, [value](const bridge::Invocation&, const bridge::Responder& respond) { respond(bridge::Reply::value(value)); });
  };
  constant("app.name", config.product_name);
  constant("app.version", config.version);
  constant("app.identifier", config.identifier);
  constant("app.shell_version", std::to_string(webkit_get_major_version()) + "." +
                                    std::to_string(webkit_get_minor_version()) + "." +
                                    std::to_string(webkit_get_micro_version()));

  const auto query = [&router](const char* name, const std::function<nlohmann::json(AppWindow&)>& read) {
    router.add_operation(
        name, [read](const bridge::Invocation& call, const bridge::Responder& respond) { respond(bridge::Reply::value(read(*call.window))); });
  };
  query("window.title", [](AppWindow& w) { return std::string(gtk_window_get_title(w.gtk_window())); });
  query("window.inner_size", [](AppWindow& w) {
    GtkWidget* view = GTK_WIDGET(w.web_view());
    return nlohmann::json{{"width", gtk_widget_get_width(view)}, {"height", gtk_widget_get_height(view)}};
  });
  query("window.scale_factor", [](AppWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); });
  query("window.is_resizable",
        [](AppWindow& w) { return static_cast<bool>(gtk_window_get_resizable(w.gtk_window())); });
  query("window.is_decorated",
        [](AppWindow& w) { return static_cast<bool>(gtk_window_get_decorated(w.gtk_window())); });
  query("window.is_maximized", [](AppWindow& w) { return static_cast<bool>(gtk_window_is_maximized(w.gtk_window())); });
  query("window.is_fullscreen",
        [](AppWindow& w) { return static_cast<bool>(gtk_window_is_fullscreen(w.gtk_window())); });
  query("window.is_visible",
        [](AppWindow& w) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.gtk_window()))); });
  query("window.is_focused", [](AppWindow& w) { return static_cast<bool>(gtk_window_is_active(w.gtk_window())); });
  query("window.is_closable", [](AppWindow& w) { return static_cast<bool>(gtk_window_get_deletable(w.gtk_window())); });
  query("window.toggle_maximize", [](AppWindow& w) {
    if (gtk_window_is_maximized(w.gtk_window())) {
      gtk_window_unmaximize(w.gtk_window());
    } else {
      gtk_window_maximize(w.gtk_window());
    }
    return nlohmann::json(nullptr);
  });
}

}  // namespace velmora::gtk

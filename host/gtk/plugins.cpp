#include "gtk/plugins.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/lend_named_file_operation.h"
#include "bridge/library_operations.h"
#include "bridge/permission_set.h"
#include "bridge/protocol.h"
#include "bridge/read_named_file_operation.h"
#include "bridge/vault_operations.h"
#include "bridge/write_file_operation.h"
#include "embed/page_scripts.h"
#include "embed/percent_decode.h"
#include "gtk/app_window.h"
#include "gtk/main_loop_post.h"
#include "gtk/message_box.h"
#include "gtk/save_start_folder.h"
#include "gtk/toolkit.h"
#include "gtk/worker_job.h"

namespace velmora::gtk {
namespace {

using bridge::CommandRouter;
using bridge::Invocation;
using bridge::Reply;
using bridge::Responder;
using bridge::protocol::ErrorCode;

std::optional<std::string> text_arg(const nlohmann::json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

std::string missing_arg(const char* name, const std::string& command) {
  return "invalid args `" + std::string(name) + "` for command `" + command + "`: expected a string";
}

// An operation on the GTK window whose page called.
using WindowAction = std::function<void(AppWindow& window, const Invocation& call, const Responder& respond)>;

bridge::Handler on_window(WindowAction act) {
  return [act = std::move(act)](const Invocation& call, const Responder& respond) {
    AppWindow* window = AppWindow::of(call);
    if (!window) return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    act(*window, call, respond);
  };
}

}  // namespace

Plugin link_opener_plugin(const ShellServices& services) {
  auto launcher = services.link_launcher;
  return Plugin{
      "opener", embed::link_click_script(), [launcher](CommandRouter& router) {
        router.add_operation(
            bridge::protocol::kOpenUrl,
            on_window([launcher](AppWindow& window, const Invocation& call, const Responder& respond) {
              const auto url = text_arg(call.args, "url");
              if (!url) return respond(Reply::failure(ErrorCode::kBadRequest, missing_arg("url", call.command)));
              if (!bridge::opener_scope_allows(*url))
                return respond(Reply::failure(ErrorCode::kNotAllowed, "Not allowed to open url " + *url, 400));
              // The launcher gets the address as GLib parses it, or nothing.
              g_autoptr(GUri) parsed = g_uri_parse(url->c_str(), G_URI_FLAGS_NONE, nullptr);
              if (!parsed)
                return respond(Reply::failure(ErrorCode::kNotAllowed, "Not allowed to open url " + *url, 400));
              g_autofree char* address = g_uri_to_string(parsed);
              launcher->launch(window.gtk_window(), address, [respond](std::optional<std::string> error) {
                respond(error ? Reply::failure(ErrorCode::kIo, *error, 500) : Reply::value(nullptr));
              });
            }));
      }};
}

Plugin native_dialogs_plugin(const ShellServices& services) {
  auto save_dialog = services.save_dialog;
  return Plugin{
      "dialog", embed::alert_script(), [save_dialog](CommandRouter& router) {
        router.add_operation(
            bridge::protocol::kSaveDialog,
            on_window([save_dialog](AppWindow& window, const Invocation& call, const Responder& respond) {
              std::string proposed;
              const auto& options = call.args.is_object() ? call.args.value("options", nlohmann::json::object())
                                                          : nlohmann::json::object();
              if (options.is_object() && options.contains("defaultPath") && options["defaultPath"].is_string()) {
                proposed = options["defaultPath"].get<std::string>();
              }
              const SaveRequest request{proposed, save_start_folder(window.shell().save_folders(), proposed),
                                        window.shell().interface_language()};
              // The path joins this window's writable paths before the page hears of it.
              std::weak_ptr<files::WritablePaths> writable = window.writable_paths();
              const files::SaveFolders& folders = window.shell().save_folders();
              save_dialog->ask(
                  window.gtk_window(), request,
                  [writable, respond, &folders, kind = files::save_kind(proposed)](std::optional<std::string> chosen) {
                    if (!chosen) return respond(Reply::value(nullptr));
                    // The page gets paths as JSON text and sends them back as UTF-8; a
                    // path whose bytes are not UTF-8 (a folder named in Latin-1) could
                    // not be written afterwards, so it is refused here, named as the
                    // file manager would show it, and does not become writable.
                    if (!embed::is_valid_utf8(*chosen)) {
                      g_autofree char* shown = g_filename_display_name(chosen->c_str());
                      return respond(
                          Reply::failure(ErrorCode::kBadPath, std::string("path is not a valid UTF-8: ") + shown));
                    }
                    if (auto paths = writable.lock()) paths->add(*chosen);
                    // The save goes on without it: the next dialog just starts elsewhere.
                    if (auto kept = folders.remember(kind, *chosen); !kept) {
                      g_warning("the save folder was not remembered: %s", kept.error().c_str());
                    }
                    respond(Reply::value(*chosen));
                  });
            }));
        router.add_operation(
            bridge::protocol::kMessageBox,
            on_window([](AppWindow& window, const Invocation& call, const Responder& respond) {
              const auto text = text_arg(call.args, "message");
              if (!text) return respond(Reply::failure(ErrorCode::kBadRequest, missing_arg("message", call.command)));
              const auto title = text_arg(call.args, "title").value_or(window.shell().config().product_name);
              show_message_box(window.gtk_window(), title, *text);
              respond(Reply::value(nullptr));  // the page does not wait for the box
            }));
        router.add_operation(
            bridge::protocol::kConfirmBox,
            on_window([](AppWindow& window, const Invocation& call, const Responder& respond) {
              const auto text = text_arg(call.args, "message");
              if (!text) return respond(Reply::failure(ErrorCode::kBadRequest, missing_arg("message", call.command)));
              show_confirmation(window.gtk_window(), window.shell().config().product_name, *text,
                                [respond](bool ok) { respond(Reply::value(ok)); });
            }));
      }};
}

Plugin file_system_plugin(const ShellServices& services) {
  const bridge::Worker vault_worker = services.vault_worker ? services.vault_worker : bridge::Worker(run_on_worker);
  return Plugin{"fs", "", [vault_worker](CommandRouter& router) {
                  bridge::add_write_file_operation(router, run_on_worker);
                  bridge::add_read_named_file_operation(router, run_on_worker);
                  bridge::add_lend_named_file_operation(router);
                  const auto library = std::make_shared<bridge::LibraryAccount>();
                  bridge::add_vault_operations(
                      router, {.worker = vault_worker, .post = post_to_main_loop, .library_account = library});
                  bridge::add_library_operations(router, {.worker = vault_worker, .account = library});
                }};
}

Plugin window_frame_plugin() {
  return Plugin{
      "window", embed::window_bridge_script(), [](CommandRouter& router) {
        const auto act = [&router](const char* name, const std::function<nlohmann::json(AppWindow&)>& action) {
          router.add_operation(name,
                               on_window([action](AppWindow& window, const Invocation&, const Responder& respond) {
                                 respond(Reply::value(action(window)));
                               }));
        };
        act(bridge::protocol::kWindowMinimize, [](AppWindow& w) {
          minimize_window(w.gtk_window());
          return nlohmann::json(nullptr);
        });
        // The page has asked already, where it had to: the window closes.
        act(bridge::protocol::kWindowClose, [](AppWindow& w) {
          destroy_window(w.gtk_window());
          return nlohmann::json(nullptr);
        });
        act(bridge::protocol::kWindowStartMove,
            [](AppWindow& w) { return w.frame() != nullptr && w.frame()->start_move(); });
        act(bridge::protocol::kWindowShowMenu,
            [](AppWindow& w) { return w.frame() != nullptr && w.frame()->show_menu(w.shell().interface_language()); });
        router.add_operation(
            bridge::protocol::kAppSetLanguage,
            on_window([](AppWindow& window, const Invocation& call, const Responder& respond) {
              const auto lang = text_arg(call.args, "lang");
              if (!lang) return respond(Reply::failure(ErrorCode::kBadRequest, missing_arg("lang", call.command)));
              window.shell().set_interface_language(*lang);
              respond(Reply::value(window.shell().interface_language()));
            }));
      }};
}

void register_core_operations(CommandRouter& router, const config::AppConfig& config) {
  const auto constant = [&router](const char* name, const nlohmann::json& value) {
    router.add_operation(name, [value](const Invocation&, const Responder& respond) { respond(Reply::value(value)); });
  };
  constant(bridge::protocol::kAppName, config.product_name);
  constant(bridge::protocol::kAppVersion, config.version);
  constant(bridge::protocol::kAppIdentifier, config.identifier);
  constant(bridge::protocol::kAppShellVersion, std::to_string(webkit_get_major_version()) + "." +
                                                   std::to_string(webkit_get_minor_version()) + "." +
                                                   std::to_string(webkit_get_micro_version()));

  const auto query = [&router](const char* name, const std::function<nlohmann::json(AppWindow&)>& read) {
    router.add_operation(name, on_window([read](AppWindow& window, const Invocation&, const Responder& respond) {
                           respond(Reply::value(read(window)));
                         }));
  };
  query(bridge::protocol::kWindowTitle, [](AppWindow& w) { return std::string(gtk_window_get_title(w.gtk_window())); });
  query(bridge::protocol::kWindowInnerSize, [](AppWindow& w) {
    GtkWidget* view = GTK_WIDGET(w.web_view());
    return nlohmann::json{{"width", widget_width(view)}, {"height", widget_height(view)}};
  });
  query(bridge::protocol::kWindowScaleFactor,
        [](AppWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); });
  query(bridge::protocol::kWindowIsResizable,
        [](AppWindow& w) { return static_cast<bool>(gtk_window_get_resizable(w.gtk_window())); });
  query(bridge::protocol::kWindowIsDecorated,
        [](AppWindow& w) { return static_cast<bool>(gtk_window_get_decorated(w.gtk_window())); });
  query(bridge::protocol::kWindowIsMaximized,
        [](AppWindow& w) { return static_cast<bool>(gtk_window_is_maximized(w.gtk_window())); });
  query(bridge::protocol::kWindowIsFullscreen, [](AppWindow& w) { return window_is_fullscreen(w.gtk_window()); });
  query(bridge::protocol::kWindowIsVisible,
        [](AppWindow& w) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.gtk_window()))); });
  query(bridge::protocol::kWindowIsFocused,
        [](AppWindow& w) { return static_cast<bool>(gtk_window_is_active(w.gtk_window())); });
  query(bridge::protocol::kWindowIsClosable,
        [](AppWindow& w) { return static_cast<bool>(gtk_window_get_deletable(w.gtk_window())); });
  query(bridge::protocol::kWindowToggleMaximize, [](AppWindow& w) {
    if (gtk_window_is_maximized(w.gtk_window())) {
      gtk_window_unmaximize(w.gtk_window());
    } else {
      gtk_window_maximize(w.gtk_window());
    }
    return nlohmann::json(nullptr);
  });
}

}  // namespace velmora::gtk

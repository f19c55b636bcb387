// A test build of the host: the same backend library and start-up as
// build/velmora, with a table that adds test pages to the UI document, a
// scripted save dialog (or GTK's, with VELMORA_TEST_GTK_SAVE_DIALOG set), a
// scripted open dialog (the answer to a page's file input; GTK's with
// VELMORA_TEST_GTK_OPEN_DIALOG set), a
// recording link launcher, vault jobs the test can hold back before they
// start (hold-vault-jobs), and a line protocol on stdin/stdout through which
// a test drives it. It is never installed.
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "gtk/app.h"
#include "gtk/app_window.h"
#include "gtk/callback_data.h"
#include "gtk/shell.h"
#include "gtk/toolkit.h"
#include "gtk/webkit.h"
#include "gtk/worker_job.h"
#include "test_host/toolkit.h"

namespace velmora::embed {
EmbeddedTable test_host_table();
}

namespace {

using nlohmann::json;
using velmora::gtk::AppWindow;
using velmora::gtk::CallbackData;

void emit(const json& line) {
  const auto text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

struct Harness {
  velmora::gtk::Shell* shell = nullptr;
  std::map<int, AppWindow*> windows;
  int next_index = 0;
  std::function<void(std::optional<std::string>)> pending_save;
  std::function<void(std::optional<std::vector<std::string>>)> pending_open;
  // While held, a vault job is registered (a cancel finds it) but its work
  // waits, so a test can act on a running job without racing its end.
  bool hold_vault_jobs = false;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> held_vault_jobs;

  AppWindow* window(const json& request) {
    const auto found = windows.find(request.value("window", 0));
    return found == windows.end() ? nullptr : found->second;
  }
  int index_of(GtkWindow* gtk_window) const {
    for (const auto& [index, w] : windows) {
      if (w->gtk_window() == gtk_window) return index;
    }
    return -1;
  }
} harness;

class ScriptedSaveDialog final : public velmora::gtk::SaveDialog {
 public:
  void ask(GtkWindow*, const velmora::gtk::SaveRequest& request,
           std::function<void(std::optional<std::string>)> done) override {
    harness.pending_save = std::move(done);
    emit({{"event", "save-dialog"}, {"defaultPath", request.proposed_name}, {"startFolder", request.start_folder}});
  }
};

// Answers a page's file input the way the user would through GTK's chooser;
// the test picks the files with file-chooser-answer.
class ScriptedOpenDialog final : public velmora::gtk::OpenDialog {
 public:
  void ask(GtkWindow* parent, const velmora::gtk::OpenRequest& request,
           std::function<void(std::optional<std::vector<std::string>>)> done) override {
    // A second chooser replaces one left unanswered, which counts as cancelled.
    if (auto earlier = std::exchange(harness.pending_open, nullptr)) earlier(std::nullopt);
    harness.pending_open = std::move(done);
    emit({{"event", "file-chooser"},
          {"window", harness.index_of(parent)},
          {"multiple", request.multiple},
          {"filtered", static_cast<bool>(request.filter)}});
  }
};

class RecordingLauncher final : public velmora::gtk::LinkLauncher {
 public:
  void launch(GtkWindow*, const std::string& url, std::function<void(std::optional<std::string>)> done) override {
    emit({{"event", "open-url"}, {"url", url}});
    done(std::nullopt);
  }
};

void reply(const json& request, bool ok, const json& value) {
  json line{{"id", request.value("id", 0)}, {"ok", ok}};
  line[ok ? "value" : "error"] = value;
  emit(line);
}

void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  const auto request = CallbackData<json>::take(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    // What the view was doing says why a call failed (a page loading anew
    // drops the calls that ran in the old one).
    auto* view = WEBKIT_WEB_VIEW(source);
    const char* uri = webkit_web_view_get_uri(view);
    return reply(*request, false,
                 std::string(error ? error->message : "no value") + " [page " + (uri ? uri : "none") +
                     (webkit_web_view_is_loading(view) ? ", loading" : "") + "]");
  }
  if (jsc_value_is_undefined(value)) return reply(*request, true, nullptr);
  g_autofree char* text = jsc_value_to_json(value, 0);
  reply(*request, true, text ? json::parse(text, nullptr, false) : json(nullptr));
}

std::vector<GtkWindow*> message_boxes() {
  std::vector<GtkWindow*> out;
  for (GtkWindow* window : test_host::visible_toplevels()) {
    if (GTK_IS_MESSAGE_DIALOG(window)) out.push_back(window);
  }
  return out;
}

// GTK's own save and open choosers (VELMORA_TEST_GTK_SAVE_DIALOG,
// VELMORA_TEST_GTK_OPEN_DIALOG), as the user sees them.
std::vector<GtkFileChooser*> save_choosers() {
  std::vector<GtkFileChooser*> out;
  for (GtkWindow* window : test_host::visible_toplevels()) {
    if (test_host::is_file_chooser_dialog(window)) out.push_back(GTK_FILE_CHOOSER(window));
  }
  return out;
}

std::string button_label(GtkFileChooser* chooser, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response);
  const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

// The selected filter's name and which of a few file names it lets through.
json filter_description(GtkFileFilter* filter) {
  if (!filter) return nullptr;
  json takes = json::object();
  for (const char* name : {"plan.vault", "PLAN.VAULT", "plan.vault.txt", "notes.txt"}) {
    takes[name] = test_host::filter_takes(filter, name, "application/octet-stream");
  }
  const char* name = gtk_file_filter_get_name(filter);
  return {{"name", name ? name : ""}, {"takes", takes}};
}

json describe_chooser(GtkFileChooser* chooser) {
  // Only a save chooser has a name to type.
  const bool saving = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
  g_autofree char* name = saving ? gtk_file_chooser_get_current_name(chooser) : nullptr;
  const char* title = gtk_window_get_title(GTK_WINDOW(chooser));
  return {{"title", title ? title : ""},
          {"folder", test_host::chooser_folder(chooser)},
          {"name", name ? name : ""},
          {"accept", button_label(chooser, GTK_RESPONSE_ACCEPT)},
          {"cancel", button_label(chooser, GTK_RESPONSE_CANCEL)},
          {"action", saving                                                                 ? "save"
                     : gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_OPEN ? "open"
                                                                                            : "other"},
          {"multiple", static_cast<bool>(gtk_file_chooser_get_select_multiple(chooser))},
          {"filters", test_host::chooser_filter_count(chooser)},
          {"filtered", gtk_file_chooser_get_filter(chooser) != nullptr},
          {"filter", filter_description(gtk_file_chooser_get_filter(chooser))}};
}

// The message box's size and whether its text fits: each label's height at
// its given width against the height it needs there.
json measure_box(GtkWindow* box) {
  return {{"width", velmora::gtk::widget_width(GTK_WIDGET(box))},
          {"height", velmora::gtk::widget_height(GTK_WIDGET(box))},
          {"labels", test_host::message_labels(GTK_MESSAGE_DIALOG(box))}};
}

void handle(json request) {
  const std::string op = request.value("op", "");
  if (op == "key") return reply(request, true, harness.shell->key().page_form());
  if (op == "windows") {
    json list = json::array();
    for (const auto& [index, w] : harness.windows) {
      list.push_back({{"window", index},
                      {"title", gtk_window_get_title(w->gtk_window())},
                      {"width", velmora::gtk::widget_width(GTK_WIDGET(w->web_view()))},
                      {"height", velmora::gtk::widget_height(GTK_WIDGET(w->web_view()))},
                      {"uri", webkit_web_view_get_uri(w->web_view()) ? webkit_web_view_get_uri(w->web_view()) : ""},
                      {"zoom", webkit_web_view_get_zoom_level(w->web_view())},
                      {"resizable", static_cast<bool>(gtk_window_get_resizable(w->gtk_window()))},
                      {"decorated", static_cast<bool>(gtk_window_get_decorated(w->gtk_window()))},
                      {"maximized", static_cast<bool>(gtk_window_is_maximized(w->gtk_window()))},
                      {"writable", w->writable_paths()->size()},
                      {"glRenderer", harness.shell->render_mode().gl_renderer},
                      {"toolkit", test_host::toolkit_name()},
                      {"gtkRenderer", test_host::renderer_name(w->gtk_window())},
                      {"acceleration", webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(
                                           w->web_view())) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                           ? "never"
                                           : "always"}});
    }
    return reply(request, true, list);
  }
  if (op == "hold-vault-jobs") {
    harness.hold_vault_jobs = request.value("hold", false);
    const auto held = harness.held_vault_jobs.size();
    if (!harness.hold_vault_jobs) {
      // Each released job says when it has ended, window or no window.
      for (auto& [work, then] : std::exchange(harness.held_vault_jobs, {})) {
        velmora::gtk::run_on_worker(std::move(work), [then = std::move(then)] {
          if (then) then();
          emit({{"event", "held-vault-job-ended"}});
        });
      }
    }
    return reply(request, true, held);
  }
  if (op == "save-answer") {
    if (!harness.pending_save) return reply(request, false, "no save dialog is open");
    auto done = std::exchange(harness.pending_save, nullptr);
    const auto& path = request["path"];
    // "pathBytes" (hex) answers with a path whose bytes JSON cannot carry, e.g. a Latin-1 folder name.
    if (const auto& hex = request["pathBytes"]; hex.is_string()) {
      std::string bytes;
      const auto text = hex.get<std::string>();
      for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
      done(bytes);
    } else {
      done(path.is_string() ? std::optional<std::string>(path.get<std::string>()) : std::nullopt);
    }
    return reply(request, true, nullptr);
  }
  if (op == "file-chooser-answer") {
    if (!harness.pending_open) return reply(request, false, "no file chooser is open");
    auto done = std::exchange(harness.pending_open, nullptr);
    const auto& paths = request["paths"];
    if (paths.is_array() && !paths.empty()) {
      done(paths.get<std::vector<std::string>>());
    } else {
      done(std::nullopt);
    }
    return reply(request, true, nullptr);
  }
  if (op == "message-boxes") {
    json list = json::array();
    for (GtkWindow* box : message_boxes()) {
      g_autofree char* text = nullptr;
      g_object_get(box, "text", &text, nullptr);
      list.push_back({{"text", text ? text : ""},
                      {"modal", static_cast<bool>(gtk_window_get_modal(box))},
                      {"title", gtk_window_get_title(box) ? gtk_window_get_title(box) : ""},
                      {"size", measure_box(box)}});
    }
    return reply(request, true, list);
  }
  if (op == "save-choosers") {
    json list = json::array();
    for (GtkFileChooser* chooser : save_choosers()) list.push_back(describe_chooser(chooser));
    return reply(request, true, list);
  }
  if (op == "save-chooser-answer") {
    const auto choosers = save_choosers();
    if (choosers.empty()) return reply(request, false, "no save chooser is open");
    GtkFileChooser* chooser = choosers.front();
    const auto& path = request["path"];
    if (!path.is_string()) {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      return reply(request, true, nullptr);
    }
    g_autofree char* folder = g_path_get_dirname(path.get<std::string>().c_str());
    g_autofree char* name = g_path_get_basename(path.get<std::string>().c_str());
    velmora::gtk::set_chooser_folder(chooser, folder);
    gtk_file_chooser_set_current_name(chooser, name);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return reply(request, true, nullptr);
  }
  if (op == "open-chooser-answer") {
    const auto choosers = save_choosers();
    if (choosers.empty()) return reply(request, false, "no open chooser is open");
    const auto& path = request["path"];
    if (!path.is_string()) {
      gtk_dialog_response(GTK_DIALOG(choosers.front()), GTK_RESPONSE_CANCEL);
      return reply(request, true, nullptr);
    }
    g_autoptr(GFile) file = g_file_new_for_path(path.get<std::string>().c_str());
    g_autoptr(GError) error = nullptr;
    if (!gtk_file_chooser_set_file(choosers.front(), file, &error)) return reply(request, false, error->message);
    // The chooser selects the file once it has loaded its folder: accept then.
    struct Selecting {
      GtkFileChooser* chooser;
      json request;
      int tries = 0;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
          auto& selecting = CallbackData<Selecting>::borrow(data);
          const bool ready = !velmora::gtk::chosen_paths(selecting.chooser).empty();
          if (!ready && ++selecting.tries < 100) return G_SOURCE_CONTINUE;
          if (ready) gtk_dialog_response(GTK_DIALOG(selecting.chooser), GTK_RESPONSE_ACCEPT);
          reply(selecting.request, ready, ready ? json(nullptr) : json("the file was never selected"));
          return G_SOURCE_REMOVE;
        },
        CallbackData<Selecting>::give(Selecting{choosers.front(), request}), CallbackData<Selecting>::free);
    return;
  }
  if (op == "dismiss-message-boxes") {
    for (GtkWindow* box : message_boxes()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    return reply(request, true, nullptr);
  }
  AppWindow* window = harness.window(request);
  if (!window) return reply(request, false, "no such window");
  if (op == "eval") {
    const std::string body = request.value("body", "");
    webkit_web_view_call_async_javascript_function(window->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_js_done, CallbackData<json>::give(request));
    return;
  }
  if (op == "load") {
    webkit_web_view_load_uri(window->web_view(), request.value("uri", "").c_str());
    return reply(request, true, nullptr);
  }
  if (op == "end-web-process") {
    webkit_web_view_terminate_web_process(window->web_view());
    return reply(request, true, nullptr);
  }
  // The window menu the host shows itself: its items' labels, empty when none shows.
  if (op == "window-menu") {
    const json labels = test_host::own_window_menu(window->gtk_window(), window->web_view());
    return reply(request, true, labels);
  }
  if (op == "close") {
    gtk_window_close(window->gtk_window());
    return reply(request, true, nullptr);
  }
  reply(request, false, "unknown op " + op);
}

void on_line(GObject* source, GAsyncResult* result, gpointer) {
  g_autofree char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
  if (!line) return;  // the test closed our input
  auto request = json::parse(line, nullptr, false);
  if (request.is_object()) handle(std::move(request));
  g_data_input_stream_read_line_async(G_DATA_INPUT_STREAM(source), G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
}

void listen_to_the_test() {
  static GDataInputStream* input = nullptr;
  if (input) return;
  input = g_data_input_stream_new(g_unix_input_stream_new(0, FALSE));
  g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer index) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  emit({{"event", "loaded"}, {"window", GPOINTER_TO_INT(index)}, {"uri", webkit_web_view_get_uri(view)}});
}

}  // namespace

int main(int argc, char** argv) {
  velmora::gtk::ShellServices services;
  if (g_getenv("VELMORA_TEST_GTK_SAVE_DIALOG")) {
    services.save_dialog = velmora::gtk::make_gtk_save_dialog();
  } else {
    services.save_dialog = std::make_shared<ScriptedSaveDialog>();
  }
  if (g_getenv("VELMORA_TEST_GTK_OPEN_DIALOG")) {
    services.open_dialog = velmora::gtk::make_gtk_open_dialog();
  } else {
    services.open_dialog = std::make_shared<ScriptedOpenDialog>();
  }
  services.link_launcher = std::make_shared<RecordingLauncher>();
  services.vault_worker = [](std::function<void()> work, std::function<void()> then) {
    if (!harness.hold_vault_jobs) return velmora::gtk::run_on_worker(std::move(work), std::move(then));
    harness.held_vault_jobs.emplace_back(std::move(work), std::move(then));
  };
  services.on_window = [](AppWindow& window) {
    const int index = harness.next_index++;
    harness.windows[index] = &window;
    g_signal_connect(window.web_view(), "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(index));
    g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer i) {
                       harness.windows.erase(GPOINTER_TO_INT(i));
                       emit({{"event", "closed"}, {"window", GPOINTER_TO_INT(i)}});
                     }),
                     GINT_TO_POINTER(index));
    emit({{"event", "window"}, {"window", index}});
    // Stands in for a web view that cannot start: its web process ends before the first page.
    if (g_getenv("VELMORA_TEST_END_WEB_PROCESS")) webkit_web_view_terminate_web_process(window.web_view());
  };
  services.on_started = [](velmora::gtk::Shell& shell) {
    harness.shell = &shell;
    listen_to_the_test();
    emit({{"event", "started"}, {"pid", static_cast<int>(getpid())}});
  };
  // A start that cannot go on shows its dialog; the test reads and closes it
  // through message-boxes and dismiss-message-boxes.
  services.on_start_failure_shown = [](GtkWindow*) {
    listen_to_the_test();
    emit({{"event", "start-failure"}, {"pid", static_cast<int>(getpid())}});
  };
  const int status = velmora::gtk::run_app(
      argc, argv, [] { return velmora::config::make_app_config(velmora::embed::test_host_table()); },
      std::move(services));
  harness.pending_open = nullptr;  // let go of an unanswered chooser's request while WebKit is still up
  return status;
}

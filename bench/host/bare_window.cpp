// Reference for the start-up benchmarks: a bare WebKitGTK window, built once
// per toolkit (GTK 4 + WebKitGTK 6.0, and GTK 3 + WebKitGTK 4.1 when
// VELMORA_WEBKIT_4_1 is defined), loading a one-line page, or, given a file,
// that page served from memory through a custom scheme the way the host
// serves its document (but with no decompression, page scripts, profile or
// bridge).
//
//   velmora-bench-bare-window-<toolkit> [--cpu] [--probe SCRIPT] [--stay] [FILE]
//
// --cpu draws as the host does where GL is only a software rasterizer: the
// window with cairo (GTK 4) and the web view without hardware acceleration.
// Prints "loaded" when the page has loaded; with --probe, then runs SCRIPT
// (the body of an async function) in the page and prints "probe " and the
// string it returns. Quits after that, unless --stay is given (then it waits
// to be ended by a signal, for the memory of an idle window).
#ifdef VELMORA_WEBKIT_4_1
#include <webkit2/webkit2.h>
#else
#include <webkit/webkit.h>
#endif
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

GBytes* page = nullptr;  // the file's bytes, when one was given
gchar* probe = nullptr;  // the probe's script, when one was given
bool stay = false;
bool on_cpu = false;

void finish(GApplication* app) {
  if (!stay) g_application_quit(app);
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer app) {
  g_autoptr(GError) error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "bare window: probe failed: %s\n", error->message);
    std::printf("probe null\n");
  } else {
    g_autofree gchar* text = jsc_value_to_string(value);
    std::printf("probe %s\n", text);
    g_object_unref(value);
  }
  std::fflush(stdout);
  finish(G_APPLICATION(app));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("loaded\n");
  std::fflush(stdout);
  if (!probe) {
    finish(G_APPLICATION(app));
    return;
  }
  webkit_web_view_call_async_javascript_function(view, probe, -1, nullptr, nullptr, nullptr, nullptr, on_probe_done,
                                                 app);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(page)), "text/html");
  g_object_unref(stream);
}

void on_activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  if (on_cpu) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
#ifdef VELMORA_WEBKIT_4_1
  gtk_container_add(GTK_CONTAINER(window), view);
#else
  gtk_window_set_child(GTK_WINDOW(window), view);
#endif
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
  if (page) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>hello</p>", nullptr);
  }
#ifdef VELMORA_WEBKIT_4_1
  gtk_widget_show_all(window);
#else
  gtk_window_present(GTK_WINDOW(window));
#endif
}

bool read_file(const char* path, gchar** contents, gsize* size) {
  g_autoptr(GError) error = nullptr;
  if (g_file_get_contents(path, contents, size, &error)) return true;
  std::fprintf(stderr, "bare window: %s\n", error->message);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--stay") == 0) {
      stay = true;
    } else if (std::strcmp(argv[i], "--cpu") == 0) {
      on_cpu = true;
      g_setenv("GSK_RENDERER", "cairo", FALSE);
    } else if (std::strcmp(argv[i], "--probe") == 0 && i + 1 < argc) {
      if (!read_file(argv[++i], &probe, nullptr)) return 1;
    } else {
      file = argv[i];
    }
  }
  if (file) {
    gchar* contents = nullptr;
    gsize size = 0;
    if (!read_file(file, &contents, &size)) return 1;
    page = g_bytes_new_take(contents, size);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", on_page_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  }
  GtkApplication* app = gtk_application_new("org.example.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  if (page) g_bytes_unref(page);
  g_free(probe);
  return status;
}

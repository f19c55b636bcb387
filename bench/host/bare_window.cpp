// Reference for the start-up benchmark: a bare GTK 4 + WebKitGTK 6.0 window
// loading a one-line page, or, given a file, that page served from memory
// through a custom scheme the way the host serves its document (but with no
// decompression, page scripts, profile or bridge). Prints "loaded" when the
// page has loaded, then quits.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

GBytes* page = nullptr;  // the file's bytes, when one was given

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("loaded\n");
  std::fflush(stdout);
  g_application_quit(G_APPLICATION(app));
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
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
  if (page) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>hello</p>", nullptr);
  }
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    gchar* contents = nullptr;
    gsize size = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_file_get_contents(argv[1], &contents, &size, &error)) {
      std::fprintf(stderr, "bare window: %s\n", error->message);
      return 1;
    }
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
  return status;
}

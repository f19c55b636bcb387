/* A drag source as a file manager is one: a small GTK 4 window whose whole
 * area, when dragged, offers the files named on its command line. With
 * --uri-list it offers only "text/uri-list" bytes (what a file manager
 * outside GTK sends), with --gnome-copied only "x-special/gnome-copied-files"
 * bytes ("copy" and one URI a line, as GNOME's file manager puts them);
 * otherwise a GdkFileList, which GDK offers as text/uri-list and its other
 * file formats. Prints "ready" once mapped and
 * "done <action>" when a drag ends. Tests move the pointer with xdotool. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GdkContentProvider *content = NULL;

static GdkContentProvider *on_prepare(GtkDragSource *source, double x, double y, gpointer data) {
  (void)source, (void)x, (void)y, (void)data;
  return g_object_ref(content);
}

static void on_end(GtkDragSource *source, GdkDrag *drag, gboolean delete_data, gpointer data) {
  (void)source, (void)delete_data, (void)data;
  printf("done %d\n", (int)gdk_drag_get_selected_action(drag));
  fflush(stdout);
}

static void on_map(GtkWidget *widget, gpointer data) {
  (void)widget, (void)data;
  printf("ready\n");
  fflush(stdout);
}

int main(int argc, char **argv) {
  gboolean uri_list = FALSE;
  gboolean gnome_copied = FALSE;
  GSList *files = NULL;
  GString *uris = g_string_new(NULL);
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--uri-list") == 0) {
      uri_list = TRUE;
      continue;
    }
    if (strcmp(argv[i], "--gnome-copied") == 0) {
      gnome_copied = TRUE;
      continue;
    }
    GFile *file = g_file_new_for_commandline_arg(argv[i]);
    char *uri = g_file_get_uri(file);
    g_string_append_printf(uris, "%s\r\n", uri);
    g_free(uri);
    files = g_slist_append(files, file);
  }
  gtk_init();
  if (gnome_copied) {
    GString *text = g_string_new("copy");
    for (GSList *item = files; item; item = item->next) {
      char *uri = g_file_get_uri(G_FILE(item->data));
      g_string_append_printf(text, "\n%s", uri);
      g_free(uri);
    }
    GBytes *bytes = g_bytes_new(text->str, text->len);
    content = gdk_content_provider_new_for_bytes("x-special/gnome-copied-files", bytes);
    g_bytes_unref(bytes);
    g_string_free(text, TRUE);
  } else if (uri_list) {
    GBytes *bytes = g_bytes_new(uris->str, uris->len);
    content = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
    g_bytes_unref(bytes);
  } else {
    GdkFileList *list = gdk_file_list_new_from_list(files);
    content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
  }
  GtkWidget *window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget *label = gtk_label_new("drag me");
  gtk_window_set_child(GTK_WINDOW(window), label);
  GtkDragSource *source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), NULL);
  g_signal_connect(source, "drag-end", G_CALLBACK(on_end), NULL);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
  gtk_window_present(GTK_WINDOW(window));
  while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0) g_main_context_iteration(NULL, TRUE);
  g_slist_free_full(files, g_object_unref);
  g_string_free(uris, TRUE);
  return 0;
}

#include "gtk/gnome_copied_files.h"

#include <gtk/gtk.h>

#include <string_view>
#include <utility>

#include "files/gnome_copied_files.h"

namespace velmora::gtk {
namespace {

constexpr const char* kMimeType = "x-special/gnome-copied-files";

// A local file by the path the core decoded, any other URI as GIO names it.
GSList* files_of(std::string_view text) {
  GSList* files = nullptr;
  const auto copied = files::parse_gnome_copied_files(text);
  if (!copied) return nullptr;
  for (const auto& file : copied->files) {
    files = g_slist_prepend(files,
                            file.path ? g_file_new_for_path(file.path->c_str()) : g_file_new_for_uri(file.uri.c_str()));
  }
  return g_slist_reverse(files);
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* deserializer = static_cast<GdkContentDeserializer*>(data);
  GError* error = nullptr;
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
    gdk_content_deserializer_return_error(deserializer, error);
    return;
  }
  GMemoryOutputStream* out = G_MEMORY_OUTPUT_STREAM(source);
  const std::string_view text(static_cast<const char*>(g_memory_output_stream_get_data(out)),
                              g_memory_output_stream_get_data_size(out));
  GSList* files = files_of(text);
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  g_value_take_boxed(gdk_content_deserializer_get_value(deserializer), list);
  gdk_content_deserializer_return_success(deserializer);
}

void deserialize(GdkContentDeserializer* deserializer) {
  g_autoptr(GOutputStream) out = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      out, gdk_content_deserializer_get_input_stream(deserializer),
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      gdk_content_deserializer_get_priority(deserializer), gdk_content_deserializer_get_cancellable(deserializer),
      on_read, deserializer);
}

}  // namespace

void read_gnome_copied_files_as_file_lists() {
  static bool registered = false;
  if (std::exchange(registered, true)) return;
  gdk_content_register_deserializer(kMimeType, GDK_TYPE_FILE_LIST, deserialize, nullptr, nullptr);
}

}  // namespace velmora::gtk

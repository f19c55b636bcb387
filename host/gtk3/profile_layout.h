// WebKitGTK 4.1 keeps a page's IndexedDB and local storage in the folders of
// its older layout (databases/indexeddb/v1/<origin>/, localstorage/), while
// WebKitGTK 6.0 keeps them per origin under storage/. A profile the GTK 4
// backend wrote is moved into the older layout once, before the first web
// view, so the library and the preferences stay where the page finds them.
#pragma once

#include <string>

namespace velmora::gtk {

// Moves the private origin's IndexedDB databases and local storage from
// `data_dir`/storage/ into the layout WebKitGTK 4.1 reads, where that layout
// holds none of them yet. Returns what could not be moved (empty: nothing).
std::string take_over_origin_storage(const std::string& data_dir);

}  // namespace velmora::gtk

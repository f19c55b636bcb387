// Files dropped on a window from the desktop. WebKitGTK (since its fix for
// CVE-2025-13947) gives the page's drop event no files on GTK, so the host
// takes file drops itself, before the web view sees them: it follows the
// drag over the page (the page shows its overlay and drop-zone highlight from
// the `velmora:native-drag` events) and hands the dropped files to the page
// with the point where they landed.
#pragma once

namespace velmora::gtk {

class AppWindow;

void take_file_drops(AppWindow& window);

}  // namespace velmora::gtk

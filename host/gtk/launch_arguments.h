// Files and links the program is started with (`velmora FILE…`, `velmora
// velmora://app/index.html?v=ID`, or the desktop's `%U`). The starting
// process reads them against its own working folder and writes them as one
// line of JSON; the process that owns the profile (itself, or the one
// already running) opens them: a file in a window whose page shows it chosen
// (a vault in the Open view, any other file in the Create view), a share
// link in a window at that link. A refused argument navigates no window: the
// page says why, and so does the starting process on stderr.
#pragma once

#include <string>
#include <vector>

namespace velmora::gtk {

class Shell;

// The line for the files and links named on the command line (what the
// option parser left, in order); empty when there is nothing to open. Prints
// a line on stderr for each argument that will be refused.
std::string read_launch_arguments(const std::vector<std::string>& arguments, const std::string& page_path,
                                  bool create = false);

// Owner side. `first_start`: the process's own start, whose first window is
// opened here as well; otherwise a later start's, which opens one more window
// per accepted argument (one plain window when it names nothing).
void open_launch(Shell& shell, const std::string& launch, bool first_start);

}  // namespace velmora::gtk

#pragma once

#include <string>

#include "files/save_folders.h"

namespace velmora::gtk {

// The folder the save dialog opens in for a file proposed as `proposed_name`:
// the folder of a proposed absolute path; else the folder last used for that
// kind of file, while it still exists; else the user's Documents folder;
// else the home folder. Never the process's working directory.
std::string save_start_folder(const files::SaveFolders& folders, const std::string& proposed_name);

}  // namespace velmora::gtk

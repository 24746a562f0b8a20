// Guard for deleting whole folders: a configured path must never take the project, the home folder or a
// filesystem root with it.
#pragma once
#include <nanobind/nanobind.h>

#include <string_view>

namespace orvanta::folders {

namespace nb = nanobind;

// Raises ValueError naming `setting` (the configuration key the folder comes from) when `path` is empty text,
// a symbolic link, or names (after resolving links, as given and after expanding a leading "~") a folder
// that is or holds the working folder or the home folder, or a filesystem root. Returns normally for any
// other path.
void check_removable(nb::handle path, std::string_view setting);

}  // namespace orvanta::folders

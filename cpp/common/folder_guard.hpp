// Guard for deleting whole folders: a configured path must never take the project, the home folder or a
// filesystem root with it.
#pragma once
#include <nanobind/nanobind.h>

#include <string_view>

namespace orvanta::folders {

namespace nb = nanobind;

// Raises ValueError naming `setting` (the configuration key the folder comes from) when `path` is empty text
// or names "." , the working folder or one of its parents, the home folder or a filesystem root, after
// resolving links and also after expanding a leading "~". Returns normally for any other path.
void check_removable(nb::handle path, std::string_view setting);

}  // namespace orvanta::folders

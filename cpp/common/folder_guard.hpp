// Guards for deleting or emptying whole folders: a configured path must never take the project, the home folder,
// a filesystem root or a folder of someone else's with it.
#pragma once
#include <nanobind/nanobind.h>

#include <string_view>

namespace orvanta::folders {

namespace nb = nanobind;

// The file the system writes into every folder it makes for emptying later (outside the project's data folder),
// so a later run, in any process, knows the folder and what it holds are the system's own.
inline constexpr const char* kMadeMarker = ".made-by-orvanta";

// Raises ValueError naming `setting` (the configuration key the folder comes from) when `path` is empty text,
// a symbolic link, or names (after resolving links, as given and after expanding a leading "~") a folder
// that is or holds the working folder or the home folder, or a filesystem root. Returns normally for any
// other path.
void check_removable(nb::handle path, std::string_view setting);

// Raises ValueError naming `setting` when `path` (as given or after expanding "~") is a symbolic link.
void check_not_link(nb::handle path, std::string_view setting);

// check_removable, then raises ValueError naming `setting` unless the folder at `path` (as given, as a deletion
// reads it) may be emptied: it does not exist, is empty, holds the kMadeMarker file, or lies inside the
// project's data folder (.orvanta of the working folder, links resolved).
void check_emptiable(nb::handle path, std::string_view setting);

// Makes the folder (with its parents, an existing one is fine). A folder this call creates outside the project's
// data folder gets the kMadeMarker file, which check_emptiable needs there; a folder that existed before is
// never marked: it stays the user's, and once it holds files check_emptiable refuses it.
void make_own_folder(nb::handle path);

// Empties a folder that check_emptiable accepted. The system's own (marked, or inside the data folder) is
// deleted with everything in it and made again with its mark; a folder of someone else's (then empty) is left
// as it is, so it is never taken over. A missing folder is left missing.
void empty_folder(nb::handle path);

}  // namespace orvanta::folders

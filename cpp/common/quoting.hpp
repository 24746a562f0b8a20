// Quoting of command arguments, pure functions.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::quoting {

// One argument for a POSIX shell (the device shell): unchanged when it is non-empty and made only of
// [A-Za-z0-9_@%+=:,./-]; otherwise single-quoted, with each ' written as '\''. Empty text becomes ''.
std::string shell_quote(std::string_view argument);

// The command line for CreateProcessW by the standard Windows rules (as Python's subprocess.list2cmdline):
// an argument that is empty or holds a blank or a tab is enclosed in double quotes; a double quote and the
// backslashes in front of it are escaped with backslashes.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace orvanta::quoting

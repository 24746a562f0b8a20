// Writing a file in place of another without touching the other's data: the new content goes to a new file
// beside the target, which is then renamed over it. A hard link's other names, a symbolic link's target and a
// reader of the old file all keep what they had; the target's name ends up on a file of our own.
#pragma once
#include <nanobind/nanobind.h>

#include <functional>

namespace orvanta::files {

namespace nb = nanobind;

// Opens a new file beside `target` with `open(name, "x" + mode, **open_options)` (so nothing that already
// exists is ever opened), hands it to `write`, closes it, calls `finish(name)` (for example to copy metadata)
// and renames it over `target` with os.replace. On any failure the new file is removed and the error
// propagates; `target` is then unchanged.
void replace_with(nb::handle target, const char* mode, const nb::dict& open_options,
                  const std::function<void(nb::handle file)>& write,
                  const std::function<void(nb::handle name)>& finish = {});

}  // namespace orvanta::files

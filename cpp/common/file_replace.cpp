/*
 * Writes a replacement for a file under a fresh hidden name in the target's folder, then moves it
 * over the target with os.replace. open_new_beside picks and exclusively opens that name;
 * replace_with runs write, close, finish and the rename in that order, and removes the new file
 * when any of them fails.
 */
#include "common/file_replace.hpp"

#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"

using namespace nanobind::literals;

namespace orvanta::files {

namespace {

// A fresh name beside `target`: ".<name>.<random>.new", made with O_EXCL by the open below. A name taken
// in the meantime (FileExistsError) is retried with another.
nb::object open_new_beside(nb::handle target, const std::string& mode, const nb::dict& options, nb::object& name) {
    nb::object ospath = py::import("os.path");
    nb::object folder = ospath.attr("dirname")(target);
    nb::object base = ospath.attr("basename")(target);
    nb::object open = py::import("builtins").attr("open");
    for (int attempt = 0;; ++attempt) {
        nb::object token = py::import("secrets").attr("token_hex")(4);
        // The new name sits in the target's folder because os.replace needs both names on one
        // filesystem.
        name = ospath.attr("join")(folder, py::pyformat(".{}.{}.new", base, token));
        try {
            PyObject* file = PyObject_Call(open.ptr(), nb::make_tuple(name, py::to_str(mode)).ptr(), options.ptr());
            if (!file) throw nb::python_error();
            return nb::steal(file);
        } catch (nb::python_error& error) {
            // Only FileExistsError is retried, up to attempt 100 (101 opens in all); after that,
            // or on any other error, the error propagates.
            if (!error.matches(PyExc_FileExistsError) || attempt >= 100) throw;
        }
    }
}

}  // namespace

void replace_with(nb::handle target, const char* mode, const nb::dict& open_options,
                  const std::function<void(nb::handle file)>& write,
                  const std::function<void(nb::handle name)>& finish) {
    nb::object name;
    // The "x" prefix makes open fail on an existing name, which is what drives the retry above.
    nb::object file = open_new_beside(target, std::string("x") + mode, open_options, name);
    bool renamed = false;
    binding::try_finally(
        [&] {
            // The file is closed even when write throws, and before finish and the rename, so its
            // data is written out first.
            binding::try_finally([&] { write(file); }, [&] { file.attr("close")(); });
            if (finish) finish(name);
            py::import("os").attr("replace")(name, target);
            renamed = true;
        },
        [&] {
            // renamed becomes true only after os.replace returns, so a failure in write, close,
            // finish or the rename leaves the new name to be removed here.
            if (!renamed) binding::ignore_ordinary([&] { py::import("os").attr("remove")(name); });
        });
}

}  // namespace orvanta::files

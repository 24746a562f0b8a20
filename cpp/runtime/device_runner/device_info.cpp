// Device information and foreground app of ADBRuntime: read-only queries that parse the text output of
// getprop, wm, dumpsys and top. Patterns run through Python's re module so word characters mean what
// they mean in Python (Unicode letters and digits).
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <array>

#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

namespace {

// Group 1 is the package and group 2 the activity, both made of word characters and dots:
// "com.example.app/.Main" gives "com.example.app" and ".Main".
constexpr const char* kActivityPattern = R"(([\w.]+)/([\w.]+))";

// Lines that name the foreground activity in dumpsys output.
constexpr std::array<const char*, 6> kPriorityKeywords = {
    "mResumedActivity", "topResumedActivity", "mCurrentFocus", "mFocusedApp", "mFocusedWindow", "Resumed:"};

nb::object re_module() { return py::import("re"); }

// The record's stdout as a Python str; None counts as empty text.
nb::str output_text(nb::handle completed) {
    // A stdout of None gives "", so callers always get a str.
    nb::object out = completed.attr("stdout");
    if (out.is_none()) return nb::str("");
    return nb::str(out);
}

// Lines split at LF, CR LF and lone CR.
nb::list split_lines(nb::str text) {
    // "\r\n" must be replaced first; replacing lone "\r" first would turn each CR LF into two line
    // feeds and leave an empty line between them.
    return nb::list(text.attr("replace")("\r\n", "\n").attr("replace")("\r", "\n").attr("split")("\n"));
}

bool is_priority_line(nb::handle line) {
    for (const char* keyword : kPriorityKeywords) {
        // A substring test: any line that contains a keyword anywhere is a priority line.
        if (py::contains(line, nb::str(keyword))) return true;
    }
    return false;
}

// Output of only white space counts as blank.
bool is_blank(nb::str text) { return nb::len(text.attr("strip")()) == 0; }

// An activity that starts with "." is relative to its package.
nb::object expand_activity(nb::handle package, nb::handle activity) {
    // A relative activity gets the package in front: "com.a" and ".Main" give "com.a.Main". Any
    // other activity is returned unchanged.
    if (truthy(activity.attr("startswith")("."))) return package + nb::borrow(activity);
    return nb::borrow(activity);
}

// {"package", "activity"} from the first activity pattern match of `text`, or None without one.
nb::object app_from_text(nb::handle text) {
    // Only the first match counts; both groups are stripped before use.
    nb::object match = re_module().attr("search")(kActivityPattern, text);
    if (match.is_none()) return nb::none();
    nb::object package = match.attr("group")(1).attr("strip")();
    nb::object activity = match.attr("group")(2).attr("strip")();
    nb::dict app;
    app["package"] = package;
    app["activity"] = expand_activity(package, activity);
    return app;
}

nb::object app_from_command(nb::handle self, const std::vector<std::string>& command) {
    nb::str out = output_text(run_adb(self, command));
    // Blank output returns None, so get_current_app_info moves on to its next command.
    if (is_blank(out)) return nb::none();
    nb::list priority;
    for (nb::handle line : split_lines(out)) {
        if (is_priority_line(line)) priority.append(line);
    }
    // When priority lines exist, only they are searched, joined by line feeds, so a match
    // elsewhere in the dump cannot win over them; without any, the whole output is searched.
    nb::object search_text = nb::len(priority) > 0 ? nb::object(nb::str("\n").attr("join")(priority)) : nb::object(out);
    return app_from_text(search_text);
}

nb::object get_device_info(nb::handle self) {
    log::info("Retrieving device information...");
    // Each query is its own adb run; five run in this order, and each output is stripped.
    auto trimmed = [&](std::vector<std::string> args) { return output_text(run_adb(self, args)).attr("strip")(); };
    nb::object os_version = trimmed({"shell", "getprop", "ro.build.version.release"});
    nb::object model = trimmed({"shell", "getprop", "ro.product.model"});
    nb::object manufacturer = trimmed({"shell", "getprop", "ro.product.manufacturer"});
    nb::object size_text = trimmed({"shell", "wm", "size"});
    nb::object density_text = trimmed({"shell", "wm", "density"});
    // The value after the last colon of the whole output: an override line comes after the physical one.
    auto after_last_colon = [](nb::handle text) -> nb::object {
        // "Physical size: 1080x2400" followed by "Override size: 720x1600" gives "720x1600";
        // output without any colon gives "unknown".
        if (!py::contains(text, nb::str(":"))) return nb::str("unknown");
        return text.attr("rsplit")(":", 1)[1].attr("strip")();
    };
    nb::dict info;
    info["os_version"] = os_version;
    info["model"] = model;
    info["manufacturer"] = manufacturer;
    info["resolution"] = after_last_colon(size_text);
    info["density"] = after_last_colon(density_text);
    info["serial"] = field(self, "serial");
    log::debug("Device Info: " + py::str(info));
    return info;
}

nb::object get_current_app_info(nb::handle self) {
    // The commands are tried in this order, and the first one that yields an app wins. An ordinary
    // error in one is logged and the next is tried; a device failure passes through
    // catch_ordinary.
    static const std::vector<std::vector<std::string>> commands = {
        {"shell", "dumpsys", "activity", "activities"},
        {"shell", "dumpsys", "window", "displays"},
        {"shell", "dumpsys", "window", "windows"},
        {"shell", "dumpsys", "activity", "top"},
    };
    for (const auto& command : commands) {
        nb::object app = nb::none();
        catch_ordinary([&] { app = app_from_command(self, command); }, [&](const std::string& message) {
            log::error("Error running app info command " + py::str(nb::cast(command)) + ": " + message);
        });
        if (!app.is_none()) return app;
    }
    // Last resort: the visible apps, searched as a whole.
    nb::object app = nb::none();
    // ignore_ordinary drops an ordinary error here without a log line, leaving app as None.
    ignore_ordinary([&] {
        app = app_from_text(output_text(run_adb(self, {"shell", "dumpsys", "window", "visible-apps"})));
    });
    if (!app.is_none()) return app;
    // When every source fails, both fields read "unknown", and the caller still gets a dict.
    nb::dict unknown;
    unknown["package"] = "unknown";
    unknown["activity"] = "unknown";
    return unknown;
}

nb::object get_all_active_screens(nb::handle self) {
    static const std::vector<std::vector<std::string>> commands = {
        {"shell", "dumpsys", "activity", "activities"},
        {"shell", "dumpsys", "window", "windows"},
    };
    // Names from priority lines are kept apart so that they come first in the result.
    nb::list priority_names, other_names;
    nb::object pattern = re_module().attr("compile")(kActivityPattern);
    for (const auto& command : commands) {
        ignore_ordinary([&] {
            nb::str out = output_text(run_adb(self, command));
            if (is_blank(out)) return;
            for (nb::handle line : split_lines(out)) {
                nb::list& names = is_priority_line(line) ? priority_names : other_names;
                for (nb::handle match : pattern.attr("finditer")(line)) {
                    nb::object name = expand_activity(match.attr("group")(1), match.attr("group")(2));
                    // Duplicates are dropped within each list here, and again across the two lists
                    // below.
                    if (!py::contains(names, name)) names.append(name);
                }
            }
        });
    }
    nb::list screens;
    for (nb::list* names : {&priority_names, &other_names}) {
        for (nb::handle name : *names) {
            // A name that is the literal "unknown" is never listed.
            if (!py::contains(screens, name) && !name.equal(nb::str("unknown"))) screens.append(name);
        }
    }
    return screens;
}

nb::object get_performance_stats(nb::handle self, nb::handle package) {
    nb::object re = re_module();
    // The package goes through shell_arg because it becomes part of a pipeline, with "|" and grep
    // among the words adb passes to the device's shell.
    std::string quoted = shell_arg(package);
    nb::str memory_out = output_text(run_adb(self, {"shell", "dumpsys", "meminfo", quoted, "|", "grep", "TOTAL"}));
    nb::object memory = re.attr("search")(R"(TOTAL\s+(\d+))", memory_out);
    // Without a TOTAL line followed by digits, the memory reads as 0 kB.
    nb::object kilobytes = memory.is_none() ? nb::object(nb::int_(0)) : nb::object(nb::int_(memory.attr("group")(1)));
    nb::str cpu_out = output_text(run_adb(self, {"shell", "top", "-n", "1", "-b", "|", "grep", quoted}));
    // The whole figure, decimals included: "12.5%" reads as 12.5, not 5.
    nb::object cpu = re.attr("search")(R"((\d+(?:\.\d+)?)%)", cpu_out);
    // Without a percentage, the figure is "0", so cpu_percent reads "0%".
    nb::object cpu_text = cpu.is_none() ? nb::object(nb::str("0")) : cpu.attr("group")(1);
    nb::dict stats;
    // Kilobytes to megabytes, rounded to two places: 153600 gives 150.0.
    stats["memory_mb"] = py::round(kilobytes.attr("__truediv__")(1024), 2);
    stats["cpu_percent"] = cpu_text + nb::str("%");
    return stats;
}

}  // namespace

// Each lambda passes self.h on to the function above; nb::sig sets the signature Python shows.
void bind_device_info(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("get_device_info", [](Self self) { return get_device_info(self.h); },
        nb::sig("def get_device_info(self) -> dict[str, typing.Any]"));
    cls.def("get_current_app_info", [](Self self) { return get_current_app_info(self.h); },
        nb::sig("def get_current_app_info(self) -> dict[str, typing.Any]"));
    cls.def("get_all_active_screens", [](Self self) { return get_all_active_screens(self.h); },
        nb::sig("def get_all_active_screens(self) -> list[str]"));
    cls.def("get_performance_stats",
            [](Self self, nb::object package) { return get_performance_stats(self.h, package); },
            "package"_p,
        nb::sig("def get_performance_stats(self, package: str) -> dict[str, typing.Any]"));
}

}  // namespace orvanta::device_runner

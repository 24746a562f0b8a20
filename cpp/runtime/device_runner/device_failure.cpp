/*
 * Turns finished or timed-out adb runs into errors of orvanta.errors. raise_if_unreachable scans
 * stderr, then stdout, line by line for adb's own "error:" complaints, maps the first one it
 * recognises to a state, and raises DeviceUnreachableError opened by a sentence from
 * what_is_wrong. raise_if_failed raises AdbCommandError for any other non-zero exit, and
 * raise_timed_out reports a run stopped at the limit that time_limit picked. Each message quotes
 * the command through command_text, and the adb output it quotes goes through secrets::hide.
 * is_device_failure recognises these DeviceError failures, so the engine's guards let them
 * through.
 */
#include "runtime/device_runner/device_failure.hpp"

#include <nanobind/stl/string.h>

#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "runtime/device_runner/ui_tree.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// this_module holds the timeout settings that time_limit reads; errors holds the exception
// classes, which are looked up at each raise.
inline constexpr py::Module this_module{"orvanta.runtime.device_runner"};
inline constexpr py::Module errors{"orvanta.errors"};

bool has(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

// The state that one line of adb's output names, or "" when it names none. adb prefixes its own complaints
// with "error:" ("adb: error: failed to get feature set: device offline"); a device command's output is not
// read, only such lines.
std::string state_of(std::string_view line) {
    // Only the text after the first "error:" is searched: "adb: error: failed to get feature set:
    // device offline" leaves " failed to get feature set: device offline", which gives "offline".
    size_t at = line.find("error:");
    if (at == std::string_view::npos) return "";
    // 6 is the length of "error:".
    std::string_view rest = line.substr(at + 6);
    if (has(rest, "device offline")) return "offline";
    if (has(rest, "device unauthorized")) return "unauthorized";
    if (has(rest, "no devices/emulators found") || has(rest, "no devices found") || has(rest, "no emulators found"))
        return "no device";
    // The second form matches a message with the serial between the quotes, such as "device 'abc'
    // not found".
    if (has(rest, "device not found") || (has(rest, "device '") && has(rest, "' not found"))) return "not found";
    if (has(rest, "more than one device") || has(rest, "more than one emulator")) return "more than one device";
    // These three messages name the adb server itself, not a device.
    if (has(rest, "cannot connect to daemon") || has(rest, "failed to start daemon") ||
        has(rest, "protocol fault"))
        return "adb server not reachable";
    // "closed" must be the whole rest after leading blanks: "error: closed" gives "disconnected",
    // while "error: closed connection" gives "".
    size_t begin = rest.find_first_not_of(' ');
    if (begin != std::string_view::npos && rest.substr(begin) == "closed") return "disconnected";
    return "";
}

std::string_view trim(std::string_view text) {
    // CR is trimmed as well, because output with CR LF line ends leaves a CR on each line split at
    // LF. An all-blank line gives an empty view.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The sentence that opens the error: what is wrong with which device.
std::string what_is_wrong(const std::string& state, const std::string& serial) {
    // With a serial such as "emulator-5554" the sentence reads "Device emulator-5554 is offline";
    // an empty serial gives "The device is offline".
    std::string device = serial.empty() ? "The device" : "Device " + serial;
    if (state == "offline") return device + " is offline";
    if (state == "unauthorized")
        return device + " is unauthorized: accept the USB debugging prompt on the phone";
    if (state == "not found") return device + " is not attached (adb does not find it)";
    // These three states concern no single device, so the serial is left out.
    if (state == "no device") return "No device is attached";
    if (state == "more than one device") return "More than one device is attached and no device serial is set";
    if (state == "adb server not reachable") return "The adb server cannot be reached";
    // The fallback covers "disconnected" and any state not matched above.
    return device + " was disconnected";
}

std::string words_of(nb::handle list) {
    std::string text;
    for (nb::handle item : list) {
        if (!text.empty()) text += ' ';
        text += py::str(item);
    }
    return text;
}

}  // namespace

std::optional<Unreachable> unreachable_from(int returncode, std::string_view out, std::string_view err) {
    // Status 0 never counts, even when the output holds an "error:" line.
    if (returncode == 0) return std::nullopt;
    // stderr is scanned before stdout, and the first recognised line in either stream wins.
    for (std::string_view text : {err, out}) {
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            std::string state = state_of(line);
            if (!state.empty()) return Unreachable{state, std::string(trim(line))};
            // The last line has no line feed; it ends the scan of this stream.
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    return std::nullopt;
}

std::string command_text(nb::handle self, nb::handle args) {
    nb::list words;
    words.append("adb");
    nb::object prefix = self.attr("cmd_prefix");
    bool first = true;
    // The first element of cmd_prefix is skipped, and "adb" takes its place at the front.
    for (nb::handle item : prefix) {
        if (!first) words.append(item);
        first = false;
    }
    nb::list given = binding::new_list(args);
    // `shell input text X`: the typed text stays out (it may be a password).
    size_t n = given.size();
    // i + 3 < n requires at least one word after "text". Only the first occurrence is masked, and
    // every word after it is masked: ["shell","input","text","a","b"] reads "shell input text
    // <text> <text>".
    for (size_t i = 0; i + 3 < n; ++i) {
        if (py::str(given[i]) == "shell" && py::str(given[i + 1]) == "input" && py::str(given[i + 2]) == "text") {
            for (size_t k = i + 3; k < n; ++k) given[k] = nb::str("<text>");
            break;
        }
    }
    for (nb::handle item : given) words.append(item);
    return secrets::hide(words_of(words));
}

void raise_if_unreachable(nb::handle self, nb::handle args, nb::handle record) {
    nb::object code = record.attr("returncode");
    int returncode = 0;
    // A returncode that does not convert to int, or one of 0, raises nothing.
    if (!nb::try_cast(code, returncode) || returncode == 0) return;
    nb::object out = record.attr("stdout"), err = record.attr("stderr");
    std::optional<Unreachable> found = unreachable_from(returncode, out.is_none() ? "" : py::str(out),
                                                        err.is_none() ? "" : py::str(err));
    if (!found) return;
    nb::object serial = self.attr("serial");
    // A falsy serial (None or "") makes what_is_wrong say "The device".
    std::string serial_text = binding::truthy(serial) ? py::str(serial) : std::string();
    std::string message = what_is_wrong(found->state, serial_text) + ": `" + command_text(self, args) +
                          "` failed: " + secrets::hide(found->message);
    py::raise(errors.attr("DeviceUnreachableError")(py::to_str(message), "serial"_a = serial,
                                                     "state"_a = py::to_str(found->state),
                                                     "command"_a = binding::new_list(args)));
}

double time_limit(nb::handle args) {
    std::string first;
    // Only the first argument decides; empty args give "" and so ADB_TIMEOUT.
    for (nb::handle item : args) {
        first = py::str(item);
        break;
    }
    bool transfer = first == "install" || first == "install-multiple" || first == "push" || first == "pull";
    nb::object limit = this_module.attr(transfer ? "ADB_TRANSFER_TIMEOUT" : "ADB_TIMEOUT");
    return nb::cast<double>(py::to_float(limit));
}

void raise_timed_out(nb::handle self, nb::handle args, double seconds) {
    // The "g" format drops a trailing ".0": 30.0 prints as "30".
    std::string message = "adb did not answer within " + py::format(nb::float_(seconds), "g") + " s: `" +
                          command_text(self, args) + "` was stopped";
    py::raise(errors.attr("AdbTimeoutError")(py::to_str(message), "command"_a = binding::new_list(args),
                                              "limit"_a = nb::float_(seconds)));
}

std::string run_message(nb::handle record) {
    // Missing attributes read as None, and so as empty text.
    nb::object out = nb::getattr(record, "stdout", nb::none());
    nb::object err = nb::getattr(record, "stderr", nb::none());
    std::string out_text = out.is_none() ? std::string() : py::str(out);
    std::string err_text = err.is_none() ? std::string() : py::str(err);
    std::string_view a = strip_unicode(out_text), b = strip_unicode(err_text);
    // The blank between the two parts goes in only when both are non-empty.
    std::string message = std::string(a) + (!a.empty() && !b.empty() ? " " : "") + std::string(b);
    // Silent runs give, for example, "exit status 1".
    if (message.empty()) message = "exit status " + py::str(nb::getattr(record, "returncode", nb::none()));
    return message;
}

std::optional<std::string> failure_of(nb::handle record) {
    nb::object code = nb::getattr(record, "returncode", nb::int_(0));
    // A missing returncode defaults to 0, and None also counts as success.
    if (code.is_none() || code.equal(nb::int_(0))) return std::nullopt;
    return run_message(record);
}

void raise_if_failed(nb::handle self, nb::handle args, nb::handle record) {
    std::optional<std::string> failure = failure_of(record);
    if (!failure) return;
    std::string message = "`" + command_text(self, args) + "` failed: " + secrets::hide(*failure);
    py::raise(errors.attr("AdbCommandError")(py::to_str(message), "command"_a = binding::new_list(args),
                                              "returncode"_a = record.attr("returncode")));
}

bool is_device_failure(const nb::python_error& error) {
    // Only subclasses of Exception are compared with DeviceError, so KeyboardInterrupt and other
    // BaseException errors give false at once.
    if (!error.matches(PyExc_Exception)) return false;
    return error.matches(errors.attr("DeviceError"));
}

}  // namespace orvanta::device_runner

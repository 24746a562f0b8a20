// Location of ADBRuntime: a mock GPS position through the emulator console ("geo fix") for emulator
// serials, otherwise (and whenever the console does not confirm) through a broadcast to a device-side
// receiver. Only the console's "OK" reply to the command counts as success.
#include <nanobind/stl/string.h>

#include <optional>

#include "common/deadline.hpp"
#include "common/gil.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "common/tcp_client.hpp"
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

namespace {

constexpr double kConsoleWait = 2.0;

enum class Wait { found, timed_out, closed };

// Reads into `buffer` until `done(buffer)` holds, the deadline passes or the console closes.
template <typename Done>
Wait read_console(net::TcpClient& console, std::string& buffer, const clock::Deadline& deadline, Done done) {
    while (!done(buffer)) {
        if (deadline.expired()) return Wait::timed_out;
        double slice = deadline.slice();
        int error = 0;
        net::TcpClient::Received received = gil::released([&] { return console.receive(buffer, slice, error); });
        if (received == net::TcpClient::Received::closed) return done(buffer) ? Wait::found : Wait::closed;
        if (received == net::TcpClient::Received::failed) net::raise_socket_error(error);
        if (PyErr_CheckSignals() != 0) throw nb::python_error();  // Ctrl-C ends the wait
    }
    return Wait::found;
}

// The first non-empty line of `text`, trimmed, once a whole line has arrived.
std::optional<std::string> first_line(const std::string& text) {
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        size_t last = line.find_last_not_of(" \t\r");
        return line.substr(first, last - first + 1);
    }
    return std::nullopt;
}

// Sends "geo fix <lon> <lat>" to the console on the port named by the serial. Returns the failure text,
// or nothing when the console confirmed with "OK". Python errors (a port that is not a number, a refused
// connection) become their message.
std::optional<std::string> console_geo_fix(const std::string& serial, const std::string& lat, const std::string& lon) {
    try {
        nb::object port_text = py::to_str(serial).attr("rsplit")("-", 1)[-1];
        nb::object port_number = py::import("builtins").attr("int")(port_text);
        if (PyObject_RichCompareBool(port_number.ptr(), nb::int_(0).ptr(), Py_LT) == 1 ||
            PyObject_RichCompareBool(port_number.ptr(), nb::int_(65535).ptr(), Py_GT) == 1) {
            return "port must be 0-65535.";
        }
        int port = nb::cast<int>(port_number);
        // A line break in a value would smuggle a second command into the console.
        if ((lat + lon).find_first_of("\r\n") != std::string::npos) return "location values must be one line each";
        nb::object command_text = py::to_str("geo fix " + lon + " " + lat + "\n");
        nb::bytes command = nb::cast<nb::bytes>(command_text.attr("encode")("ascii"));

        net::TcpClient console = net::TcpClient::connect("localhost", port);
        std::string banner;
        clock::Deadline banner_deadline(kConsoleWait);
        Wait greeted = read_console(console, banner, banner_deadline,
                                    [](const std::string& b) { return b.find("OK") != std::string::npos; });
        if (greeted == Wait::closed) return "the console closed the connection";
        // A console that never says OK still gets the command once the wait is over.
        console.send_all(std::string_view(command.c_str(), command.size()));

        std::string reply;
        clock::Deadline reply_deadline(kConsoleWait);
        Wait answered = read_console(console, reply, reply_deadline,
                                     [](const std::string& r) { return first_line(r).has_value(); });
        console.close();
        if (answered == Wait::timed_out) return "no reply to geo fix within 2 seconds";
        if (answered == Wait::closed) return "the console closed the connection";
        std::string line = *first_line(reply);
        if (line != "OK") return "the console answered: " + line;
        return std::nullopt;
    } catch (nb::python_error& e) {
        if (!is_ordinary(e)) throw;
        return py::str(e.value());
    }
}

nb::object set_location(nb::handle self, nb::handle lat, nb::handle lon) {
    std::string lat_text = py::str(lat), lon_text = py::str(lon);
    log::info("Setting location to: Lat=" + lat_text + ", Lon=" + lon_text);
    nb::object serial = field(self, "serial");
    if (truthy(serial)) {
        std::string serial_text = py::str(serial);
        if (py::contains(nb::str(serial).attr("lower")(), nb::str("emulator"))) {
            std::optional<std::string> failure = console_geo_fix(serial_text, lat_text, lon_text);
            if (!failure) {
                log::info("Emulator location updated via telnet.");
                return nb::bool_(true);
            }
            log::warning("Failed to update emulator location via telnet: " + *failure);
        }
    }
    nb::object sent = run_adb(self, {"shell", "am", "broadcast", "-a", "com.orvanta.SET_LOCATION", "--ef", "lat",
                                     shell_arg(lat), "--ef", "lon", shell_arg(lon)});
    run_adb(self, {"shell", "settings", "put", "secure", "location_mode", "3"});
    if (std::optional<std::string> failure = failure_of(sent))
        log::error("Location broadcast for " + lat_text + ", " + lon_text + " failed: " + *failure);
    else
        log::info("Location broadcast sent for " + lat_text + ", " + lon_text +
                  ". Ensure 'Mock Locations' is active.");
    return nb::bool_(true);
}

}  // namespace

void bind_location(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("set_location", [](Self self, nb::object lat, nb::object lon) { return set_location(self.h, lat, lon); },
            "lat"_p, "lon"_p,
        nb::sig("def set_location(self, lat: float, lon: float) -> bool"));
}

}  // namespace orvanta::device_runner

#include "common/log.hpp"

#include <nanobind/nanobind.h>

namespace nb = nanobind;

namespace orvanta::log {
namespace {

// The logger is looked up at every call so tests can swap or configure it freely.
void emit(const char* level, std::string_view message) {
    nb::object logger = nb::module_::import_("loguru").attr("logger");
    logger.attr(level)(nb::str(message.data(), message.size()));
}

}  // namespace

void debug(std::string_view message) { emit("debug", message); }
void info(std::string_view message) { emit("info", message); }
void success(std::string_view message) { emit("success", message); }
void warning(std::string_view message) { emit("warning", message); }
void error(std::string_view message) { emit("error", message); }

}  // namespace orvanta::log

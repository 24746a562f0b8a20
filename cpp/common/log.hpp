// Bridge to the process-wide loguru logger.
// Each call passes one pre-formatted message and no arguments, so braces in user text are never re-formatted.
//
// Records carry the dotted name of the module that logs (`orvanta.runtime.device_runner`), so
// `logger.disable("orvanta")` and loguru's name filters work on them as on any Python library's records.
// The build gives each module its name (ORVANTA_MODULE_NAME); it reaches these functions as a default
// argument, which is evaluated where the call is written.
//
// A message that costs something to build is passed as a callable, which runs only when some sink takes
// the level:
//     log::debug([&] { return "Tapping " + describe(element); });
#pragma once
#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#ifndef ORVANTA_MODULE_NAME
#define ORVANTA_MODULE_NAME "orvanta"
#endif

namespace orvanta::log {

enum class Level { debug, info, success, warning, error };

// Whether a record of `level` from `module` would reach a sink now: loguru has a sink at that level or lower
// and the module's name is not disabled. Reads loguru's state at every call (a few attribute reads), so sinks
// added or removed at any time count; when that state cannot be read, the answer is true.
bool enabled(Level level, const char* module = ORVANTA_MODULE_NAME);

void write(Level level, std::string_view message, const char* module = ORVANTA_MODULE_NAME);

// A callable that returns the message (std::string or anything that converts to std::string_view).
template <class Build>
concept MessageBuilder = std::invocable<Build&> && !std::convertible_to<Build, std::string_view>;

template <MessageBuilder Build>
void write(Level level, Build&& build, const char* module = ORVANTA_MODULE_NAME) {
    if (enabled(level, module)) {
        const auto& message = build();
        write(level, std::string_view(message), module);
    }
}

// log::info(text) or log::info([&] { return text; }).
template <class Message>
void debug(Message&& message, const char* module = ORVANTA_MODULE_NAME) {
    write(Level::debug, std::forward<Message>(message), module);
}
template <class Message>
void info(Message&& message, const char* module = ORVANTA_MODULE_NAME) {
    write(Level::info, std::forward<Message>(message), module);
}
template <class Message>
void success(Message&& message, const char* module = ORVANTA_MODULE_NAME) {
    write(Level::success, std::forward<Message>(message), module);
}
template <class Message>
void warning(Message&& message, const char* module = ORVANTA_MODULE_NAME) {
    write(Level::warning, std::forward<Message>(message), module);
}
template <class Message>
void error(Message&& message, const char* module = ORVANTA_MODULE_NAME) {
    write(Level::error, std::forward<Message>(message), module);
}

}  // namespace orvanta::log

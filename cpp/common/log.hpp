// Bridge to the process-wide loguru logger.
// Each call passes one pre-formatted message and no arguments, so braces in user text are never re-formatted.
#pragma once
#include <string_view>

namespace orvanta::log {

void debug(std::string_view message);
void info(std::string_view message);
void success(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);

}  // namespace orvanta::log

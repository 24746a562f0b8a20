// Byte-wise tests on UTF-8 text, for native data (parsed dumps, device output). On valid UTF-8 they answer
// what Python's `in` answers for the same str values.
#pragma once
#include <string_view>

namespace orvanta::text {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace orvanta::text

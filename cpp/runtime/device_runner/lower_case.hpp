// Python's str.lower() of one code point, natively: a table made once from the running interpreter's own
// str.lower(), so the mapping follows that interpreter's Unicode version exactly.
#pragma once
#include <string_view>

namespace orvanta::device_runner {

// The UTF-8 of the full lower-case mapping of `cp` (below U+110000) as str.lower() gives it for the character
// alone: one to three code points (U+0130 gives two); empty when the character is its own lower case.
// Capital sigma is mapped to its non-final form: its small form in text depends on its neighbours.
// The first call builds the table through Python (it takes the GIL for that).
std::string_view lower_case_utf8(char32_t cp);

}  // namespace orvanta::device_runner

// Decoding of child-process output: UTF-8 with undecodable bytes dropped, CR LF and lone CR made LF.
#pragma once
#include <string>
#include <string_view>

namespace orvanta::text {

// Valid UTF-8 sequences of `bytes`, with every invalid byte dropped (Python's errors="ignore").
std::string utf8_drop_invalid(std::string_view bytes);

// CR LF and every remaining lone CR become LF.
std::string normalize_newlines(std::string_view text);

// Both of the above, in that order.
std::string decode_output(std::string_view bytes);

}  // namespace orvanta::text

// Keeping secrets (API keys, access tokens) out of error texts: a lower layer's message that holds one is
// raised again with the secret replaced by "***".
#pragma once
#include <nanobind/nanobind.h>

#include <string>
#include <vector>

namespace orvanta::secrets {

namespace nb = nanobind;

// `text` with every occurrence of each non-empty secret replaced by "***" (longer secrets first).
std::string mask(std::string text, const std::vector<std::string>& secrets);

// Raises `error` again unchanged when its text holds none of the secrets. Otherwise raises an error of the
// same type (RuntimeError when that type cannot be made from one message) whose text has them masked, with
// no cause or context that would still carry them.
[[noreturn]] void rethrow_masked(nb::python_error& error, const std::vector<std::string>& secrets);

// Runs `body` and passes any Python error it raises through rethrow_masked.
template <typename Body>
decltype(auto) masking(const std::vector<std::string>& secrets, Body&& body) {
    try {
        return body();
    } catch (nb::python_error& error) {
        rethrow_masked(error, secrets);
    }
}

}  // namespace orvanta::secrets

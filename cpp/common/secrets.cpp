#include "common/secrets.hpp"

#include <nanobind/stl/string.h>

#include <algorithm>

namespace orvanta::secrets {

std::string mask(std::string text, const std::vector<std::string>& secrets) {
    std::vector<std::string> ordered;
    for (const std::string& secret : secrets) {
        if (!secret.empty()) ordered.push_back(secret);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

void rethrow_masked(nb::python_error& error, const std::vector<std::string>& secrets) {
    nb::object value = nb::borrow(error.value());
    std::string text = nb::cast<std::string>(nb::str(value));
    std::string masked = mask(text, secrets);
    if (masked == text) throw;

    nb::object type = nb::borrow(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));
    nb::object replacement;
    try {
        replacement = type(nb::str(masked.data(), masked.size()));
        if (nb::cast<std::string>(nb::str(replacement)) != masked) replacement = nb::object();
    } catch (nb::python_error&) {
        replacement = nb::object();
    }
    if (!replacement.is_valid()) {
        replacement = nb::borrow(PyExc_RuntimeError)(nb::str(masked.data(), masked.size()));
    }
    nb::setattr(replacement, "__suppress_context__", nb::bool_(true));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(replacement.ptr())), replacement.ptr());
    throw nb::python_error();
}

}  // namespace orvanta::secrets

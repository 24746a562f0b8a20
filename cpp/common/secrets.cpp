/*
 * Finds the secrets this process holds and masks them in texts and in Python errors. held gathers
 * values from the environment and the configuration, forms expands each secret into the escaped
 * and encoded spellings it can take, and mask replaces all of them with "***", longest first.
 * rethrow_masked checks an error and every error in its cause and context chain, and only when one
 * of them holds a secret does it raise a masked replacement. detached and rethrow_detached instead
 * strip the traceback, chain and request/response from an error, whatever its text.
 */
#include "common/secrets.hpp"

#include <nanobind/stl/string.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"

using namespace nanobind::literals;

namespace orvanta::secrets {

namespace {

constexpr const char* kMasked = "***";

void add_value(nb::list& into, nb::handle value) {
    // None and falsy values such as an empty string are skipped, so an unset or empty variable
    // adds nothing.
    if (!value.is_none() && binding::truthy(value)) into.append(nb::str(value));
}

// The exception's text and the texts of the errors it was raised from or during.
nb::list chain_texts(nb::handle error) {
    nb::list texts;
    nb::list seen;
    nb::object current = nb::borrow(error);
    // seen ends the walk when the chain leads back to an error already visited, so a cycle cannot
    // loop forever.
    while (!current.is_none() && !py::contains(seen, current)) {
        seen.append(current);
        texts.append(nb::str(current));
        nb::object cause = current.attr("__cause__");
        // An explicit cause (raise ... from) comes first; only when it is None does the walk
        // follow __context__.
        current = cause.is_none() ? nb::object(current.attr("__context__")) : cause;
    }
    return texts;
}

}  // namespace

nb::list held() {
    nb::list found;
    nb::object environ = py::import("os").attr("environ");
    for (const char* name : {"GEMINI_API_KEY", "GOOGLE_API_KEY", "GITHUB_PAT"}) add_value(found, environ.attr("get")(name));
    binding::ignore_ordinary([&] {
        nb::object settings = py::import("orvanta.ai.model_gate").attr("load_config")();
        nb::object configured = settings.attr("get")("gemini_api_key");
        if (configured.is_none() || !binding::truthy(configured)) return;
        nb::object text = nb::str(configured);
        nb::object reference = text.attr("strip")();
        // For example, a configured "  $MY_KEY " strips to "$MY_KEY", the slice [1:] gives
        // "MY_KEY", and that variable's value is added when it is set.
        if (binding::truthy(reference.attr("startswith")("$"))) {
            add_value(found, environ.attr("get")(reference[nb::slice(nb::int_(1), nb::none(), nb::none())]));
        } else {
            add_value(found, text);
        }
    });
    return found;
}

namespace {

nb::list held_and(nb::handle extra) {
    nb::list secrets = held();
    if (!extra.is_none()) {
        for (nb::handle secret : extra) secrets.append(secret);
    }
    return secrets;
}

}  // namespace

nb::list forms(nb::handle secret) {
    nb::module_ json = py::import("json");
    nb::module_ parse = py::import("urllib.parse");
    // [1:-1] drops the quotes that repr and json.dumps put around the text, leaving only the
    // escaped body.
    nb::slice inner(nb::int_(1), nb::int_(-1), nb::none());
    nb::object value = nb::str(secret);
    nb::object stripped = value.attr("strip")();
    nb::list found;
    if (nb::len(stripped) == 0) return found;  // blanks only: no secret, and masking them would mangle any text
    // Both the value as given and its stripped form are expanded, since the secret may appear in
    // text with or without its surrounding blanks.
    for (nb::handle text : {value, stripped}) {
        nb::object candidates[] = {
            nb::borrow(text),
            nb::repr(text)[inner],
            json.attr("dumps")(text)[inner],
            json.attr("dumps")(text, "ensure_ascii"_a = false)[inner],
            parse.attr("quote")(text, "safe"_a = "", "errors"_a = "surrogatepass"),
            parse.attr("quote")(text, "errors"_a = "surrogatepass"),
            parse.attr("quote_plus")(text, "safe"_a = "", "errors"_a = "surrogatepass"),
        };
        for (nb::object& candidate : candidates) {
            // Duplicates are dropped: for a plain ASCII key most candidates equal the key itself.
            if (nb::len(candidate) > 0 && !py::contains(found, candidate)) found.append(candidate);
        }
    }
    return found;
}

nb::str mask(nb::handle text, nb::handle secrets) {
    nb::list all;
    for (nb::handle secret : secrets) {
        if (secret.is_none()) continue;
        for (nb::handle form : forms(secret)) all.append(form);
    }
    // Longest first, so a form that contains another is replaced whole. With "abc" and "ab", the
    // text "abc" becomes "***"; the shorter form first would leave "***c".
    all.attr("sort")("key"_a = py::import("builtins").attr("len"), "reverse"_a = true);
    nb::object result = nb::str(text);
    for (nb::handle form : all) result = result.attr("replace")(form, kMasked);
    return nb::borrow<nb::str>(result);
}

nb::str hide(nb::handle text, nb::handle extra) { return mask(text, held_and(extra)); }

// Goes through a Python str, so the GIL must be held.
std::string hide(const std::string& text) { return py::str(hide(py::to_str(text))); }

namespace {

// An error of `error`'s type made from `text` alone, or an invalid object when the type cannot be made so (its
// constructor needs more, or writes the message differently).
nb::object same_type(nb::handle error, nb::handle text) {
    nb::object type = nb::borrow(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())));
    try {
        // The str check rejects types whose str() changes the message; KeyError("x"), for
        // instance, prints as 'x' with quotes.
        nb::object copy = type(text);
        if (nb::str(copy).equal(text)) return copy;
    } catch (nb::python_error& failure) {
        // Errors that are not ordinary propagate from the constructor; per secrets.hpp, these
        // include KeyboardInterrupt and SystemExit.
        if (!binding::is_ordinary(failure)) throw;
    }
    return nb::object();
}

}  // namespace

void rethrow_masked(nb::python_error& error, nb::handle extra) {
    nb::object value = nb::borrow(error.value());
    nb::list texts = chain_texts(value);
    nb::list secrets = held_and(extra);
    bool holds_secret = false;
    nb::str masked;
    // Every text in the chain is masked to detect a secret, but only the outermost error's masked
    // text (index 0) becomes the new message.
    for (size_t index = 0; index < texts.size(); ++index) {
        nb::str hidden = mask(texts[index], secrets);
        if (!hidden.equal(texts[index])) holds_secret = true;
        if (index == 0) masked = hidden;
    }
    // A bare throw re-raises the original nb::python_error with its type, traceback and chain
    // intact.
    if (!holds_secret) throw;

    nb::object replacement = same_type(value, masked);
    if (!replacement.is_valid()) replacement = nb::borrow(PyExc_RuntimeError)(masked);
    // Suppressing the context keeps a report from printing an error attached as context, whose
    // text could still hold the secret.
    nb::setattr(replacement, "__suppress_context__", nb::bool_(true));
    py::raise(replacement);
}

nb::object detached(nb::handle error, nb::handle text) {
    nb::object result = same_type(error, text);
    if (!result.is_valid()) {
        // When the type cannot be rebuilt, the error itself is kept if nothing was masked in its
        // text; otherwise a RuntimeError carries the masked text.
        result = nb::str(error).equal(text) ? nb::borrow(error) : nb::borrow(PyExc_RuntimeError)(text);
    }
    // These are cleared on the result, which may be the original error itself, because frames and
    // chained errors can keep the secret reachable.
    result.attr("__traceback__") = nb::none();
    result.attr("__cause__") = nb::none();
    result.attr("__context__") = nb::none();
    result.attr("__suppress_context__") = nb::bool_(true);
    for (const char* name : {"request", "response"})
        if (nb::hasattr(result, name)) nb::setattr(result, name, nb::none());
    return result;
}

void rethrow_detached(nb::python_error& error, nb::handle extra) {
    // An error that is not ordinary is rethrown as it is, neither masked nor detached.
    if (!binding::is_ordinary(error)) throw;
    nb::object value = nb::borrow(error.value());
    py::raise(detached(value, mask(nb::str(value), held_and(extra))));
}

}  // namespace orvanta::secrets

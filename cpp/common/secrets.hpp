// Keeping secrets (API keys, access tokens) out of every text the system shows, logs or writes: each form in
// which a secret can appear in a text is replaced by "***".
#pragma once
#include <nanobind/nanobind.h>

#include <string>

namespace orvanta::secrets {

namespace nb = nanobind;

// The secrets this process holds, as str values: GEMINI_API_KEY, GOOGLE_API_KEY and GITHUB_PAT as set in the
// environment, and the framework configuration's gemini_api_key (the value itself, or for "$NAME" that
// variable's value as set). A configuration that fails to load adds nothing.
nb::list held();

// The texts in which `secret` can appear: as set and stripped of surrounding blanks, each also with Python's
// repr escapes, JSON escapes (ASCII and not) and URL encoding. Empty forms are left out, and a secret of blanks
// only has none.
nb::list forms(nb::handle secret);

// `text` (a str) with every form of each secret in `secrets` (str values; None and empty ones are skipped)
// replaced by "***", longer forms first.
nb::str mask(nb::handle text, nb::handle secrets);

// `text` masked against held() and the `extra` secrets (a list of str, or None).
nb::str hide(nb::handle text, nb::handle extra = nb::none());
std::string hide(const std::string& text);

// Raises `error` again unchanged when neither its text nor the text of an error it was raised from holds a
// secret of held() or `extra`. Otherwise raises an error of the same type (RuntimeError when that type cannot
// be made from one message) whose text is masked, with no cause or context that would still carry them.
[[noreturn]] void rethrow_masked(nb::python_error& error, nb::handle extra);

// Runs `body` and passes any Python error it raises through rethrow_masked.
template <typename Body>
decltype(auto) masking(nb::handle extra, Body&& body) {
    try {
        return body();
    } catch (nb::python_error& error) {
        rethrow_masked(error, extra);
    }
}

// An error to raise in place of `error` that keeps nothing able to show a secret: a new error of the same type
// made from `text` where the type can be made from one message (else `error` itself, or a RuntimeError when
// `text` differs from its text), with no traceback, cause or context, and without the request and response a
// requests error carries. For errors raised inside a library whose frames and objects hold a secret (a header
// with a key, a URL with a password); `text` is the error's text with the secret masked.
nb::object detached(nb::handle error, nb::handle text);

// Raises detached(error, its text masked against held() and `extra`) for an ordinary error; KeyboardInterrupt
// and SystemExit pass unchanged.
[[noreturn]] void rethrow_detached(nb::python_error& error, nb::handle extra);

// Runs `body` and passes any Python error it raises through rethrow_detached.
template <typename Body>
decltype(auto) detaching(nb::handle extra, Body&& body) {
    try {
        return body();
    } catch (nb::python_error& error) {
        rethrow_detached(error, extra);
    }
}

}  // namespace orvanta::secrets

// The generation template: mobile.md of the template repository, fetched afresh for every generation
// through the code host's contents interface, else as a raw file, then trimmed and checked.
#include <nanobind/stl/string.h>

#include <string>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/http_exchange.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "smith.hpp"

using namespace nanobind::literals;

namespace orvanta::smith {

namespace {

using binding::truthy;

// The cache-busting query value: the current time in whole seconds.
nb::str now_seconds() { return nb::str(nb::int_(nb::float_(clock::time()))); }

nb::dict no_cache_headers() {
    nb::dict headers;
    headers["Cache-Control"] = "no-cache";
    headers["Pragma"] = "no-cache";
    return headers;
}

// One GET, the answer read whole within the timeout. Its errors come from inside requests, whose frames and
// objects hold the token: each leaves detached, its text masked.
nb::object get(const std::string& url, nb::handle headers, nb::handle params, nb::handle token) {
    return secrets::detaching(nb::make_tuple(token), [&] {
        nb::dict options;
        options["headers"] = headers;
        options["params"] = params;
        return http::request(nb::str("GET"), py::to_str(url), this_module.attr("_TEMPLATE_TIMEOUT"), options);
    });
}

bool status_ok(nb::handle response) { return response.attr("status_code").equal(nb::int_(200)); }

}  // namespace

nb::object fetch_github_contents_template(nb::handle owner, nb::handle repo, nb::handle branch,
                                          nb::handle template_name, nb::handle pat) {
    std::string url = py::str(this_module.attr("GITHUB_API_BASE")) + "/repos/" + py::str(owner) + "/" +
                      py::str(repo) + "/contents/" + py::str(template_name);
    nb::dict headers;
    headers["Authorization"] = nb::str("Bearer ") + nb::str(pat);
    headers["Accept"] = "application/vnd.github+json";
    headers.update(no_cache_headers());
    headers["X-GitHub-Api-Version"] = "2022-11-28";
    nb::dict params;
    params["ref"] = branch;
    params["_"] = now_seconds();

    nb::object response = get(url, headers, params, pat);
    if (!status_ok(response)) return nb::none();
    nb::object data = response.attr("json")();
    if (!nb::isinstance<nb::dict>(data)) {
        py::raise(PyExc_TypeError, "the contents answer is not a JSON object");
    }
    nb::object content = data.attr("get")("content", "");
    if (py::str(data.attr("get")("encoding", "")) != "base64" || !truthy(content)) return nb::none();
    // b64decode skips characters outside the alphabet, such as the line breaks the service inserts.
    return py::import("base64").attr("b64decode")(content).attr("decode")("utf-8");
}

nb::object fetch_github_raw_template(nb::handle owner, nb::handle repo, nb::handle branch,
                                     nb::handle template_name, nb::handle pat) {
    std::string url = py::str(this_module.attr("GITHUB_RAW_BASE")) + "/" + py::str(owner) + "/" + py::str(repo) +
                      "/" + py::str(branch) + "/" + py::str(template_name);
    nb::dict headers;
    headers["Authorization"] = nb::str("token ") + nb::str(pat);
    headers.update(no_cache_headers());
    nb::dict params;
    params["_"] = now_seconds();

    nb::object response = get(url, headers, params, pat);
    nb::object text = response.attr("text");
    if (!status_ok(response) || !truthy(strip(text))) return nb::none();
    return text;
}

nb::object fetch_mobile_template_from_github(nb::handle project_root) {
    // The settings are loaded as for a model request (a broken configuration fails here too); they hold no
    // template location, so the defaults below and GITHUB_PAT are what is used.
    nb::object settings_file = py::import("pathlib").attr("Path")(project_root).attr("joinpath")("brivell_config.py");
    py::import("orvanta.ai.model_gate").attr("load_config")(nb::str(settings_file));

    nb::object pat = py::import("os").attr("environ").attr("get")("GITHUB_PAT", "");
    if (!truthy(pat)) return nb::none();
    nb::module_ module = py::import("orvanta.ai.model_smith");
    nb::object location = nb::make_tuple(module.attr("DEFAULT_GITHUB_OWNER"), module.attr("DEFAULT_GITHUB_REPO"),
                                         module.attr("DEFAULT_GITHUB_BRANCH"),
                                         module.attr("DEFAULT_GITHUB_TEMPLATE"), pat);
    for (const char* fetch : {"fetch_github_contents_template", "fetch_github_raw_template"}) {
        nb::object text = module.attr(fetch)(*location);
        if (truthy(text)) return text;
    }
    return nb::none();
}

void validate_mobile_template(nb::handle template_text) {
    std::string text = py::str(template_text);
    if (text.starts_with("```") || text.ends_with("```")) {
        py::raise(PyExc_RuntimeError, "GitHub mobile.md must not include markdown code fences such as ```md or closing ```.");
    }
    std::string heading = py::str(this_module.attr("EXPECTED_TEMPLATE_HEADING"));
    if (!text.starts_with(heading)) py::raise(PyExc_RuntimeError, "GitHub mobile.md must start with: " + heading);
}

nb::object load_mobile_template(nb::handle project_root) {
    nb::module_ module = py::import("orvanta.ai.model_smith");
    nb::object text = module.attr("fetch_mobile_template_from_github")(project_root);
    if (!truthy(text)) py::raise(PyExc_RuntimeError, "Failed to fetch mobile.md from GitHub.");
    nb::object trimmed = strip(text);
    module.attr("validate_mobile_template")(trimmed);
    return trimmed;
}

}  // namespace orvanta::smith

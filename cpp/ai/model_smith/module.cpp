// orvanta.ai.model_smith: turns a recorded test script into Screen Object Model files and a pytest test
// case through one request to the generative model, with a deterministic local draft when the model cannot
// be used.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "smith.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace orvanta::smith {


// Reads the GeneratedFile attribute from this_module on every call instead of caching the type, so
// it returns whatever that attribute holds at call time.
nb::object generated_file_type() { return this_module.attr("GeneratedFile"); }

// pathlib.Path accepts a str, an os.PathLike or an existing Path, so callers may pass any of
// these.
nb::object as_path(nb::handle path) { return py::import("pathlib").attr("Path")(path); }

nb::object project_folder(nb::handle project_root) {
    // None means the working directory at the moment of the call, so the same None can name
    // different projects if the process changes directory between calls.
    if (project_root.is_none()) return py::import("pathlib").attr("Path").attr("cwd")();
    return as_path(project_root);
}

// Calls the object's own strip method, so the argument must be a str or something with strip;
// Python's full whitespace set is removed from both ends.
nb::object strip(nb::handle text) { return text.attr("strip")(); }

// Only a real str of length one or more passes; nothing is stripped first, so " " passes while
// None, bytes and "" do not.
bool is_nonempty_text(nb::handle value) { return nb::isinstance<nb::str>(value) && nb::len(value) > 0; }

bool is_valid_unicode(nb::handle text) {
    try {
        text.attr("encode")("utf-8");
        return true;
    } catch (nb::python_error& error) {
        // Any other Python error, such as an AttributeError for an object without encode,
        // propagates rather than being reported as invalid text.
        if (!error.matches(PyExc_UnicodeEncodeError)) throw;
        return false;
    }
}

}  // namespace orvanta::smith

// Constants are stored as module attributes, and other files read them through this_module when
// called (GENERATED_FOLDERS in path checks, MAX_CONTEXT_FILES and REVIEW_DIR in prompt building),
// so reassigning one at runtime changes later calls.
NB_MODULE(model_smith, m) {
    using namespace orvanta::smith;
    m.doc() = "Screen Object Model generation from recorded scripts: prompt, model answer, local draft.";

    nb::object path = py::import("pathlib").attr("Path");
    // Relative on purpose: code elsewhere joins it onto the project root, and check_review_root
    // accepts only that joined path once both are resolved.
    m.attr("REVIEW_DIR") = path(".orvanta").attr("joinpath")("ai_review");
    // Subfolder of the review folder that receives prompt.txt, raw_response.txt and manifest.json
    // of a generation.
    m.attr("INTERNAL_DIR_NAME") = ".internal";
    // Subfolder under the review folder for the copies of the written files;
    // prepare_safe_review_folder deletes and rebuilds it on each call.
    m.attr("SAFE_REVIEW_DIR_NAME") = "review_files";
    // The project folders that generated files belong in: screen objects, page objects and tests.
    m.attr("GENERATED_FOLDERS") = nb::make_tuple("screens", "pages", "tests");
    // Default owner, repository, branch and file name of the template, matching the owner, repo,
    // branch and template_name parameters of the fetch functions bound below.
    m.attr("DEFAULT_GITHUB_OWNER") = "tarnwell-labs";
    m.attr("DEFAULT_GITHUB_REPO") = "readme";
    m.attr("DEFAULT_GITHUB_BRANCH") = "main";
    m.attr("DEFAULT_GITHUB_TEMPLATE") = "mobile.md";
    m.attr("EXPECTED_TEMPLATE_HEADING") = "# Orvanta AI Code Generation Template";
    // collect_contents reads at most this many files in sorted order, and unreadable ones still
    // use up a slot; the inventory is not limited by it.
    m.attr("MAX_CONTEXT_FILES") = 20;
    // Limit in Python characters per file, after which a truncation marker line is added; a
    // 9000-character file keeps its first 6000 characters.
    m.attr("MAX_CONTEXT_CHARS_PER_FILE") = 6000;
    // Base addresses of the code host's REST interface and of its raw-file downloads, read at call time.
    m.attr("GITHUB_API_BASE") = "https://api.github.com";
    m.attr("GITHUB_RAW_BASE") = "https://raw.githubusercontent.com";
    // Seconds for each template download as a whole (connecting, the answer and any redirect); read at call time.
    m.attr("_TEMPLATE_TIMEOUT") = 15;

    // One normalised generated file: its cleaned project-relative path and its text.
    m.attr("GeneratedFile") = py::import("collections")
                                  .attr("namedtuple")("GeneratedFile", nb::make_tuple("path", "content"),
                                                      "module"_a = "orvanta.ai.model_smith");

    // The nb::sig strings only shape the signature Python shows; the names and defaults given with
    // _p are the ones calls actually bind to, so the two must be kept in step.
    m.def("generate_review_artifacts", &generate_review_artifacts, "recorded_code"_p, "project_root"_p = nb::none(),
          "app_package"_p = nb::none(), "user_feedback"_p = nb::none(),
          nb::sig("def generate_review_artifacts(recorded_code: str, "
                  "project_root: str | os.PathLike[str] | None = None, "
                  "app_package: str | None = None, user_feedback: str | None = None) -> dict[str, typing.Any]"),
          "Generates screen objects and a test case into the review folder and returns the manifest.");
    // ValueError unless review_root resolves to <project_root>/.orvanta/ai_review; afterwards the
    // folder, its screenshots/ and its .internal/ all exist.
    m.def("reset_review_dir", &reset_review_dir, "project_root"_p, "review_root"_p,
          nb::sig("def reset_review_dir(project_root: str | os.PathLike[str], "
                  "review_root: str | os.PathLike[str]) -> None"),
          "Empties the review folder except its screenshots.");
    // Each path passes through safe_relative_path, so "../x.py" is written as root/x.py; the
    // generated-folder check of generated_path is not applied here.
    m.def("write_files", &write_files, "root"_p, "files"_p,
          nb::sig("def write_files(root: str | os.PathLike[str], files: list[GeneratedFile]) -> list[dict[str, str]]"),
          "Writes the files below root and returns their records.");
    // Each record's path is cleaned again and read from review_root/path, so the records must name
    // files that were already written below review_root.
    m.def("prepare_safe_review_folder", &prepare_safe_review_folder, "review_root"_p, "written_files"_p,
          nb::sig("def prepare_safe_review_folder(review_root: str | os.PathLike[str], "
                  "written_files: list[dict[str, str]]) -> pathlib.Path"),
          "Copies exactly the written files into review_files/ and returns that folder.");
    m.def("merge_review_artifacts", &merge_review_artifacts, "project_root"_p = nb::none(),
          nb::sig("def merge_review_artifacts(project_root: str | os.PathLike[str] | None = None) -> list[str]"),
          "Copies the reviewed files of the latest generation into the project.");

    // generate_review_artifacts looks this function up as a module attribute, so replacing the
    // attribute changes the template that generation uses.
    m.def("load_mobile_template", &load_mobile_template, "project_root"_p,
          nb::sig("def load_mobile_template(project_root: str | os.PathLike[str]) -> str"),
          "The generation template, downloaded, trimmed and checked.");
    m.def("validate_mobile_template", &validate_mobile_template, "template"_p,
          nb::sig("def validate_mobile_template(template: str) -> None"),
          "Raises RuntimeError when the template is fenced or lacks the expected heading.");
    m.def("fetch_mobile_template_from_github", &fetch_mobile_template_from_github, "project_root"_p,
          nb::sig("def fetch_mobile_template_from_github(project_root: str | os.PathLike[str]) -> str | None"),
          "The template text from the contents interface, else the raw download, else None.");
    m.def("fetch_github_contents_template", &fetch_github_contents_template, "owner"_p, "repo"_p, "branch"_p,
          "template_name"_p, "pat"_p,
          nb::sig("def fetch_github_contents_template(owner: str, repo: str, branch: str, template_name: str, "
                  "pat: str) -> str | None"),
          "The file's text through the contents interface, or None.");
    m.def("fetch_github_raw_template", &fetch_github_raw_template, "owner"_p, "repo"_p, "branch"_p,
          "template_name"_p, "pat"_p,
          nb::sig("def fetch_github_raw_template(owner: str, repo: str, branch: str, template_name: str, "
                  "pat: str) -> str | None"),
          "The file's text as a raw download, or None.");

    // build_prompt calls the C++ function directly, so replacing this Python attribute does not
    // change the prompts built.
    m.def("build_production_rules", &build_production_rules,
          nb::sig("def build_production_rules() -> str"),
          "The built-in generation rules placed in every prompt.");

    // An app_package or user_feedback that is None or "" is replaced in the prompt by fixed
    // placeholder text.
    m.def("build_prompt", &build_prompt, "template"_p, "recorded_code"_p, "app_package"_p,
          "project_root"_p = nb::none(), "user_feedback"_p = nb::none(),
          nb::sig("def build_prompt(template: str, recorded_code: str, app_package: str | None, "
                  "project_root: str | os.PathLike[str] | None = None, user_feedback: str | None = None) -> str"),
          "The whole generation prompt for a recorded script.");
    m.def("collect_existing_project_context", &collect_existing_project_context, "project_root"_p,
          nb::sig("def collect_existing_project_context(project_root: str | os.PathLike[str]) -> str"),
          "The texts of the project's screen, page and test files for the prompt.");
    m.def("collect_existing_project_inventory", &collect_existing_project_inventory, "project_root"_p,
          nb::sig("def collect_existing_project_inventory(project_root: str | os.PathLike[str]) -> str"),
          "One line per project file with its classes and tests.");
    m.def("collect_previous_review_context", &collect_previous_review_context, "project_root"_p,
          nb::sig("def collect_previous_review_context(project_root: str | os.PathLike[str]) -> str"),
          "The texts of the previous generated draft for the prompt.");
    m.def("collect_screenshot_evidence", &collect_screenshot_evidence, "project_root"_p,
          nb::sig("def collect_screenshot_evidence(project_root: str | os.PathLike[str]) -> str"),
          "The list of the latest evidence screenshots for the prompt.");
    // Only a plain "=" assignment counts; an annotated SCREEN_IDENTIFIER: str = "x" is an
    // ast.AnnAssign node and is not found.
    m.def("extract_screen_identifier", &extract_screen_identifier, "class_node"_p,
          nb::sig("def extract_screen_identifier(class_node: ast.ClassDef) -> str | None"),
          "The first text assigned to SCREEN_IDENTIFIER in a class body, or None.");

    // generate_review_artifacts also reaches this through the module attribute; an error it raises
    // that is_ordinary accepts leads to the local draft.
    m.def("call_gemini_raw", &call_gemini_raw, "prompt"_p, nb::sig("def call_gemini_raw(prompt: str) -> str"),
          "Sends the prompt through a new ModelGate and returns the answer text.");
    m.def("call_gemini", &call_gemini, "prompt"_p, nb::sig("def call_gemini(prompt: str) -> typing.Any"),
          "Sends the prompt and parses the answer.");
    // Called directly during generation; when it raises an error that is_ordinary accepts, the
    // local draft is used instead.
    m.def("parse_generation", &parse_generation, "text"_p,
          nb::sig("def parse_generation(text: str) -> typing.Any"),
          "The JSON value of a model answer, fenced or surrounded by prose.");
    m.def("normalize_generated_files", &normalize_generated_files, "generated"_p,
          nb::sig("def normalize_generated_files(generated: dict[str, typing.Any]) -> list[GeneratedFile]"),
          "The answer's files with clean paths and non-blank contents.");
    // Applied after normalisation to whichever file list generation ends with, the model's or the
    // local draft.
    m.def("ensure_testcase_files", &ensure_testcase_files, "files"_p, "recorded_code"_p, "app_package"_p,
          nb::sig("def ensure_testcase_files(files: list[GeneratedFile], recorded_code: str, "
                  "app_package: str | None) -> list[GeneratedFile]"),
          "Adds the local screen and test files when no test case is among the files.");
    // Used when the model call or parse fails, when the answer has the wrong shape, or when it
    // yields no usable files.
    m.def("fallback_generation", &fallback_generation, "recorded_code"_p, "app_package"_p,
          nb::sig("def fallback_generation(recorded_code: str, app_package: str | None) -> dict[str, typing.Any]"),
          "The local draft: a screen class and a test that replay the recorded steps.");
    m.def("extract_launch_package", &extract_launch_package, "code"_p,
          nb::sig("def extract_launch_package(code: str) -> str | None"),
          "The package of the first launch_app call with one quoted argument, or None.");
    m.def("extract_body_steps", &extract_body_steps, "code"_p,
          nb::sig("def extract_body_steps(code: str) -> list[str]"),
          "The recorded steps (calls on mobile or self) of a script, stripped.");
    // Example: " \\tests\\..\\a.py" becomes "/tests/../a.py", loses its leading "/" and its ".."
    // segment, and gives "tests/a.py"; ".." is dropped, not resolved against its parent.
    m.def("safe_relative_path", &safe_relative_path, "path"_p,
          nb::sig("def safe_relative_path(path: str) -> str"),
          "A model-chosen path cleaned to a relative path of a Python file that stays inside its folder.");
}

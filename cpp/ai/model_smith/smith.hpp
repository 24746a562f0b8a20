// orvanta.ai.model_smith: Screen Object Model generation from a recorded script. The functions of one area
// live in one file each; this header ties them to module.cpp.
#pragma once
#include <nanobind/nanobind.h>

#include <string>

#include "common/pytext.hpp"

namespace orvanta::smith {

namespace nb = nanobind;

// Module constants that the functions read back from the module, so a test may point them elsewhere.
inline constexpr py::Module this_module{"orvanta.ai.model_smith"};

// The record type of one normalised generated file (fields `path`, `content`), made at module init.
nb::object generated_file_type();

// pathlib.Path(path); and the project folder: the working folder for None, else Path(project_root).
nb::object as_path(nb::handle path);
nb::object project_folder(nb::handle project_root);

// Python's str.strip() of a text.
nb::object strip(nb::handle text);

// True when `value` is a str with at least one character.
bool is_nonempty_text(nb::handle value);

// True when the str `text` can be written as UTF-8 (it holds no lone surrogate).
bool is_valid_unicode(nb::handle text);

// rules.cpp
nb::str build_production_rules();

// paths.cpp
nb::str safe_relative_path(nb::handle path);
// safe_relative_path with the secrets held given (secrets::held()): a path that holds one is refused.
nb::str clean_relative_path(nb::handle path, nb::handle held);
// Whether a cleaned path lies in one of the GENERATED_FOLDERS (screens, pages, tests).
bool in_generated_folder(nb::handle cleaned);
// "screens/, pages/ or tests/"
std::string generated_folders_text();
// clean_relative_path, and refused like an unsafe path outside the GENERATED_FOLDERS.
nb::str generated_path(nb::handle path, nb::handle held);

// prompt.cpp
nb::object collect_existing_project_inventory(nb::handle project_root);
nb::object collect_existing_project_context(nb::handle project_root);
nb::object collect_previous_review_context(nb::handle project_root);
nb::object collect_screenshot_evidence(nb::handle project_root);
nb::object extract_screen_identifier(nb::handle class_node);
nb::object build_prompt(nb::handle template_text, nb::handle recorded_code, nb::handle app_package,
                        nb::handle project_root, nb::handle user_feedback);

// answer.cpp
nb::object call_gemini_raw(nb::handle prompt);
nb::object call_gemini(nb::handle prompt);
nb::object parse_generation(nb::handle text);
nb::list normalize_generated_files(nb::handle generated);
// Why a parsed answer cannot be used as a generation result (not an object, "files" not a list), or "".
std::string shape_problem(nb::handle generated);
// normalize_generated_files with the secrets held given; each answer file left out (not an object, a path or
// content that is not text, a path outside the GENERATED_FOLDERS) adds a notice, also logged as a warning.
nb::list normalize_files(nb::handle generated, nb::list& notices, nb::handle held);
void add_notice(nb::list& notices, const std::string& text);
nb::object ensure_testcase_files(nb::handle files, nb::handle recorded_code, nb::handle app_package);

// fallback.cpp
nb::dict fallback_generation(nb::handle recorded_code, nb::handle app_package);
nb::object extract_launch_package(nb::handle code);
nb::list extract_body_steps(nb::handle code);

// template.cpp
nb::object load_mobile_template(nb::handle project_root);
void validate_mobile_template(nb::handle template_text);
nb::object fetch_mobile_template_from_github(nb::handle project_root);
nb::object fetch_github_contents_template(nb::handle owner, nb::handle repo, nb::handle branch,
                                          nb::handle template_name, nb::handle pat);
nb::object fetch_github_raw_template(nb::handle owner, nb::handle repo, nb::handle branch,
                                     nb::handle template_name, nb::handle pat);

// review.cpp
nb::dict generate_review_artifacts(nb::handle recorded_code, nb::handle project_root, nb::handle app_package,
                                   nb::handle user_feedback);
void reset_review_dir(nb::handle project_root, nb::handle review_root);
nb::list write_files(nb::handle root, nb::handle files);
nb::object prepare_safe_review_folder(nb::handle review_root, nb::handle written_files);
// Raises ValueError "Refusing to <action> unexpected AI review path: ..." unless the review root, links
// followed, is <project>/.orvanta/ai_review inside the project.
void check_review_root(nb::handle project_root, nb::handle review_root, const char* action);

// merge.cpp
nb::list merge_review_artifacts(nb::handle project_root);

}  // namespace orvanta::smith

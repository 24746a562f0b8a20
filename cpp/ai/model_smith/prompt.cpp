// The generation prompt: the user's project (inventory of screen, page and test classes, the files
// themselves), the previous draft, the evidence screenshots, the built-in rules, the app package, the
// feedback, the recorded script and the template, in fixed Markdown sections. Everything here only reads.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/text_decode.hpp"
#include "smith.hpp"

namespace orvanta::smith {

namespace {

using binding::is_ordinary;
using binding::truthy;

// Only the last 30 PNGs in name order are listed; with 45 files, indexes 15 to 44 are shown.
constexpr long kEvidenceLimit = 30;

nb::object join_path(nb::handle base, nb::handle name) { return base.attr("joinpath")(name); }

// Every regular *.py file below base/<folder> for each folder, sorted by path component by component.
nb::list candidate_files(nb::handle base, std::initializer_list<const char*> folders) {
    nb::list found;
    for (const char* name : folders) {
        nb::object folder = join_path(base, nb::str(name));
        // A missing folder is skipped without a message; the caller reports the empty result.
        if (!truthy(folder.attr("exists")())) continue;
        // rglob is recursive; is_file follows links, so a link to a file is included, while a
        // folder named x.py is not.
        for (nb::handle entry : folder.attr("rglob")("*.py")) {
            if (truthy(entry.attr("is_file")())) found.append(entry);
        }
    }
    // The sort runs across all folders together, so pages/ entries come before screens/ ones
    // whatever order the folders were listed in.
    found.sort();
    return found;
}

nb::object relative_posix(nb::handle path, nb::handle base) {
    // relative_to is lexical and raises ValueError for a path not under base; the candidates here
    // always come from base.
    return path.attr("relative_to")(base).attr("as_posix")();
}

// The file as UTF-8 text, undecodable bytes dropped, CR LF and lone CR read as LF.
nb::object read_lossy(nb::handle path) {
    // The whole file is read into memory; the character cut is applied only after decoding.
    nb::bytes data = nb::borrow<nb::bytes>(path.attr("read_bytes")());
    return py::to_str(text::decode_output(std::string_view(data.c_str(), data.size())));
}

std::string fenced_entry(nb::handle relative, nb::handle text) {
    // Example: "### screens/login.py", then a python fence around the text.
    return "### " + py::str(relative) + "\n```python\n" + py::str(text) + "\n```";
}

// Folders to scan, the marker appended after a cut, the text returned when no file exists, and the
// text returned when none could be read.
struct ContentsCollector {
    std::initializer_list<const char*> folders;
    const char* marker;
    const char* no_candidates;
    const char* none_readable;
};

// The contents of the first MAX_CONTEXT_FILES candidates below `base`, each cut at
// MAX_CONTEXT_CHARS_PER_FILE characters; unreadable files are skipped but keep their place in the count.
nb::object collect_contents(nb::handle base, const ContentsCollector& collector) {
    nb::list candidates = candidate_files(base, collector.folders);
    if (candidates.size() == 0) return nb::str(collector.no_candidates);
    const std::size_t max_files = nb::cast<std::size_t>(this_module.attr("MAX_CONTEXT_FILES"));
    nb::object max_chars = this_module.attr("MAX_CONTEXT_CHARS_PER_FILE");

    std::string entries;
    // Example: if one of the first 20 candidates cannot be read, 19 entries result and the 21st
    // file is never read.
    for (std::size_t index = 0; index < candidates.size() && index < max_files; ++index) {
        nb::object path = candidates[index];
        nb::object relative = relative_posix(path, base);
        nb::object text;
        try {
            text = read_lossy(path);
        } catch (nb::python_error& error) {
            // Only errors that is_ordinary accepts skip the file; any other error aborts the whole
            // prompt.
            if (!is_ordinary(error)) throw;
            continue;
        }
        // Example: a 6500-character file keeps characters 0 to 5999, followed by the marker on its
        // own line.
        if (nb::len(text) > nb::cast<std::size_t>(max_chars)) {
            text = text.attr("__getitem__")(nb::slice(nb::none(), max_chars, nb::none())) +
                   py::to_str(std::string("\n") + collector.marker + "\n");
        }
        if (!entries.empty()) entries += "\n\n";
        // Stripping also removes the newline after the marker, and a file of only whitespace still
        // yields an empty fenced entry.
        entries += fenced_entry(relative, strip(text));
    }
    // Reached only when every file that was tried failed to read.
    if (entries.empty()) return nb::str(collector.none_readable);
    return py::to_str(entries);
}

// The last name of a base-class expression: `PanelForm` for both PanelForm and module.PanelForm; empty
// for a subscripted or called base.
std::string base_name(nb::handle ast, nb::handle base) {
    // Other base forms, such as Generic[T] (a Subscript) or a call, give "".
    if (nb::isinstance(base, ast.attr("Name"))) return py::str(base.attr("id"));
    if (nb::isinstance(base, ast.attr("Attribute"))) return py::str(base.attr("attr"));
    return "";
}

std::string class_entry(nb::handle ast, nb::handle node) {
    std::string entry = "class " + py::str(node.attr("name"));
    nb::object bases = node.attr("bases");
    if (nb::len(bases) > 0) {
        std::string names;
        for (nb::handle base : bases) {
            std::string name = base_name(ast, base);
            // Skipped bases leave no name, so class X(Generic[T]) is listed as "class X()".
            if (name.empty()) continue;
            if (!names.empty()) names += ", ";
            names += name;
        }
        entry += "(" + names + ")";
    }
    nb::object identifier = extract_screen_identifier(node);
    // repr adds the quotes, giving " SCREEN_IDENTIFIER='login'".
    if (is_nonempty_text(identifier)) entry += " SCREEN_IDENTIFIER=" + py::repr(identifier);
    nb::list methods;
    // Only methods defined directly in the class body are listed; those of nested classes are not.
    for (nb::handle statement : node.attr("body")) {
        if (nb::isinstance(statement, ast.attr("FunctionDef")) ||
            nb::isinstance(statement, ast.attr("AsyncFunctionDef"))) {
            methods.append(statement.attr("name"));
        }
    }
    if (methods.size() > 0) entry += " methods=" + py::repr(methods);
    return entry;
}

// "class ...; test ..." for the top-level classes and test functions of one parsed module.
std::string module_entries(nb::handle ast, nb::handle tree) {
    std::string entries;
    // Only top-level statements count: a test method inside a class shows up only in that class's
    // methods list, and a top-level async def test_x is not listed.
    for (nb::handle statement : tree.attr("body")) {
        std::string entry;
        if (nb::isinstance(statement, ast.attr("ClassDef"))) {
            entry = class_entry(ast, statement);
        } else if (nb::isinstance(statement, ast.attr("FunctionDef"))) {
            std::string name = py::str(statement.attr("name"));
            if (name.starts_with("test_")) entry = "test " + name + "()";
        }
        if (entry.empty()) continue;
        if (!entries.empty()) entries += "; ";
        entries += entry;
    }
    return entries;
}

}  // namespace

nb::object extract_screen_identifier(nb::handle class_node) {
    nb::module_ ast = py::import("ast");
    for (nb::handle statement : class_node.attr("body")) {
        // Body order decides: the first SCREEN_IDENTIFIER holding a str constant wins, and one
        // holding None or an f-string is passed over for a later one.
        if (!nb::isinstance(statement, ast.attr("Assign"))) continue;
        for (nb::handle target : statement.attr("targets")) {
            // Tuple targets such as "A, B = ..." are not Name nodes and are skipped; a chained
            // "SCREEN_IDENTIFIER = OTHER = 'x'" matches, because targets holds both names.
            if (!nb::isinstance(target, ast.attr("Name")) || py::str(target.attr("id")) != "SCREEN_IDENTIFIER") {
                continue;
            }
            nb::object value = statement.attr("value");
            // A bytes constant is an ast.Constant too, but only a str value is accepted.
            if (nb::isinstance(value, ast.attr("Constant")) && nb::isinstance<nb::str>(value.attr("value"))) {
                return value.attr("value");
            }
        }
    }
    return nb::none();
}

nb::object collect_existing_project_inventory(nb::handle project_root_arg) {
    nb::object project_root = as_path(project_root_arg);
    // Every candidate file is parsed; MAX_CONTEXT_FILES does not limit the inventory.
    nb::list candidates = candidate_files(project_root, {"screens", "pages", "tests"});
    if (candidates.size() == 0) return nb::str("No existing SOM/POM inventory found.");
    nb::module_ ast = py::import("ast");

    std::string lines;
    for (nb::handle path : candidates) {
        nb::object relative = relative_posix(path, project_root);
        nb::object tree;
        try {
            // A file that cannot be read or parsed (for example a SyntaxError) is left out when
            // is_ordinary accepts the error.
            tree = ast.attr("parse")(read_lossy(path));
        } catch (nb::python_error& error) {
            if (!is_ordinary(error)) throw;
            continue;
        }
        std::string entries = module_entries(ast, tree);
        // Files without classes or test functions add no line. Example line: "- screens/login.py:
        // class LoginScreen(BaseScreen) methods=['tap_submit']".
        if (entries.empty()) continue;
        if (!lines.empty()) lines += "\n";
        lines += "- " + py::str(relative) + ": " + entries;
    }
    // This message differs from the one at 415, so the prompt tells "no files" apart from "files
    // without classes or tests".
    if (lines.empty()) return nb::str("No Python classes or tests were discovered in existing SOM/POM files.");
    return py::to_str(lines);
}

nb::object collect_existing_project_context(nb::handle project_root) {
    // Uses as_path, not project_folder, so None is not accepted here: Path(None) raises TypeError.
    return collect_contents(as_path(project_root),
                            {{"screens", "pages", "tests"},
                             "# ... truncated for prompt context ...",
                             "No existing root screens/ or tests/ Python files were found. Create the needed files.",
                             "No readable existing screen/test files were found."});
}

nb::object collect_previous_review_context(nb::handle project_root) {
    nb::object review_root = join_path(as_path(project_root), this_module.attr("REVIEW_DIR"));
    // A missing review folder gets its own message, and the draft's pages/ folder is never read.
    if (!truthy(review_root.attr("exists")())) return nb::str("No previous generated review draft exists.");
    return collect_contents(review_root,
                            {{"screens", "tests"},
                             "# ... truncated previous generated draft ...",
                             "No previous generated screen/test files exist.",
                             "No readable previous generated review files were found."});
}

nb::object collect_screenshot_evidence(nb::handle project_root_arg) {
    nb::object project_root = as_path(project_root_arg);
    const char* none = "No screenshot evidence was captured for this generation.";
    nb::object folder = join_path(join_path(project_root, this_module.attr("REVIEW_DIR")), nb::str("screenshots"));
    if (!truthy(folder.attr("exists")())) return nb::str(none);
    // Not recursive: only PNG files directly inside screenshots/ are listed.
    nb::list shots = nb::borrow<nb::list>(py::import("builtins").attr("list")(folder.attr("glob")("*.png")));
    shots.sort();
    if (shots.size() == 0) return nb::str(none);

    std::string lines;
    long first = std::max(0L, static_cast<long>(shots.size()) - kEvidenceLimit);
    for (long index = first; index < static_cast<long>(shots.size()); ++index) {
        nb::object shot = shots[index];
        std::string shown;
        try {
            shown = py::str(relative_posix(shot, project_root));
        } catch (nb::python_error& error) {
            // Only a ValueError from relative_to, raised when the shot is not lexically under
            // project_root, falls back to the full path.
            if (!error.matches(PyExc_ValueError)) throw;
            shown = py::str(shot);
        }
        if (!lines.empty()) lines += "\n";
        lines += "- " + shown;
    }
    return py::to_str(lines);
}

nb::object build_prompt(nb::handle template_text, nb::handle recorded_code, nb::handle app_package,
                        nb::handle project_root, nb::handle user_feedback) {
    // Resolved once, so every collector below receives a Path, including the working directory
    // when project_root is None.
    nb::object root = project_folder(project_root);
    std::string contents = py::str(collect_existing_project_context(root));
    std::string inventory = py::str(collect_existing_project_inventory(root));
    std::string previous = py::str(collect_previous_review_context(root));
    std::string evidence = py::str(collect_screenshot_evidence(root));
    std::string rules = py::str(build_production_rules());

    std::string package = is_nonempty_text(app_package)
                              ? py::str(app_package)
                              : "Unknown. Keep launch package from recorded code if present.";
    std::string feedback = is_nonempty_text(user_feedback) ? py::str(user_feedback) : "None";

    // The section order is fixed; the recorded script is stripped and fenced, while the template
    // is inserted unchanged, and the prompt ends with a newline.
    std::string prompt =
        "## Orvanta AI Generation Task - Highest Priority\n\n"
        "You are updating a real customer framework. Existing SOM/POM files below are\n"
        "authoritative. Reuse and update them; do not create duplicate classes/files.\n\n"
        "## Existing SOM/POM Inventory\n\n" +
        inventory +
        "\n\n## Existing SOM/POM/Test File Contents\n\n"
        "Use this context to decide whether a Screen class already exists. If a class,\n"
        "file, method, or screen instance already exists, update/reuse it instead of\n"
        "creating a duplicate. For an existing path, return the full updated file content\n"
        "with previous methods preserved and new methods added in the correct class.\n\n" +
        contents +
        "\n\n## Previous Generated Draft For Regeneration\n\n"
        "When user feedback is provided, amend this previous generated draft instead of\n"
        "starting from scratch. Preserve good files/methods/tests from earlier attempts,\n"
        "then apply the latest feedback precisely.\n\n" +
        previous + "\n\n## Recording Screenshot Evidence\n\n" + evidence +
        "\n\n## Orvanta Production Screen Object Model Rules\n\n" + rules + "\n\n## Current App Package\n\n" +
        package + "\n\n## User Feedback / Regeneration Instructions\n\n" + feedback +
        "\n\n## Recorded Tkinter Recorder Steps\n\n```python\n" + py::str(strip(recorded_code)) +
        "\n```\n\n## Orvanta Reference Template\n\n" + py::str(template_text) +
        "\n\nGenerate reusable Screen Object Model files and pytest testcase files now. Return JSON only.\n";
    return py::to_str(prompt);
}

}  // namespace orvanta::smith

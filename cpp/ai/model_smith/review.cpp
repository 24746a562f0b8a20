// The review folder .orvanta/ai_review/ and the merge out of it: a generation's files, their copies for the user to read and edit
// (review_files/), and the prompt, raw answer and manifest (.internal/). A new generation is built in a
// folder beside the review folder and swapped in only once it is complete, so a failed regeneration leaves
// the previous one, its manifest and the user's edited copies as they were. Evidence screenshots move over
// into every new generation.
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "smith.hpp"

using namespace nanobind::literals;

namespace orvanta::smith {

namespace {

using binding::is_ordinary;
using binding::truthy;

constexpr const char* kDefaultSummary = "Generated Screen Object Model and testcase draft.";
constexpr const char* kFallbackNote = "Gemini generation failed, local fallback used: ";

nb::object join(nb::handle base, nb::handle name) { return base.attr("joinpath")(name); }

void make_folder(nb::handle folder) { folder.attr("mkdir")("parents"_a = true, "exist_ok"_a = true); }

void write_text(nb::handle path, nb::handle text) { path.attr("write_text")(text, "encoding"_a = "utf-8"); }

nb::object read_text(nb::handle path) { return path.attr("read_text")("encoding"_a = "utf-8"); }

bool lexists(nb::handle path) { return truthy(py::import("os").attr("path").attr("lexists")(path)); }

void remove_tree(nb::handle path) { py::import("shutil").attr("rmtree")(path); }


}  // namespace

// Refuses a review root that is not <project>/.orvanta/ai_review once links are followed, so nothing
// outside the project's data folder is ever cleared, replaced or merged from.
void check_review_root(nb::handle project_root, nb::handle review_root, const char* action) {
    nb::object project = as_path(project_root).attr("resolve")();
    nb::object review = as_path(review_root).attr("resolve")();
    nb::object expected = join(as_path(project_root), this_module.attr("REVIEW_DIR")).attr("resolve")();
    if (!review.equal(expected) || !py::contains(review.attr("parents"), project)) {
        std::string message = std::string("Refusing to ") + action + " unexpected AI review path: " + py::str(review);
        py::raise(PyExc_ValueError, message);
    }
}

namespace {

nb::object failure_note(nb::python_error& error) { return nb::str(kFallbackNote) + nb::str(error.value()); }

// Puts the finished generation in `staging` in place of the review folder, moving the evidence screenshots
// over. On failure the old folder is put back as it was.
void swap_in(nb::handle staging, nb::handle review_root) {
    nb::object shots = join(review_root, nb::str("screenshots"));
    nb::object staged_shots = join(staging, nb::str("screenshots"));
    if (!lexists(review_root)) {
        make_folder(staged_shots);
        staging.attr("rename")(review_root);
        return;
    }
    const bool had_shots = lexists(shots);
    if (had_shots) shots.attr("rename")(staged_shots);
    else make_folder(staged_shots);
    nb::object old = staging.attr("with_name")(nb::str(staging.attr("name")) + nb::str("-old"));
    try {
        review_root.attr("rename")(old);
    } catch (nb::python_error&) {
        if (had_shots) staged_shots.attr("rename")(shots);
        throw;
    }
    try {
        staging.attr("rename")(review_root);
    } catch (nb::python_error&) {
        old.attr("rename")(review_root);
        if (had_shots) staged_shots.attr("rename")(shots);
        throw;
    }
    if (truthy(old.attr("is_symlink")())) old.attr("unlink")();  // a linked review folder: drop the link only
    else remove_tree(old);
}

// A summary that is not text (a number, a list, an object) masked as its JSON text is, read back.
nb::object masked_value(nb::handle value, nb::handle held) {
    if (nb::isinstance<nb::str>(value)) return secrets::mask(value, held);
    nb::module_ json = py::import("json");
    return json.attr("loads")(secrets::mask(json.attr("dumps")(value), held));
}

// The manifest; "notices" (the answer's files left out, a wrong-shaped answer) only when there are any.
nb::dict manifest_of(nb::handle generated, nb::list files, nb::handle safe_path, nb::handle user_feedback,
                     nb::handle notices, nb::handle held) {
    nb::object summary = generated.attr("get")("summary");
    if (summary.is_none() || (nb::isinstance<nb::str>(summary) && nb::len(summary) == 0)) summary = nb::str(kDefaultSummary);
    nb::object feedback = is_nonempty_text(user_feedback) ? nb::object(nb::borrow(user_feedback)) : nb::str("");
    // The free texts (the model's summary, the user's feedback) are kept without the secrets they may quote.
    nb::dict manifest;
    manifest["summary"] = masked_value(summary, held);
    manifest["files"] = files;
    manifest["safe_review_path"] = nb::str(safe_path);
    manifest["user_feedback"] = secrets::mask(feedback, held);
    if (nb::len(notices) > 0) manifest["notices"] = masked_value(notices, held);
    return manifest;
}

}  // namespace

void reset_review_dir(nb::handle project_root, nb::handle review_root_arg) {
    check_review_root(project_root, review_root_arg, "clear");
    nb::object review_root = as_path(review_root_arg);
    if (truthy(review_root.attr("exists")())) {
        for (nb::handle entry : review_root.attr("iterdir")()) {
            if (py::str(entry.attr("name")) == "screenshots") continue;
            if (truthy(entry.attr("is_dir")()) && !truthy(entry.attr("is_symlink")())) remove_tree(entry);
            else entry.attr("unlink")();
        }
    }
    make_folder(review_root);
    make_folder(join(review_root, nb::str("screenshots")));
    make_folder(join(review_root, this_module.attr("INTERNAL_DIR_NAME")));
}

nb::list write_files(nb::handle root_arg, nb::handle files) {
    nb::object root = as_path(root_arg);
    make_folder(root);
    nb::list written;
    for (nb::handle entry : files) {
        nb::str path = safe_relative_path(entry.attr("path"));
        nb::object destination = join(root, path);
        make_folder(destination.attr("parent"));
        write_text(destination, entry.attr("content"));
        nb::dict record;
        record["path"] = path;
        record["review_path"] = nb::str(destination);
        written.append(record);
    }
    return written;
}

nb::object prepare_safe_review_folder(nb::handle review_root_arg, nb::handle written_files) {
    nb::object review_root = as_path(review_root_arg);
    nb::object safe_root = join(review_root, this_module.attr("SAFE_REVIEW_DIR_NAME"));
    if (truthy(safe_root.attr("exists")())) remove_tree(safe_root);
    make_folder(safe_root);
    for (nb::handle record : written_files) {
        nb::str path = safe_relative_path(record["path"]);
        nb::object copy = join(safe_root, path);
        make_folder(copy.attr("parent"));
        write_text(copy, read_text(join(review_root, path)));
    }
    return safe_root;
}

nb::dict generate_review_artifacts(nb::handle recorded_code, nb::handle project_root, nb::handle app_package,
                                   nb::handle user_feedback) {
    nb::module_ module = py::import("orvanta.ai.model_smith");
    nb::object root = project_folder(project_root);

    nb::object template_text = module.attr("load_mobile_template")(root);
    nb::object prompt = build_prompt(template_text, recorded_code, app_package, root, user_feedback);
    nb::object review_root = join(root, this_module.attr("REVIEW_DIR"));
    check_review_root(root, review_root, "clear");

    // Everything that can fail on the model's answer happens before the review folder is touched.
    nb::object raw_response;
    nb::object generated = nb::none();
    try {
        raw_response = module.attr("call_gemini_raw")(prompt);
        generated = parse_generation(raw_response);
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        raw_response = failure_note(error);
        generated = nb::none();
    }
    // An answer of the wrong shape is one that cannot be read: the local draft, with a notice saying why.
    nb::list notices;
    if (!generated.is_none()) {
        std::string problem = shape_problem(generated);
        if (!problem.empty()) {
            add_notice(notices, problem + " The local draft is used.");
            generated = nb::none();
        }
    }
    if (generated.is_none()) generated = fallback_generation(recorded_code, app_package);
    nb::list held = secrets::held();
    nb::list files = normalize_files(generated, notices, held);
    if (files.size() == 0) files = normalize_files(fallback_generation(recorded_code, app_package), notices, held);
    nb::object checked = ensure_testcase_files(files, recorded_code, app_package);

    nb::object data_folder = review_root.attr("parent");
    make_folder(data_folder);
    nb::object staging = as_path(py::import("tempfile").attr("mkdtemp")("prefix"_a = ".ai_review-",
                                                                        "dir"_a = data_folder));
    return binding::try_finally(
        [&] {
            nb::object internal = join(staging, this_module.attr("INTERNAL_DIR_NAME"));
            make_folder(internal);
            // The recorded script and the model's answer may quote a key or token: the stored copies never do.
            write_text(join(internal, nb::str("prompt.txt")), secrets::mask(prompt, held));
            write_text(join(internal, nb::str("raw_response.txt")), secrets::mask(raw_response, held));
            nb::list staged = write_files(staging, checked);
            prepare_safe_review_folder(staging, staged);

            nb::list records;
            for (nb::handle record : staged) {
                nb::dict final_record;
                final_record["path"] = record["path"];
                final_record["review_path"] = nb::str(join(review_root, record["path"]));
                records.append(final_record);
            }
            nb::dict manifest = manifest_of(generated, records,
                                            join(review_root, this_module.attr("SAFE_REVIEW_DIR_NAME")), user_feedback,
                                            notices, held);
            nb::object stored = py::import("json").attr("dumps")(manifest, "indent"_a = 2, "ensure_ascii"_a = true);
            write_text(join(internal, nb::str("manifest.json")), secrets::mask(stored, held));
            swap_in(staging, review_root);
            return manifest;
        },
        [&] {
            if (lexists(staging)) remove_tree(staging);
        });
}

}  // namespace orvanta::smith

// The image-template click (the selected element's region of a fresh screenshot saved as a template under
// .orvanta/image_buttons, clicked by image matching and recorded) and the inspection (every element of the
// screen listed in the output console, then an inspection step recorded).
#include <algorithm>
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

constexpr const char* kTitle = "Find Click Image";
constexpr int kMargin = 3;

// Shows a message box of the given kind, such as "showwarning" or "showerror", under kTitle and
// parented on the window's root so it opens over the recorder.
void show(nb::handle self, const char* kind, nb::handle message) {
    this_module.attr("messagebox").attr(kind)(kTitle, message, "parent"_a = field(self, "root"));
}

// "(x1, y1, x2, y2)" of integers.
std::string bounds_text(nb::handle values) {
    // Joins the values with ", " between them: [0, 100, 1080, 200] gives "(0, 100, 1080, 200)",
    // and an empty sequence gives "()".
    std::string out = "(";
    for (size_t i = 0; i < nb::len(values); ++i) out += (i ? ", " : "") + py::str(values[i]);
    return out + ")";
}

// The crop always comes from a screenshot taken for it: the old file goes first, so a capture that gives
// nothing is an error, never an older picture.
void capture_for_crop(nb::handle self) {
    // The old screenshot is removed first, so the existence check below fails when the device
    // writes nothing, instead of passing on a leftover file.
    nb::object path = field(self, "screenshot_path");
    inspector::remove_screenshot(path);
    field(self, "mobile").attr("_executor").attr("adb").attr("take_screenshot")(path);
    if (!truthy(py::import("os.path").attr("exists")(path))) py::raise(PyExc_ValueError, "the device gave no screenshot");
}

// Takes the first truthy value of text, content-desc and resource-id, and falls back to
// "image_button" when none of them is set.
nb::str proposed_base(nb::handle element) {
    nb::object base = nb::str("image_button");
    for (const char* key : {"text", "content-desc", "resource-id"}) {
        nb::object value = element.attr("get")(key, "");
        if (truthy(value)) {
            base = nb::str(value);
            break;
        }
    }
    // Keeps only what follows the last "/" and then the last ":": "com.app:id/login_btn" gives
    // "login_btn".
    base = base.attr("rsplit")("/", 1)[-1].attr("rsplit")(":", 1)[-1];
    nb::str stem = safe_stem(base);
    // safe_stem can leave nothing, for example when every character is rejected, so the fixed name
    // is used again.
    return truthy(stem) ? stem : nb::str("image_button");
}

// Saves the element's region (3 pixels of margin, clamped to the picture) as <folder>/<name>.png.
nb::object save_template(nb::handle self, nb::handle element, nb::handle name) {
    nb::module_ os_path = py::import("os.path");
    nb::object folder = os_path.attr("abspath")(os_path.attr("join")(".orvanta", "image_buttons"));
    py::import("os").attr("makedirs")(folder, "exist_ok"_a = true);
    nb::object path = os_path.attr("join")(folder, concat({name, text(".png")}));
    // The screenshot just captured is opened here; the finally step closes it even when the bounds
    // are rejected or the save fails.
    nb::object image = py::import("PIL.Image").attr("open")(field(self, "screenshot_path"));
    try_finally(
        [&] {
            nb::object bounds = element[nb::str("bounds")];
            nb::list values;
            // Each bound is converted before the count is checked, so a non-numeric bound fails in
            // the conversion and a wrong count fails with the ValueError below.
            for (nb::handle value : bounds) values.append(py::to_int(value));
            if (values.size() != 4) py::raise(PyExc_ValueError, "bounds must be four numbers, got " + py::repr(bounds));
            long long x1 = nb::cast<long long>(values[0]), y1 = nb::cast<long long>(values[1]);
            long long x2 = nb::cast<long long>(values[2]), y2 = nb::cast<long long>(values[3]);
            nb::object size = image.attr("size");
            // Grows the box by kMargin on each side, then clamps it to the picture: bounds (100,
            // 200, 300, 260) crop (97, 197, 303, 263), and x1 = 1 gives left 0.
            long long left = std::max(0LL, x1 - kMargin), top = std::max(0LL, y1 - kMargin);
            long long right = std::min(nb::cast<long long>(size[0]), x2 + kMargin);
            long long bottom = std::min(nb::cast<long long>(size[1]), y2 + kMargin);
            // An empty crop, such as an element lying wholly outside the picture, is refused; the
            // message shows the unclamped bounds.
            if (right <= left || bottom <= top) py::raise(PyExc_ValueError, "Invalid selected bounds: " + bounds_text(values));
            image.attr("crop")(nb::make_tuple(left, top, right, bottom)).attr("save")(path, "PNG");
        },
        [&] { image.attr("close")(); });
    return path;
}

// Each step that fails or is cancelled returns before anything is recorded. The order is:
// selection, busy check, capture, name, threshold, save, click, record.
void action_find_click_image(nb::handle self) {
    nb::object element = field(self, "selected_element");
    if (!truthy(element)) {
        show(self, "showwarning",
             text("Select a button/icon on the phone screenshot first, then click Image Click."));
        return;
    }
    // A capture now would write the screenshot beside a running capture, and the click would be refused.
    if (truthy(nb::getattr(self, "_refreshing", nb::bool_(false)))) {
        say_busy(self);
        return;
    }
    // On failure the handler shows the reason and the action stops before any prompt appears.
    bool captured = catch_ordinary([&] { capture_for_crop(self); }, [&](const std::string& reason) {
        show(self, "showerror", py::to_str("Could not capture screenshot:\n\n" + reason));
    });
    if (!captured) return;

    nb::str base = proposed_base(element);
    // The suggested name is "<base>_<unix seconds>", so repeated captures of the same element get
    // different names.
    nb::object answer = ask_string(self, kTitle, "Template image name:", concat({base, text("_"), unix_seconds()}));
    // None means the dialog was cancelled. The fresh screenshot stays, but no template is written.
    if (answer.is_none()) return;
    nb::object name = answer.attr("strip")();
    if (!truthy(name)) name = base;
    name = safe_stem(name);
    // Falls back to a timestamped name when sanitising leaves the typed name empty.
    if (!truthy(name)) name = concat({text("image_button_"), unix_seconds()});

    nb::object reply = ask_string(self, kTitle, "Match threshold:", text("0.8"));
    if (reply.is_none()) return;
    double threshold = 0.8;
    // Any reply that is not a finite number keeps the threshold at 0.8, with no message.
    ignore_ordinary([&] { threshold = finite_number(reply); });  // not a finite number: the default

    nb::object path;
    bool saved = catch_ordinary([&] { path = save_template(self, element, name); }, [&](const std::string& reason) {
        show(self, "showerror", py::to_str("Could not save image template:\n\n" + reason));
    });
    if (!saved) return;
    // The path relative to the working directory, with forward slashes. It is used in both the
    // recorded line and the console note.
    nb::object shown = nb::str(py::import("os.path").attr("relpath")(path)).attr("replace")("\\", "/");

    nb::object threshold_value = nb::float_(threshold);
    // The path and threshold are captured by value, so the device function does not depend on this
    // frame.
    nb::object action = device_function(self, [path, threshold_value](nb::handle mobile) {
        mobile.attr("find_by_image_click")(path, threshold_value).attr("execute")();
    });
    // The click is recorded only when run_or_say_busy accepts the action.
    if (!run_or_say_busy(self, action)) return;
    // The recorded call puts an "r" before the literal path, and writes the threshold as Python's
    // repr of the float (0.8 gives "0.8").
    record(self, concat({text("mobile.find_by_image_click("), text("r"), literal(shown), text(", threshold="),
                         nb::str(py::repr(threshold_value).c_str()), text(")")}));
    self.attr("log_to_console")(concat({text("Saved image template: "), shown, text("\n")}));
}

// One console entry: "[TextView] text='Hello', id='title', bounds=(0, 100, 1080, 200)".
nb::str inspect_entry(nb::handle element) {
    // A missing key and a None value both give an empty str, so the truthiness tests below skip
    // them.
    auto entry = [&](const char* key) -> nb::object {
        nb::object value = element.attr("get")(key, "");
        return value.is_none() ? nb::str("") : nb::str(value);
    };
    // "android.widget.TextView" gives "TextView", and "com.app:id/title" gives "title".
    nb::object short_class = entry("class").attr("rsplit")(".", 1)[-1];
    nb::object short_id = entry("resource-id").attr("rsplit")("/", 1)[-1];
    nb::list details;
    if (truthy(entry("text"))) details.append(concat({text("text='"), entry("text"), text("'")}));
    if (truthy(entry("content-desc"))) details.append(concat({text("desc='"), entry("content-desc"), text("'")}));
    if (truthy(short_id)) details.append(concat({text("id='"), short_id, text("'")}));
    nb::object bounds = element.attr("get")("bounds");
    // The bounds part is always present, even as a bare "bounds=" when the element has none.
    details.append(py::to_str("bounds=" + (bounds.is_none() ? std::string() : bounds_text(bounds))));
    return concat({text("["), short_class, text("] "), nb::str(", ").attr("join")(details)});
}

void inspect(nb::handle self) {
    catch_ordinary(
        [&] {
            // Any failure in the dump or the listing is logged as one error entry; then no
            // inspection step is recorded.
            nb::object elements = field(self, "mobile").attr("_executor").attr("adb").attr("get_all_elements")();
            self.attr("log_to_console")("--- Screen Inspect Results ---\n");
            for (nb::handle element : elements) self.attr("log_to_console")(concat({inspect_entry(element), text("\n")}));
            self.attr("log_to_console")(std::string(30, '-') + "\n");
            nb::object owner = nb::borrow(self);
            // The step is recorded through root.after(0, ...), so it runs from the Tk event loop
            // instead of inside this callable; owner keeps self referenced until then.
            field(self, "root").attr("after")(
                0, nb::cpp_function([owner]() { record(owner, text("mobile.inspect()")); }, nb::name("record_inspect")));
        },
        [&](const std::string& reason) {
            self.attr("log_to_console")(py::to_str("Inspect failed: " + reason + "\n"), "is_error"_a = true);
        });
}

void action_inspect(nb::handle self) {
    nb::object owner = nb::borrow(self);
    // The inspection runs as a named cpp_function through run_or_say_busy, which may refuse it as
    // busy.
    run_or_say_busy(self, nb::cpp_function([owner]() { inspect(owner); }, nb::name("inspect_screen")));
}

}  // namespace

void bind_image_click(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_find_click_image", &action_find_click_image,
               "Saves the selected element's region of a fresh screenshot as a template under "
               ".orvanta/image_buttons, clicks it by image matching and records the click.");
    def_action(cls, "action_inspect", &action_inspect,
               "Lists every element of the screen in the output console and records an inspection step.");
}

}  // namespace orvanta::recorder::actions

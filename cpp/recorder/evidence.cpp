// Evidence copies for the AI generation: after each screen capture, the latest device screenshot is copied
// into the evidence folder as <number>_<label>.png, numbered from 1 per window object. Captures run on worker
// threads that may overlap; they are serialised, so each number is used once and each copy is whole.
#include <mutex>
#include <vector>

#include "common/binding.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;

namespace {

std::mutex capture_lock;  // taken with the GIL released, held while the copy runs

// Letters and number characters (as str.isalnum counts them), "_" and "-" stay; anything else becomes "_";
// then the first 40 characters.
nb::object safe_label(nb::handle label) {
    if (!PyUnicode_Check(label.ptr())) {
        py::raise(PyExc_TypeError, std::string("the label must be a str, not ") + Py_TYPE(label.ptr())->tp_name);
    }
    Py_ssize_t length = PyUnicode_GET_LENGTH(label.ptr());
    if (length > 40) length = 40;
    int kind = PyUnicode_KIND(label.ptr());
    const void* data = PyUnicode_DATA(label.ptr());
    std::vector<Py_UCS4> safe;
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        safe.push_back(Py_UNICODE_ISALNUM(c) || c == '_' || c == '-' ? c : Py_UCS4('_'));
    }
    PyObject* text = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, safe.data(), static_cast<Py_ssize_t>(safe.size()));
    if (!text) throw nb::python_error();
    return nb::steal(text);
}

nb::object capture_ai_evidence_copy(nb::handle self, nb::handle label) {
    nb::object source = field(self, "screenshot_path");
    nb::module_ os_path = py::import("os.path");
    if (!truthy(os_path.attr("exists")(source))) return nb::none();

    std::unique_lock<std::mutex> held(capture_lock, std::defer_lock);
    gil::released([&] { held.lock(); });
    nb::object result = nb::none();
    ignore_ordinary([&] {
        // The number is used up before the copy: a failed copy leaves a gap, never a repeat.
        nb::object number = field(self, "ai_screenshot_index") + nb::int_(1);
        set_field(self, "ai_screenshot_index", number);
        nb::object name = py::to_str(py::format(number, "04d") + "_") + safe_label(label) + nb::str(".png");
        nb::object destination = os_path.attr("join")(field(self, "ai_evidence_dir"), name);
        py::import("shutil").attr("copy2")(source, destination);
        result = destination;
    });
    return result;
}

}  // namespace

void bind_evidence(nb::class_<VisualRecorder>& cls) {
    using namespace nb::literals;
    cls.def("_capture_ai_evidence_copy", &capture_ai_evidence_copy, "label"_p = "screen",
            nb::sig("def _capture_ai_evidence_copy(self, label: str = 'screen') -> str | None"),
            "Copies the latest device screenshot into the evidence folder as <number>_<label>.png; returns its "
            "path, or None when there is no screenshot or the copy failed.");
}

}  // namespace orvanta::recorder

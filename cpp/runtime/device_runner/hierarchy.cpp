// The UI hierarchy dump with its two caches (the dump text and the element centres), and the element list.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/clock.hpp"
#include "common/gc_pause.hpp"
#include "common/log.hpp"
#include "common/process.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/core.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// A Python int from a run of decimal digits, exact whatever its length.
nb::object int_from_digits(std::string_view digits) {
    if (digits.size() <= 18) return nb::steal(PyLong_FromLongLong(digit_run_value(digits)));
    std::string text(digits);
    return nb::steal(PyLong_FromString(text.c_str(), nullptr, 10));
}

// Element dictionary keys, created once and kept for the life of the process.
PyObject* key(int index) {
    static PyObject* keys[10] = {};
    static const char* names[10] = {"text",   "content-desc", "resource-id", "class",   "bounds",
                                    "center", "clickable",    "checked",     "focused", "enabled"};
    if (!keys[index]) keys[index] = PyUnicode_InternFromString(names[index]);
    return keys[index];
}

void set_item(PyObject* dict, int index, PyObject* value) {
    int failed = PyDict_SetItem(dict, key(index), value);
    Py_DECREF(value);
    if (failed) throw nb::python_error();
}

// A str from a text of the tree. Most are ASCII: checked eight bytes at a time and copied, without the
// UTF-8 decoder's work per character.
PyObject* to_py(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size(), i = 0;
    uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    PyObject* value;
    if ((high & 0x8080808080808080ull) == 0) {
        value = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
        if (value && n) std::memcpy(PyUnicode_DATA(value), p, n);  // a missing attribute views no storage
    } else {
        value = PyUnicode_DecodeUTF8(p, static_cast<Py_ssize_t>(n), nullptr);
    }
    if (!value) throw nb::python_error();
    return value;
}

// Did the dump run fail? Non-zero exit status, or "ERROR" in what it printed. Returns its message.
bool dump_failed(nb::handle completed, std::string& message) {
    nb::object out = nb::getattr(completed, "stdout", nb::none());
    nb::object err = nb::getattr(completed, "stderr", nb::none());
    std::string out_text = out.is_none() ? std::string() : py::str(out);
    std::string err_text = err.is_none() ? std::string() : py::str(err);
    bool failed = failure_of(completed).has_value() || out_text.find("ERROR") != std::string::npos ||
                  err_text.find("ERROR") != std::string::npos;
    if (failed) message = run_message(completed);
    return failed;
}

nb::object get_screen_hierarchy(Self self, nb::object force_refresh) {
    nb::handle h = self.h;
    double now = clock::time();
    if (!truthy(force_refresh)) {
        // Read once: another thread may invalidate the cache between the check and a second read.
        nb::object held = h.attr("_cached_xml");
        if (!held.is_none() && held_dump_served(h)) {
            log::debug([&] { return "Hierarchy cache hit (TTL " + py::format(h.attr("cache_ttl"), "") + "s)"; });
            return held;
        }
    }

    uint64_t changes_before = self.p->screen_changes;
    double t0 = clock::monotonic();
    nb::object dump = run_adb(h, {"shell", "uiautomator", "dump", "/sdcard/view.xml"});
    std::string failure;
    bool failed = dump_failed(dump, failure);
    nb::object xml;
    if (failed) {
        // The file on the device still holds an earlier screen: never read it as the current one.
        log::warning("UI hierarchy dump failed: " + failure);
        xml = nb::str("");
    } else {
        nb::object read = run_adb(h, {"shell", "cat", "/sdcard/view.xml"});
        if (std::optional<std::string> unread = failure_of(read)) {
            // The file could not be read: what it printed is no screen.
            failed = true;
            failure = *unread;
            log::warning("UI hierarchy dump failed: " + failure);
            xml = nb::str("");
        } else {
            nb::object out = read.attr("stdout");
            xml = truthy(out) ? out : nb::object(nb::str(""));
            self.p->remember_utf8(xml, process::stdout_utf8(read, xml));
        }
    }
    double duration_ms = (clock::monotonic() - t0) * 1000.0;
    log::debug([&] { return "UI hierarchy dumped in " + py::format(nb::float_(duration_ms), ".0f") + "ms"; });

    set_field(h, "_cached_xml", xml);
    set_field(h, "_last_dump_time", nb::float_(now));
    // Another thread's action during the dump: what it shows may predate that action.
    set_field(h, "_screen_mutated", nb::bool_(self.p->screen_changes != changes_before));
    self.p->dump_failure = failed ? failure : std::string();
    // Centres of the last screen would otherwise answer lookups on a screen nobody has seen.
    if (truthy(xml)) h.attr("_batch_cache_all_coords")(xml);
    else h.attr("_known_coords").attr("clear")();
    return xml;
}

void invalidate_hierarchy_cache(Self self) {
    set_field(self.h, "_cached_xml", nb::none());
    set_field(self.h, "_last_dump_time", nb::float_(0.0));
    set_field(self.h, "_screen_mutated", nb::bool_(true));
    ++self.p->screen_changes;
}

void batch_cache_all_coords(Self self, nb::object xml_data) {
    nb::object coords = self.h.attr("_known_coords");
    coords.attr("clear")();
    // A dump that cannot be read leaves the mapping empty; an ordinary error stops the fill where it is.
    ignore_ordinary([&] {
        std::shared_ptr<const UiTree> tree = self.p->parsed(xml_data);
        std::optional<gc::Pause> pause;  // a plain dict runs no Python code while it is filled
        bool plain_dict = PyDict_CheckExact(coords.ptr());
        if (plain_dict) pause.emplace();
        for (const UiNode& node : tree->nodes) {
            if (!node.has_bounds || node.bounds.empty() || node.digits.count < 4) continue;
            if (node.digits.count > 4) return;  // not a rectangle: the fill stops here
            if (node.text_trim.empty() && node.desc_trim.empty() && node.id_trim.empty()) continue;
            nb::object centre = center_of(node);
            for (std::string_view text : {node.text_trim, node.desc_trim, node.id_trim}) {
                if (text.empty()) continue;
                nb::object name = nb::steal(to_py(text));
                if (plain_dict) {
                    if (!PyDict_SetDefault(coords.ptr(), name.ptr(), centre.ptr())) throw nb::python_error();
                } else {
                    coords.attr("setdefault")(name, centre);
                }
            }
        }
    });
}

nb::list get_all_text(Self self) {
    nb::list result;
    nb::object xml = screen_hierarchy(self.h);
    if (!truthy(xml)) return result;
    std::vector<std::string_view> texts;
    std::shared_ptr<const UiTree> tree;
    catch_ordinary([&] { tree = self.p->parsed(xml); },
                   [](const std::string& message) { log::error("Failed to parse text from hierarchy: " + message); });
    if (tree) {
        for (const UiNode& node : tree->nodes) {
            if (!node.text_trim.empty()) texts.push_back(node.text_trim);
            if (!node.desc_trim.empty()) texts.push_back(node.desc_trim);
        }
    }
    // UTF-8 byte order is code point order, as Python sorts str.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (std::string_view text : texts) result.append(nb::steal(to_py(text)));
    return result;
}

nb::object parse_bounds_method(nb::object bounds_str) {
    if (!truthy(bounds_str)) return nb::none();
    return parse_bounds(py::str(bounds_str));
}

// The nodes of the held dump that get_all_elements turns into dictionaries: every node with numbers in
// its bounds, up to one whose bounds hold fewer than four (its dictionary cannot be made: the list ends
// there, with the error logged). A dump that is not XML gives no nodes and logs its error.
ElementNodes list_element_nodes(Self self) {
    ElementNodes found;
    nb::object xml = screen_hierarchy(self.h);
    if (!truthy(xml)) return found;
    bool parsed = catch_ordinary([&] { found.tree = self.p->parsed(xml); },
                                 [](const std::string& message) {
                                     log::error("Failed to parse hierarchy for elements: " + message);
                                 });
    if (!parsed) return found;
    const std::vector<UiNode>& nodes = found.tree->nodes;
    for (int32_t i = 0, n = static_cast<int32_t>(nodes.size()); i < n; ++i) {
        if (!nodes[i].has_bounds || nodes[i].digits.count == 0) continue;
        if (nodes[i].digits.count < 4) {
            // Its dictionary cannot be made (too few numbers for a centre): the list ends here.
            log::error("Failed to parse hierarchy for elements: list index out of range");
            break;
        }
        found.nodes.push_back(i);
    }
    return found;
}

nb::list get_all_elements(Self self) { return element_dicts(list_element_nodes(self)); }

// get_all_elements as this class defines it, to tell when a subclass, the class or the instance has
// replaced it.
PyObject* own_get_all_elements = nullptr;

}  // namespace

bool held_dump_served(nb::handle self) {
    if (truthy(self.attr("_screen_mutated"))) return false;
    nb::object cached = self.attr("_cached_xml");
    if (cached.is_none()) return false;
    double age = clock::time() - nb::cast<double>(self.attr("_last_dump_time"));
    return age < nb::cast<double>(self.attr("cache_ttl"));
}

std::optional<std::string> unreadable_screen(Self self) {
    nb::object held = self.h.attr("_cached_xml");
    if (held.is_none()) return std::nullopt;
    if (!truthy(held)) {
        if (self.p->dump_failure.empty()) return std::string("the dump was empty");
        return "the dump failed: " + self.p->dump_failure;
    }
    std::string error;
    if (!catch_ordinary([&] { self.p->parsed(held); }, [&](const std::string& message) { error = message; }))
        return "the dump is not readable XML: " + error;
    return std::nullopt;
}

nb::object parse_bounds(std::string_view bounds_text) {
    nb::list numbers;
    for_each_digit_run(bounds_text, [&](std::string_view run) { numbers.append(int_from_digits(run)); });
    if (numbers.size() == 0) return nb::none();
    return numbers;
}

nb::object center_of(const UiNode& node) {
    const BoundsDigits& d = node.digits;
    if (!d.huge) {
        nb::tuple centre = nb::make_tuple((d.value[0] + d.value[2]) / 2, (d.value[1] + d.value[3]) / 2);
        PyObject_GC_UnTrack(centre.ptr());  // two ints can hold no cycle: the collector need not visit it
        return centre;
    }
    nb::list b = nb::borrow<nb::list>(parse_bounds(node.bounds));
    nb::object two = nb::int_(2);
    return nb::make_tuple(nb::steal(PyNumber_FloorDivide((b[0] + b[2]).ptr(), two.ptr())),
                          nb::steal(PyNumber_FloorDivide((b[1] + b[3]).ptr(), two.ptr())));
}

nb::dict element_dict(const UiNode& node) {
    if (node.digits.count < 4) py::raise(PyExc_IndexError, "list index out of range");
    nb::dict el;
    PyObject* d = el.ptr();
    set_item(d, 0, to_py(node.text_trim));
    set_item(d, 1, to_py(node.desc_trim));
    set_item(d, 2, to_py(node.id_trim));
    set_item(d, 3, to_py(node.class_name));
    set_item(d, 4, parse_bounds(node.bounds).release().ptr());
    set_item(d, 5, center_of(node).release().ptr());
    set_item(d, 6, nb::bool_(node.clickable).release().ptr());
    set_item(d, 7, nb::bool_(node.checked).release().ptr());
    set_item(d, 8, nb::bool_(node.focused).release().ptr());
    set_item(d, 9, nb::bool_(node.enabled).release().ptr());
    return el;
}

nb::list element_dicts(const ElementNodes& elements) {
    nb::list result;
    gc::Pause pause;  // only native code builds the dictionaries
    for (int32_t i : elements.nodes) result.append(element_dict(elements.tree->nodes[i]));
    return result;
}

std::optional<ElementNodes> element_nodes(Self self) {
    nb::handle h = self.h;
    static PyObject* name = PyUnicode_InternFromString("get_all_elements");
    if (_PyType_Lookup(Py_TYPE(h.ptr()), name) != own_get_all_elements) return std::nullopt;
    PyObject** instance_dict = _PyObject_GetDictPtr(h.ptr());
    if (instance_dict && *instance_dict) {
        int replaced = PyDict_Contains(*instance_dict, name);
        if (replaced < 0) throw nb::python_error();
        if (replaced) return std::nullopt;
    }
    return list_element_nodes(self);
}

void bind_hierarchy(RuntimeClass& cls) {
    cls.def("invalidate_hierarchy_cache", &invalidate_hierarchy_cache,
            "Mark the screen as changed: the next reading dumps afresh.",
        nb::sig("def invalidate_hierarchy_cache(self) -> None"));
    cls.def("_batch_cache_all_coords", &batch_cache_all_coords, "xml_data"_p,
            "Empty and refill _known_coords with the centre of every text, description and id of a dump.",
        nb::sig("def _batch_cache_all_coords(self, xml_data: str) -> None"));
    cls.def("get_screen_hierarchy", &get_screen_hierarchy, "force_refresh"_p = false,
            "The UI hierarchy dump as text, reused for cache_ttl seconds while the screen is unchanged.",
        nb::sig("def get_screen_hierarchy(self, force_refresh: bool = False) -> str"));
    cls.def("_screen_read_failure", [](Self self) -> nb::object {
        std::optional<std::string> reason = unreadable_screen(self);
        return reason ? nb::object(py::to_str(*reason)) : nb::none();
    }, "Why the held dump cannot be read as a screen (failed, empty or not XML); None when it can or none is held.",
        nb::sig("def _screen_read_failure(self) -> str | None"));
    cls.def("get_all_text", &get_all_text, "All texts and content descriptions on the screen, sorted, unique.",
        nb::sig("def get_all_text(self) -> list[str]"));
    cls.def("_parse_bounds", [](Self, nb::object bounds_str) { return parse_bounds_method(bounds_str); },
            "bounds_str"_p, "Every integer of a bounds text, or None.",
        nb::sig("def _parse_bounds(self, bounds_str) -> list[int] | None"));
    cls.def("get_all_elements", &get_all_elements, "One element dictionary per element with bounds.",
        nb::sig("def get_all_elements(self) -> list[dict[str, typing.Any]]"));
    own_get_all_elements = PyDict_GetItemString(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict, "get_all_elements");
    Py_XINCREF(own_get_all_elements);  // kept for the life of the process, as the class is
}

}  // namespace orvanta::device_runner

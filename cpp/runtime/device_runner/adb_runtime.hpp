// ADBRuntime: the device engine. One object drives one Android device through the adb program.
//
// How the class is built (read this before adding an operation):
// - The fifteen fields live in the Python instance's __dict__ (the class has nb::dynamic_attr()), set by
//   the constructor in this order: serial, is_windows, adb_bin, scrcpy_bin, cmd_prefix, _mirror_proc,
//   _network_proc, _log_proc, _network_file, _log_file, _cached_xml, _last_dump_time, cache_ttl,
//   _known_coords, _screen_mutated. Read and write them with field()/set_field() on `self` (common/binding.hpp,
//   as every module does; docs/contributing.md): callers and
//   subclasses replace them freely (`_known_coords` is the one real dict, mutated in place).
// - Every method is bound with `Self` as its first parameter: `self.h` is the Python object (possibly a
//   subclass instance), `self.p` the native part (the parse cache and the point of the last lookup).
// - Calls from one operation to another go through attribute lookup on `self` (the helpers below), so a
//   subclass or a test that replaces `_run_adb`, `find_coordinates`, `tap`, `is_present`, ... changes every
//   caller. Pure readings of a parsed dump (find_node, element_dict, centre) are native.
// - Every parameter is an nb::object: values are passed on in their text form (py::str), never
//   type-checked. Every argument after "shell" that carries a value from outside (caller-supplied text,
//   numbers, package names, paths, durations) goes through shell_arg(); fixed tokens stay as literals.
// - Threads: the recorder calls one engine from several threads. Native and Python state is touched only
//   with the GIL held; adb runs (process::run) and pauses (clock::sleep) release it. Do not keep raw
//   pointers into Python objects across a call that may release the GIL; a std::shared_ptr<const UiTree>
//   is safe to keep.
// - Logging: orvanta::log::<level>(one pre-formatted message); inserted values are written with py::str
//   (Python's f-string form), locators and texts between single quotes: "Tapped on 'Login'".
// - Time: clock::sleep / clock::time / clock::monotonic only (tests install a fake clock).
// - A device that cannot be reached, or an adb run that outlives its time limit, raises a DeviceError from
//   _run_adb (device_failure.hpp). It ends the operation: catch_ordinary, ignore_ordinary and is_ordinary in
//   this namespace are the engine's own, which let it pass, so no guard turns it into "not found" or None.
#pragma once
#include <nanobind/nanobind.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/binding.hpp"
#include "common/child_process.hpp"
#include "runtime/device_runner/device_failure.hpp"
#include "runtime/device_runner/ui_tree.hpp"

namespace orvanta::device_runner {

namespace nb = nanobind;
// field / set_field, truthy, is_ordinary, catch_ordinary, try_finally and the "name"_p parameters.
using namespace orvanta::binding;

class ADBRuntime {
public:
    // The parsed form of a dump text, reused while the same str object is asked for again (a str is
    // immutable, so its identity names its content). Throws ParseError for text that is not XML.
    std::shared_ptr<const UiTree> parsed(nb::handle xml_text);
    // The same, or nullptr when an ordinary error (not XML, a failing str) ends the parse; KeyboardInterrupt
    // and SystemExit propagate.
    std::shared_ptr<const UiTree> parsed_or_null(nb::handle xml_text);
    // Notes the UTF-8 text (bytes) of a dump str that the runner handed over with it: a parse of that str
    // reads the bytes instead of encoding the str again. An invalid `utf8` forgets the last one.
    void remember_utf8(nb::handle xml_text, nb::handle utf8);

    // The centre of the element last looked up for a caller who may type there, set through remember_lookup.
    // type_text uses it to tell whether it types into a password field (whose text it does not log).
    struct Point {
        int64_t x = 0, y = 0;
    };
    std::optional<Point> last_lookup;

    // The file (UTF-8 text of its path) of the network capture this engine started, if any: get_api_calls
    // reads no capture file of another run.
    std::string network_capture_file;

    // The adb child of the screen recording this engine started: a second recording is refused while it runs.
    std::shared_ptr<process::Child> recording;

    // Counts the marks of a changed screen (GIL held): a dump during which the screen changed is not held as
    // fresh, since it may show the screen from before the change.
    uint64_t screen_changes = 0;

    // What the last fresh dump's run said when it failed (its held text is then empty); empty after a dump
    // that succeeded.
    std::string dump_failure;

private:
    nb::object parsed_key_;                   // the str last parsed (kept alive so its identity stays unique)
    std::shared_ptr<const UiTree> parsed_tree_;
    std::string parsed_error_;                // its parse error, when it had one
    int parsed_error_line_ = 0, parsed_error_column_ = 0;
    nb::object utf8_key_, utf8_text_;        // a dump str and its UTF-8 bytes (remember_utf8)
};

using Self = nb::pointer_and_handle<ADBRuntime>;

// ---- the adb runner ---------------------------------------------------------------------------------------
// self._run_adb(args): the completed-run record (args, returncode, stdout, stderr).
nb::object run_adb(nb::handle self, const std::vector<std::string>& args);
// quoting::shell_quote(str(value)): one literal word for the device shell; 540, com.example.app and
// hello%sworld stay unchanged.
std::string shell_arg(nb::handle value);
// The record's stdout as UTF-8 ("" when it is None).
std::string stdout_of(nb::handle completed);

// ---- the screen, through self (overridable) --------------------------------------------------------------
nb::object screen_hierarchy(nb::handle self, bool force_refresh = false);  // self.get_screen_hierarchy(...)
nb::object all_elements(nb::handle self);                                   // self.get_all_elements()
void invalidate(nb::handle self);                                           // self.invalidate_hierarchy_cache()
// Marks the screen changed after an action that sends input to the phone, so the next reading dumps afresh.
// The held dump stays for the rules that consult it (the password rule of the typing that follows).
void mark_screen_changed(nb::handle self);
// Would get_screen_hierarchy serve the held dump now: one is held, younger than cache_ttl, the screen not
// marked changed? The coordinate cache answers only then, as it was filled from that dump.
bool held_dump_served(nb::handle self);
// self.find_coordinates(target_text, preferred_class[, force_refresh=True]): (x, y) or None.
nb::object find_coordinates(nb::handle self, nb::handle target_text, nb::handle preferred_class,
                            bool force_refresh = false);
// self.tap(target_text, scroll_retry, preferred_class): True when tapped.
bool tap(nb::handle self, nb::handle target_text, nb::handle scroll_retry, nb::handle preferred_class);

// ---- the element list, natively -------------------------------------------------------------------------
// The elements that get_all_elements gives, as nodes of the parsed dump in list order (`tree` is empty for
// an empty list). Its errors are logged as get_all_elements logs them.
struct ElementNodes {
    std::shared_ptr<const UiTree> tree;
    std::vector<int32_t> nodes;
};
// The element list as nodes, when get_all_elements is the engine's own: queries that read the element
// list then match on the native tree and build dictionaries only for what they return. Nothing when a
// subclass, the class or the instance has replaced get_all_elements: callers then read its dictionaries.
std::optional<ElementNodes> element_nodes(Self self);
// The element dictionaries of the nodes: what get_all_elements returns for them.
nb::list element_dicts(const ElementNodes& elements);

// ---- readings of a parsed dump (native) -------------------------------------------------------------------
// The locator engine: index of the best node in the subtree of `root` for a locator string ("bounds=",
// "xpath=" or text) with an optional class hint (None or text), or -1. Never raises for the bounds and
// path forms; never logs.
int32_t find_node(const UiTree& tree, int32_t root, nb::handle target_text, nb::handle preferred_class);

// The element dictionary of a node with numbers in its bounds ("text", "content-desc", "resource-id",
// "class", "bounds", "center", "clickable", "checked", "focused", "enabled"). Throws nb::index_error
// ("list index out of range") when the bounds hold fewer than four numbers.
nb::dict element_dict(const UiNode& node);

// _parse_bounds: the list of every integer in a bounds text, or None when there is none.
nb::object parse_bounds(std::string_view bounds_text);

// Why the held dump cannot be read as a screen (its dump failed, came back empty or is not XML), or nothing
// when it can or none is held. A screen that could not be read proves no element absent.
std::optional<std::string> unreadable_screen(Self self);

// The centre (x1 + x2) // 2, (y1 + y2) // 2 of the first four bounds numbers as a Python tuple.
// Needs digits.count >= 4.
nb::object center_of(const UiNode& node);

// Records the point of an element that a caller may type into next: the tap of an element (tap) and the
// relational search call it with the (x, y) pair they touch or return; None forgets the last one.
// `self` is the engine object.
void remember_lookup(nb::handle self, nb::handle point);

// A NotImplementedError for an operation whose implementation has not landed yet.
[[noreturn]] void not_implemented(const char* operation);

}  // namespace orvanta::device_runner

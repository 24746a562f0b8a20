// The screen selection popup, opened from the swipe pad's centre: the activities the phone reports as active,
// filtered by a text, and the chosen one locked as the recording context. Device queries here run on the Tk
// thread: the popup is modal and waits for them.
#include <stdexcept>
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/screen_context.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Dark background shared by the popup, its frames, labels and text widgets.
constexpr const char* kBg = "#1E1E1E";
// Prefix of the list row shown when the device query fails; on_select rejects any row starting
// with this text, so an error row can never be locked as a screen.
constexpr const char* kQueryError = "Error querying screens: ";

// Copied by value into every callback; each copy refers to the same Python objects, so all
// callbacks share one listbox, filter variable and cached list.
struct Popup {
    nb::object window_ref;  // weak reference to the recorder window: the popup's commands never keep it alive
    nb::object top;      // the Toplevel
    nb::object listbox;
    nb::object filter;   // var_prefix
    nb::list cached;     // cached_raw_screens
};

// Resolves the weak reference for each use and raises RuntimeError once the recorder window is
// gone, so callbacks fail through their error handlers instead of touching a dead window.
nb::object window_of(const Popup& popup) {
    nb::object window = popup.window_ref();
    if (window.is_none()) py::raise(PyExc_RuntimeError, "the recorder window has closed");
    return window;
}

// Clears the listbox first, so a failed query leaves only the single error row. Keystrokes pass
// force_query false and filter the cached names; the initial fill and Refresh pass true and ask
// the phone again.
void refresh_list(const Popup& popup, bool force_query) {
    popup.listbox.attr("delete")(0, "end");
    catch_ordinary(
        [&] {
            // An empty device result leaves the cache empty, so the next keystroke queries the
            // phone again instead of filtering nothing.
            if (force_query || nb::len(popup.cached) == 0) {
                nb::object screens = field(window_of(popup), "mobile").attr("get_all_active_screens")();
                popup.cached.attr("clear")();
                popup.cached.attr("extend")(screens);
            }
            // The filter is stripped before matching: " ui " keeps any name containing "ui", and a
            // filter of only spaces shows every cached name.
            nb::object wanted = popup.filter.attr("get")().attr("strip")();
            nb::list shown;
            for (nb::handle name : popup.cached)
                if (!truthy(wanted) || py::contains(name, wanted)) shown.append(name);
            // The placeholder keeps the list from being empty; on_select refuses it.
            if (nb::len(shown) == 0) shown.append("unknown");
            for (nb::handle name : shown) popup.listbox.attr("insert")("end", name);
            if (truthy(popup.listbox.attr("size")())) popup.listbox.attr("selection_set")(0);
        },
        [&](const std::string& reason) { popup.listbox.attr("insert")("end", py::to_str(kQueryError + reason)); });
}

// Returns an empty string when the query raises an ordinary error or the app info has no "package"
// key; screen_identifier receives that empty value.
nb::object foreground_package(nb::handle self) {
    nb::object package = nb::str("");
    ignore_ordinary([&] {
        nb::object info = field(self, "mobile").attr("_executor").attr("adb").attr("get_current_app_info")();
        if (truthy(info) && py::contains(info, nb::str("package"))) package = info[nb::str("package")];
    });
    return package;
}

// Validates the highlighted row, builds all four names of the Screen, locks it, then closes the
// popup. Any ordinary error reports against the still-open popup, so the user can pick again.
void on_select(const Popup& popup) {
    nb::object messagebox = this_module.attr("messagebox");
    catch_ordinary(
        [&] {
            nb::object chosen = popup.listbox.attr("curselection")();
            if (!truthy(chosen)) {
                messagebox.attr("showwarning")("No Screen Selected", "Please select a screen first.",
                                               "parent"_a = popup.top);
                return;
            }
            // curselection returns a tuple of indices; only the first is used.
            nb::str selection = nb::str(popup.listbox.attr("get")(chosen[0]));
            if (!truthy(selection) || selection.equal(nb::str("unknown")) ||
                truthy(selection.attr("startswith")("Error querying screens:"))) {
                messagebox.attr("showwarning")("Invalid Screen", "Please select a valid Android screen.",
                                               "parent"_a = popup.top);
                return;
            }
            nb::object window = window_of(popup);
            Screen screen;
            screen.activity = selection;
            screen.class_name = screen_class_name(selection);
            // The variable name comes from the window's own Python method rather than
            // screen_variable_name.
            screen.variable = nb::str(window.attr("_screen_class_to_variable")(screen.class_name));
            screen.screen_id = screen_identifier(selection, foreground_package(window));
            // Runs before destroy: if locking raises, the popup stays open and the error dialog is
            // parented to it.
            lock_screen(window, screen, true);
            popup.top.attr("destroy")();
            // Redraws the window after the lock; the popup is already gone and its grab released.
            window.attr("refresh_screen")();
        },
        [&](const std::string& reason) {
            messagebox.attr("showerror")("Screen Selection Error",
                                         py::to_str("Failed to insert the selected screen:\n\n" + reason),
                                         "parent"_a = popup.top);
        });
}

// The window is held only through a weak reference, so the popup's callbacks never keep a closed
// recorder alive.
void build_popup(nb::handle self) {
    nb::object tk = this_module.attr("tk");
    nb::object root = field(self, "root");
    Popup popup;
    popup.window_ref = py::import("weakref").attr("ref")(self);
    nb::object top = tk.attr("Toplevel")(root);
    popup.top = top;
    top.attr("title")("Select Target Screen");
    top.attr("geometry")("600x400");
    top.attr("configure")("bg"_a = kBg);
    top.attr("transient")(root);
    // The grab routes all input to the popup, making it modal over the root.
    top.attr("grab_set")();
    // Centres the 600x400 popup on the root: a root at x=100 and width 800 gives 100 + 400 - 300 =
    // 200.
    long long x = nb::cast<long long>(root.attr("winfo_x")()) + nb::cast<long long>(root.attr("winfo_width")()) / 2 - 300;
    long long y =
        nb::cast<long long>(root.attr("winfo_y")()) + nb::cast<long long>(root.attr("winfo_height")()) / 2 - 200;
    // Position-only geometry ("+200+150"), keeping the size set above.
    top.attr("geometry")('+' + std::to_string(x) + "+" + std::to_string(y));

    tk.attr("Label")(top, "text"_a = "Select the active screen:", "bg"_a = kBg, "fg"_a = "#FFFFFF",
                     "font"_a = nb::make_tuple("Segoe UI", 11, "bold"))
        .attr("pack")("pady"_a = 10);
    nb::object filter_frame = tk.attr("Frame")(top, "bg"_a = kBg);
    filter_frame.attr("pack")("fill"_a = "x", "padx"_a = 15, "pady"_a = 5);
    tk.attr("Label")(filter_frame, "text"_a = "Filter:", "bg"_a = kBg, "fg"_a = "#FFFFFF",
                     "font"_a = nb::make_tuple("Segoe UI", 10))
        .attr("pack")("side"_a = "left", "padx"_a = nb::make_tuple(0, 5));
    // Starts with "com.", so the first fill shows only names containing it.
    popup.filter = tk.attr("StringVar")("master"_a = top, "value"_a = "com.");
    nb::object entry = tk.attr("Entry")(filter_frame, "textvariable"_a = popup.filter, "bg"_a = "#2D2D2D",
                                        "fg"_a = "#FFFFFF", "insertbackground"_a = "#FFFFFF",
                                        "font"_a = nb::make_tuple("Consolas", 10));
    entry.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = 5);
    entry.attr("focus_set")();
    nb::object list_frame = tk.attr("Frame")(top, "bg"_a = kBg);
    list_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 15, "pady"_a = 5);
    nb::object scrollbar = tk.attr("Scrollbar")(list_frame);
    scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    popup.listbox = tk.attr("Listbox")(list_frame, "bg"_a = "#2D2D2D", "fg"_a = "#D4D4D4",
                                       "selectbackground"_a = "#007ACC", "font"_a = nb::make_tuple("Consolas", 10),
                                       "borderwidth"_a = 0, "highlightthickness"_a = 0,
                                       "yscrollcommand"_a = scrollbar.attr("set"));
    popup.listbox.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    scrollbar.attr("config")("command"_a = popup.listbox.attr("yview"));

    // Each key release refilters the cached names without a device query.
    entry.attr("bind")("<KeyRelease>", nb::cpp_function([popup](nb::handle) { refresh_list(popup, false); },
                                                        nb::name("filter_screens")));
    // The first fill queries the phone synchronously on the Tk thread before the buttons exist;
    // the popup waits for it.
    refresh_list(popup, true);

    nb::object buttons = tk.attr("Frame")(top, "bg"_a = kBg);
    buttons.attr("pack")("pady"_a = 15);
    // A null active_bg leaves the pressed-button colours at Tk's defaults, which is how Cancel is
    // built.
    auto button = [&](const char* label, const char* bg, nb::object font, nb::object command, int width,
                      const char* active_bg) {
        nb::dict options;
        options["text"] = label;
        options["bg"] = bg;
        options["fg"] = "#FFFFFF";
        options["font"] = font;
        options["width"] = width;
        options["command"] = command;
        if (active_bg) {
            options["activebackground"] = active_bg;
            options["activeforeground"] = "#FFFFFF";
        }
        tk.attr("Button")(buttons, **options).attr("pack")("side"_a = "left", "padx"_a = 10);
    };
    button("Insert Screen", "#006699", nb::make_tuple("Segoe UI", 10, "bold"),
           nb::cpp_function([popup]() { on_select(popup); }, nb::name("insert_screen")), 15, "#007ACC");
    button("Refresh", "#444444", nb::make_tuple("Segoe UI", 10),
           nb::cpp_function([popup]() { refresh_list(popup, true); }, nb::name("refresh_screens")), 10, "#555555");
    // Cancel destroys the popup directly; nothing is locked.
    button("Cancel", "#333333", nb::make_tuple("Segoe UI", 10), top.attr("destroy"), 10, nullptr);
}

// Hands a step to run_or_say_busy. The step does not build the popup itself: it posts build_popup
// to the Tk thread with after(0). If posting fails, it posts an error dialog and a screen refresh
// instead.
void action_get_screen(nb::handle self) {
    // Takes its own reference, because the lambdas outlive this call.
    nb::object owner = nb::borrow(self);
    nb::object step = nb::cpp_function(
        [owner]() {
            nb::object root = field(owner, "root");
            bool handed = catch_ordinary(
                [&] {
                    root.attr("after")(0, nb::cpp_function([owner]() { build_popup(owner); }, nb::name("screen_popup")));
                },
                [&](const std::string& reason) {
                    nb::str message = py::to_str("Failed to list screens:\n\n" + reason);
                    root.attr("after")(0, nb::cpp_function(
                                              [owner, message]() {
                                                  this_module.attr("messagebox").attr("showerror")("Error", message);
                                                  owner.attr("refresh_screen")();
                                              },
                                              nb::name("screen_popup_failed")));
                });
            (void)handed;
        },
        nb::name("open_screen_popup"));
    run_or_say_busy(self, step);
}

}  // namespace

// Exposes action_get_screen on the recorder class through def_action.
void bind_screen_popup(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_get_screen", &action_get_screen,
               "Opens the screen selection popup: the phone's active screens, filtered, one of them locked as the "
               "recording context.");
}

}  // namespace orvanta::recorder::actions

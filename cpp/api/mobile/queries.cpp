// Direct queries: each runs the queue through the Mobile's own `execute`, then asks the device engine once
// and hands its answer back. Aliases call the query they name on the same object, so an override of that
// query changes them too.
#include "bindings.hpp"
#include "queued.hpp"
#include "screen_text.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

// Unpacks the index pack into one nb::object parameter per index: index_sequence<0> gives (self,
// object), so the bound method takes exactly one argument after self and passes it straight
// through.
template <std::size_t... I, typename... Extra>
void def_query(std::index_sequence<I...>, nb::class_<Mobile>& cls, const char* method, const char* operation,
               const Extra&... extra) {
    cls.def(method, [operation](nb::handle_t<Mobile> self, arg_object<I>... args) -> nb::object {
        // Runs the queue before reading, so the engine sees the screen after every action queued
        // so far, e.g. a queued tap happens before get_page_source reads.
        flush(self);
        // One engine call with no wait or retry; its answer is returned as it is.
        return engine_of(self).attr(operation)(args...);
    }, extra...);
}

// Binds `method` with N parameters: flush, then the engine's `operation` with the arguments, positionally.
template <std::size_t N, typename... Extra>
void def_query(nb::class_<Mobile>& cls, const char* method, const char* operation, const Extra&... extra) {
    def_query(std::make_index_sequence<N>{}, cls, method, operation, extra...);
}

}  // namespace

// Several methods bound here share names with ElementAPI methods that forward to them with their
// target, such as enabled, get_text and get_all_text.
void bind_queries(Classes& classes) {
    auto& cls = classes.mobile;

    def_query<0>(cls, "get_device_info", "get_device_info", "Returns the device's OS version, model, "
                 "manufacturer, resolution, density and serial.",
        nb::sig("def get_device_info(self) -> dict[str, typing.Any]"));
    // The Python name and the engine operation differ here; the engine's get_screen_hierarchy
    // supplies the XML.
    def_query<0>(cls, "get_page_source", "get_screen_hierarchy", "Returns the XML of the current UI hierarchy.",
        nb::sig("def get_page_source(self) -> str"));
    // Reads once with no polling or timeout, even when the element is not yet enabled.
    def_query<1>(cls, "enabled", "is_enabled", "target"_p, "Whether the element is enabled, from one reading.",
        nb::sig("def enabled(self, target: str) -> bool"));
    def_query<0>(cls, "get_all_texts_displayed", "get_all_text",
                 "Returns the sorted distinct texts and content descriptions on the screen.",
        nb::sig("def get_all_texts_displayed(self) -> list[str]"));
    // get_all_texts_displayed is looked up on the object at each call, so overriding it changes
    // both this alias and find_text.
    def_alias<0>(cls, "get_screen_text", "get_all_texts_displayed", "Alias for get_all_texts_displayed().",
        nb::sig("def get_screen_text(self) -> list[str]"));
    cls.def("find_text", [](nb::handle_t<Mobile> self, nb::object text) {
        // The screen list comes through get_screen_text, which flushes, so every call reads the
        // screen afresh once.
        return any_contains_ignoring_case(self.attr("get_screen_text")(), text);
    }, "text"_p, "Whether some displayed text contains the text, ignoring case.",
        nb::sig("def find_text(self, text: str) -> bool"));
    def_query<0>(cls, "get_all_elements_displayed", "get_all_elements",
                 "Returns one element dictionary per node of the current screen.",
        nb::sig("def get_all_elements_displayed(self) -> list[dict[str, typing.Any]]"));
    def_query<1>(cls, "get_text", "get_element_text", "target"_p,
                 "Returns the element's text (or description, or its subtree's texts); None when not found.",
        nb::sig("def get_text(self, target: str) -> str | None"));
    def_query<1>(cls, "get_all_text", "get_element_text_recursive", "target"_p,
                 "Returns the texts of the element and all its descendants, joined by single spaces.",
        nb::sig("def get_all_text(self, target: str) -> str"));
    // A read-only property that still runs the queue at each access; a result without an activity
    // entry yields 'unknown'.
    cls.def_prop_ro("current_screen_name", [](nb::handle_t<Mobile> self) -> nb::object {
        flush(self);
        return engine_of(self).attr("get_current_app_info")().attr("get")("activity", "unknown");
    }, "Returns the activity/view-controller name of the currently active screen.",
        nb::sig("def current_screen_name(self) -> str"));
    def_query<0>(cls, "get_all_active_screens", "get_all_active_screens",
                 "Returns the activity names found in the activity and window reports.",
        nb::sig("def get_all_active_screens(self) -> list[str]"));
    // ElementAPI.get_attributes asks the engine directly instead of calling this, so an override
    // here does not reach it.
    def_query<1>(cls, "get_element_attributes", "get_element_attributes", "target"_p,
                 "Returns the element dictionary with its visual attributes; empty when not found.",
        nb::sig("def get_element_attributes(self, target: str) -> dict[str, typing.Any]"));
    def_query<0>(cls, "get_focused_element", "get_focused_element",
                 "Returns the focused element with its visual attributes; empty when none.",
        nb::sig("def get_focused_element(self) -> dict[str, typing.Any]"));
    // This alias and the next both call get_focused_element by name, so an override of it reaches
    // all three.
    def_alias<0>(cls, "get_active_element", "get_focused_element", "Alias for get_focused_element().",
        nb::sig("def get_active_element(self) -> dict[str, typing.Any]"));
    def_alias<0>(cls, "get_selected_element", "get_focused_element", "Alias for get_focused_element().",
        nb::sig("def get_selected_element(self) -> dict[str, typing.Any]"));
    // Calls the engine's get_all_text directly rather than through get_all_texts_displayed, so an
    // override of that method does not affect this.
    cls.def("list_elements", [](nb::handle_t<Mobile> self, nb::object) -> nb::object {
        flush(self);
        return engine_of(self).attr("get_all_text")();
    }, "type"_p = "button", "Returns every displayed text; `type` is accepted and not used.",
        nb::sig("def list_elements(self, type: str = 'button') -> list[str]"));
    // The None default is passed on to the engine as it is, by position.
    def_query<1>(cls, "get_logs", "get_logs", "filters"_p = nb::none(),
                 "Returns the device log lines, only those containing one of the filters when given.",
        nb::sig("def get_logs(self, filters: list[str] | None = None) -> list[str]"));
    def_query<0>(cls, "get_api_calls", "get_api_calls", "Returns the network log lines.",
        nb::sig("def get_api_calls(self) -> list[str]"));
    def_query<0>(cls, "get_crash_logs", "get_crash_logs", "Returns the crash log lines.",
        nb::sig("def get_crash_logs(self) -> list[str]"));
    def_query<0>(cls, "get_current_app", "get_current_app_info",
                 "Returns the package and activity of the app in the foreground.",
        nb::sig("def get_current_app(self) -> dict[str, typing.Any]"));
    cls.def("get_performance", [](nb::handle_t<Mobile> self, nb::object package) -> nb::object {
        flush(self);
        // A None or empty package falls back to get_current_app()['package'], which flushes again
        // on the already emptied queue; e.g. get_performance() and get_performance('') both
        // measure the foreground app.
        if (!truthy(package)) package = self.attr("get_current_app")()["package"];
        return engine_of(self).attr("get_performance_stats")(package);
    }, "package"_p = nb::none(),
       "Returns memory (MB) and CPU use of the package, by default of the app in the foreground.",
        nb::sig("def get_performance(self, package: str | None = None) -> dict[str, typing.Any]"));
}

}  // namespace orvanta::mobile

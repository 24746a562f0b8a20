// Windows capture exclusion: SetWindowDisplayAffinity on the root window's frame, through ctypes.windll.user32
// looked up at call time (the module itself never links against user32).
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "utils/privacy_shield/shield.hpp"

namespace orvanta::privacy {

using namespace orvanta::binding;

namespace {

// One direction of the affinity switch: the constant to apply and the three messages logged for
// success, a zero result, or an exception.
struct AffinityStep {
    const char* value_name;  // module constant passed to SetWindowDisplayAffinity
    const char* done;
    const char* refused;
    // The %s receives the exception's message.
    const char* failed;
};

constexpr AffinityStep kExclude{"WDA_EXCLUDEFROMCAPTURE",
                                "Successfully set window display affinity on Windows (WDA_EXCLUDEFROMCAPTURE)",
                                "SetWindowDisplayAffinity failed on Windows.",
                                "Failed to enable Windows screenshot protection: %s"};
constexpr AffinityStep kRestore{"WDA_NONE", "Successfully removed window display affinity (WDA_NONE)",
                                "Failed to remove window display affinity.",
                                "Failed to disable Windows screenshot protection: %s"};

// Returns true only when SetWindowDisplayAffinity returned nonzero. An exception anywhere in the
// body is logged with the failed message and yields false.
bool set_affinity(nb::handle self, const AffinityStep& step) {
    bool accepted = false;
    bool called = catch_ordinary(
        [&] {
            nb::object root = field(self, "root");
            // Processes Tk's pending idle tasks before the window id is read.
            root.attr("update_idletasks")();
            nb::object window_id = root.attr("winfo_id")();
            nb::object user32 = py::import("ctypes").attr("windll").attr("user32");
            // winfo_id is the inner Tk window. GetParent yields the frame holding it, or 0 when
            // there is none, in which case the id itself is used.
            nb::object parent = user32.attr("GetParent")(window_id);
            nb::object handle = truthy(parent) ? parent : window_id;
            nb::object value = py::import("orvanta.utils.privacy_shield").attr(step.value_name);
            accepted = truthy(user32.attr("SetWindowDisplayAffinity")(handle, value));
        },
        [&](const std::string& message) { log("error", step.failed, nb::str(message.c_str())); });
    // Reached only when the body finished; otherwise the failure was already logged.
    if (called) log(accepted ? "info" : "error", accepted ? step.done : step.refused);
    return accepted;
}

}  // namespace

bool enable_windows_protection(nb::handle self) { return set_affinity(self, kExclude); }

bool disable_windows_protection(nb::handle self) { return set_affinity(self, kRestore); }

}  // namespace orvanta::privacy

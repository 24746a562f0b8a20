// IntentMapper: command records in, agent steps out. Stateless; taps read the environment at every call.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::intent {

namespace nb = nanobind;

// The steps of every queued command, in queue order, flattened one level; untranslatable commands add nothing.
nb::list translate_flow(nb::handle self, nb::handle context);

// None, one step, or a list of steps for one command record.
nb::object translate(nb::handle self, nb::handle command);

// A tap: a known resource id's fixed step, the app-launch sequence for the app's display name, or tap_text.
nb::object translate_tap(nb::handle self, nb::handle target);

// The fixed step that replaces a tap on, or a visibility check of, a known target; None for any other target.
nb::object known_resource_tap(nb::handle self, nb::handle target);
nb::object known_resource_verify(nb::handle self, nb::handle target);

}  // namespace orvanta::intent

// Bindings of the engine's core operations, one function per core file, called by bind_core.
#pragma once
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

// ADBRuntime(serial=None, adb_path=None, scrcpy_path=None, log_path=None): sets the fifteen fields.
void construct(Self self, nb::object serial, nb::object adb_path, nb::object scrcpy_path, nb::object log_path);

void bind_runner(RuntimeClass& cls);     // _resolve_tool_path, _run_adb
void bind_hierarchy(RuntimeClass& cls);  // dump and caches, element list
void bind_locator(RuntimeClass& cls);    // _find_node, find_coordinates
void bind_gestures(RuntimeClass& cls);   // tap and touch gestures

}  // namespace orvanta::device_runner

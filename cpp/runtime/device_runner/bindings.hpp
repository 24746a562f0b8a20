// One bind function per area of ADBRuntime; module.cpp calls them in the order of the class's operations.
// Each area lives in its own file and binds its operations with their exact names, parameters and defaults.
#pragma once
#include <nanobind/nanobind.h>

#include "runtime/device_runner/adb_runtime.hpp"

namespace orvanta::device_runner {

using RuntimeClass = nb::class_<ADBRuntime>;

void bind_core(RuntimeClass& cls);              // runner, dump and caches, locator, taps and gestures
void bind_input(RuntimeClass& cls);             // text input, keys and form controls
void bind_queries(RuntimeClass& cls);           // element state and attribute queries
void bind_waits(RuntimeClass& cls);             // waits
void bind_navigation(RuntimeClass& cls);        // element text and tree navigation
void bind_relational(RuntimeClass& cls);        // relational element search
void bind_screenshots(RuntimeClass& cls);       // screenshots and image search
void bind_signature_camera(RuntimeClass& cls);  // signature drawing, photo capture, camera switch
void bind_device_info(RuntimeClass& cls);       // device information and foreground app
void bind_management(RuntimeClass& cls);        // app and device management
void bind_capture(RuntimeClass& cls);           // log and network capture
void bind_media(RuntimeClass& cls);             // screen recording and mirroring
void bind_location(RuntimeClass& cls);          // location

// ChildProcess, the handle type of the long-lived children (captures, mirror): made when the module loads.
void bind_child_process(nb::module_& m);

}  // namespace orvanta::device_runner

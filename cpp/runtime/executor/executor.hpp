// RuntimeExecutor: loads the configuration, picks the device, owns its device engine, opens and closes
// device sessions with their folders, writes the temporary flow file and runs a queue on the engine.
#pragma once
#include <nanobind/nanobind.h>

#include <mutex>

namespace orvanta::executor {

namespace nb = nanobind;

// The fields (config, output_dir, screenshot_dir, recording_dir, temp_dir, translator, adb, _session_active,
// _current_session_name) live in the instance __dict__; the struct holds only native state.
struct RuntimeExecutor {
    // One run at a time: execute, start_session and stop_session hold this re-entrant lock for their whole
    // length (threads waiting for it release the GIL, so the run holding it keeps going).
    std::recursive_mutex run_mutex;
};

using Self = nb::pointer_and_handle<RuntimeExecutor>;

// Holds the executor's run lock; waits for it with the GIL released.
class RunLock {
public:
    explicit RunLock(nb::handle self);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    std::recursive_mutex& mutex_;
};

void construct(Self self);
void start_session(nb::handle self);
void stop_session(nb::handle self);
void cleanup_all(nb::handle self);
void purge_old_recordings(nb::handle self);
nb::object generate_flow_file(nb::handle self, nb::handle context);
void execute(nb::handle self, nb::handle context);

// Runs one record on the engine by the dispatch table; classes are the record classes in table order.
void dispatch(nb::handle self, nb::handle classes, nb::handle cmd);
// The record classes of the dispatch table, in table order, taken by name from orvanta.commands.core.
nb::list dispatch_classes();

}  // namespace orvanta::executor

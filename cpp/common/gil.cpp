#include "common/gil.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "common/pytext.hpp"

namespace nb = nanobind;

namespace orvanta::gil {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable all_passed;
    bool closed = false;
    int passing = 0;         // threads through the gate that do not hold the GIL yet
    std::thread::id closer;  // goes on after the gate closed: the thread that ends the interpreter
};

constexpr const char* kCapsule = "orvanta._common._exit_gate";

// The process's one gate (orvanta._common's), found under the GIL by the first release in each module; when it
// cannot be found, nothing is held back.
std::atomic<Gate*> known_gate{nullptr};

void find_gate() {
    if (known_gate.load(std::memory_order_acquire) != nullptr) return;
    auto* gate = static_cast<Gate*>(PyCapsule_Import(kCapsule, 0));
    if (gate == nullptr) PyErr_Clear();
    else known_gate.store(gate, std::memory_order_release);
}

bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// Never returns: the thread waits here, holding no lock, until the process ends.
[[noreturn]] void park() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// The atexit function: closes the gate, then lets the threads already through it take the GIL before the
// interpreter goes on to finalize.
void close_gate(Gate& gate) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.closed = true;
    gate.closer = std::this_thread::get_id();
    if (gate.passing == 0) return;
    lock.unlock();
    PyThreadState* state = PyEval_SaveThread();
    lock.lock();
    gate.all_passed.wait(lock, [&] { return gate.passing == 0; });
    lock.unlock();
    PyEval_RestoreThread(state);
}

// In a child made by fork() only the forking thread lives on: no other thread passes the gate or holds its lock
// there, whatever the parent's threads were doing at that moment.
void reopen_after_fork(Gate& gate) {
    new (&gate.mutex) std::mutex();
    new (&gate.all_passed) std::condition_variable();
    gate.closed = false;
    gate.passing = 0;
    gate.closer = std::this_thread::get_id();
}

int drop_pending(void* object) {
    Py_DECREF(static_cast<PyObject*>(object));
    return 0;
}

}  // namespace

namespace detail {

PyThreadState* let_go() {
    find_gate();
    return PyEval_SaveThread();
}

bool pass() {
    Gate* gate = known_gate.load(std::memory_order_acquire);
    if (gate == nullptr) return false;
    std::unique_lock<std::mutex> lock(gate->mutex);
    if ((gate->closed || finalizing()) && std::this_thread::get_id() != gate->closer) {
        lock.unlock();
        park();
    }
    ++gate->passing;
    return true;
}

void passed(bool counted) {
    if (!counted) return;
    Gate* gate = known_gate.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(gate->mutex);
    if (--gate->passing == 0) gate->all_passed.notify_all();
}

}  // namespace detail

void drop(PyObject* object) {
    if (object == nullptr || !Py_IsInitialized()) return;
    if (PyGILState_Check()) {
        Py_DECREF(object);
        return;
    }
    Py_AddPendingCall(drop_pending, object);  // a full queue keeps the reference: a small leak, never a crash
}

void install_exit_gate(nb::module_& module) {
    // Never freed: a parked thread may still look at it while the process ends.
    static Gate* const gate = new Gate();
    // Until the atexit function names the thread that ends the interpreter: the one that imports the package.
    gate->closer = std::this_thread::get_id();
    nb::object capsule = nb::steal(PyCapsule_New(gate, kCapsule, nullptr));
    if (!capsule.is_valid()) throw nb::python_error();
    module.attr("_exit_gate") = capsule;
    py::import("atexit").attr("register")(nb::cpp_function([] { close_gate(*gate); }));
#ifndef _WIN32
    pthread_atfork(nullptr, nullptr, [] { reopen_after_fork(*gate); });
#endif
}

}  // namespace orvanta::gil

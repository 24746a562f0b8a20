// Letting the GIL go around native work and taking it back: one way, for every module.
//
// A daemon thread may still be inside native work when the interpreter ends. Python 3.11 to 3.13 end such a
// thread when it next takes the GIL, with a forced unwind through its C++ frames, and that unwind aborts the
// process where it meets a frame that may not throw (a destructor, nanobind's dispatch). So a thread that comes
// back from native work once the interpreter has begun to end never takes the GIL again: it blocks for ever, as
// Python 3.14 makes daemon threads do, and the process ends around it.
//
// "Begun to end" is a gate that orvanta._common closes from an atexit function: after the threading module has
// joined the non-daemon threads, before the interpreter finalizes (or once it finalizes, whichever comes first).
// Closing it lets the threads already on their way to the GIL through first, so none still waits for the GIL
// when finalizing begins; the thread that closes it (the one that ends the interpreter) goes on as before.
// Every module finds the one gate through a capsule of orvanta._common, which the package imports first. A child
// made by fork() starts with the gate open and no thread on its way (the parent's other threads are not there).
//
//     std::string text = gil::released([&] { return read_all(fd); });   // no Python object inside
//     gil::held([&] { return PyErr_CheckSignals(); });                   // from native code, GIL held or not
//
// Neither takes the GIL inside a destructor.
#pragma once
#include <Python.h>
#include <nanobind/nanobind.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace orvanta::gil {

namespace detail {

PyThreadState* let_go();  // GIL held: finds the gate (the first time) and lets the GIL go
bool pass();              // through the gate on the way to the GIL; never returns once it has closed
void passed(bool counted);  // the GIL is held again: after pass() returned `counted`

// How many released() blocks this thread is inside without having taken the GIL back. held() trusts this over
// PyGILState_Check, which answers "held" in every thread once the interpreter has finalized.
inline thread_local int released_depth = 0;

struct ReleasedScope {
    ReleasedScope() { ++released_depth; }
    ~ReleasedScope() { --released_depth; }
};

}  // namespace detail

// Runs `work` with the GIL released and returns what it returns; a C++ exception it throws is thrown again once
// the GIL is held. `work` touches no Python object. The GIL is held on entry and on return.
template <class Work>
std::invoke_result_t<Work&> released(Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        released([&] {
            work();
            return true;
        });
    } else {
        PyThreadState* state = detail::let_go();
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            detail::ReleasedScope scope;
            result.emplace(work());
#if defined(__GLIBCXX__)
        } catch (abi::__forced_unwind&) {
            throw;  // a cancelled thread unwinds on
#endif
        } catch (...) {
            failure = std::current_exception();
        }
        bool counted = detail::pass();
        PyEval_RestoreThread(state);
        detail::passed(counted);
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// Runs `work` with the GIL held, from native code that may run without it (a wait's signal check): takes it,
// through the gate, when this thread does not hold it, and lets it go again afterwards.
template <class Work>
std::invoke_result_t<Work&> held(Work&& work) {
    if (detail::released_depth == 0 && PyGILState_Check()) return work();
    bool counted = detail::pass();
    struct Taken {
        int depth = std::exchange(detail::released_depth, 0);
        PyGILState_STATE state = PyGILState_Ensure();
        ~Taken() {
            PyGILState_Release(state);  // lets the GIL go, never takes it
            detail::released_depth = depth;
        }
    } taken;
    detail::passed(counted);
    return work();
}

// Drops a reference from any thread without taking the GIL (for destructors): at once when this thread holds
// the GIL, else handed to the interpreter's main thread; left alone once the interpreter has ended.
void drop(PyObject* object);

// orvanta._common's part: makes the gate, its capsule and the atexit function that closes it.
void install_exit_gate(nanobind::module_& module);

}  // namespace orvanta::gil

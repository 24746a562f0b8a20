// orvanta.deferred_checks: checks that record their failures instead of stopping the test, reported
// together at a checkpoint or at the end of a `deferred_checks()` block.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "deferred_checks.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace orvanta::deferred_checks {


namespace {

// One `with deferred_checks() as soft:` block: a new collector on entry, its checkpoint on a normal exit.
// An error leaving the block passes unchanged and leaves the recorded failures on the collector.
struct Block {
    bool entered = false;
};

nb::object enter(nb::pointer_and_handle<Block> self) {
    if (self.p->entered) {
        py::raise(PyExc_RuntimeError, "a deferred_checks() block can be entered only once");
    }
    self.p->entered = true;
    nb::object collector = this_module.attr("SoftAssert")();
    set_field(self.h, "collector", collector);
    return collector;
}

bool leave(nb::handle self, nb::handle error_type, nb::handle, nb::handle) {
    if (error_type.is_none()) field(self, "collector").attr("assert_all")();
    return false;
}

}  // namespace

}  // namespace orvanta::deferred_checks

NB_MODULE(deferred_checks, m) {
    using namespace orvanta::deferred_checks;
    m.doc() = "Soft assertions \u2014 collect multiple failures in one test.";
    m.attr("logger") = py::import("logging").attr("getLogger")("orvanta.deferred_checks");
    add_records(m);
    add_collector(m);

    nb::class_<Block>(m, "_DeferredChecksBlock", nb::dynamic_attr(), "One block of deferred checks.")
        .def(nb::init<>())
        .def("__enter__", &enter, nb::sig("def __enter__(self) -> SoftAssert"))
        .def("__exit__", &leave, "exc_type"_p, "exc"_p, "tb"_p,
             nb::sig("def __exit__(self, exc_type: type[BaseException] | None, exc: BaseException | None, "
                     "tb: object) -> bool"));

    m.def("deferred_checks", [] { return py::import("orvanta.deferred_checks").attr("_DeferredChecksBlock")(); },
          nb::sig("def deferred_checks() -> _DeferredChecksBlock"),
          "Context manager that collects soft assertions and raises at exit.");
}

// orvanta.runtime.adapter: RuntimeAdapter, the abstract interface of an execution back end.
// The class is made with abc.ABCMeta, so Python itself refuses to create it, or a subclass that leaves one of
// its eight operations without an implementation. Each operation is an AbstractOperation: a descriptor that
// binds like a function, carries __isabstractmethod__, a name and an inspect signature, checks its arguments
// against that signature and returns None.
#include <nanobind/nanobind.h>

#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

// No native state: __name__, __qualname__, __doc__ and __signature__ live in the instance __dict__, where
// inspect, pydoc and help() find them as they find a function's.
struct AbstractOperation {};

using Self = nb::pointer_and_handle<AbstractOperation>;

void construct(Self self, nb::object name, nb::object doc, nb::object signature) {
    new (self.p) AbstractOperation();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "__name__", name);
    set_field(self.h, "__qualname__", py::to_str("RuntimeAdapter." + py::str(name)));
    set_field(self.h, "__doc__", doc);
    set_field(self.h, "__signature__", signature);
}

// Functions bind to instances; on the class the operation itself is returned.
PyObject* operation_get(PyObject* self, PyObject* instance, PyObject*) {
    if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, instance);
}

PyType_Slot operation_slots[] = {{Py_tp_descr_get, reinterpret_cast<void*>(operation_get)}, {0, nullptr}};

// The body of every operation does nothing: the arguments are only checked against the signature.
void call(nb::handle self, nb::args args, nb::kwargs kwargs) {
    field(self, "__signature__").attr("bind")(*args, **kwargs);  // TypeError for arguments it lacks
}

nb::object repr(nb::handle self) {
    return py::to_str("<abstract operation " + py::str(field(self, "__qualname__")) + ">");
}

struct Param {
    const char* name;
    const char* type;  // annotation: "str" or "int"
    bool defaults_to_none = false;
};

nb::object make_signature(const std::vector<Param>& params) {
    nb::module_ inspect = py::import("inspect");
    nb::object Parameter = inspect.attr("Parameter");
    nb::object kind = Parameter.attr("POSITIONAL_OR_KEYWORD");
    nb::object builtins = py::import("builtins");
    nb::list items;
    items.append(Parameter("self", kind));
    for (const Param& p : params) {
        nb::object annotation = builtins.attr(p.type);
        if (p.defaults_to_none)
            items.append(Parameter(p.name, kind, "default"_a = nb::none(), "annotation"_a = annotation));
        else
            items.append(Parameter(p.name, kind, "annotation"_a = annotation));
    }
    return inspect.attr("Signature")(items);
}

}  // namespace

NB_MODULE(adapter, m) {
    m.doc() = "The abstract interface of runtime execution adapters.";

    nb::class_<AbstractOperation> operation(m, "AbstractOperation", nb::dynamic_attr(),
                                            nb::type_slots(operation_slots),
                                            "An abstract operation of RuntimeAdapter: its body does nothing.");
    operation
        .def("__init__", &construct, "name"_p, "doc"_p, "signature"_p,
             nb::sig("def __init__(self, name: str, doc: str | None, signature: inspect.Signature) -> None"))
        .def("__call__", &call, nb::sig("def __call__(self, *args: object, **kwargs: object) -> None"))
        .def("__repr__", &repr, nb::sig("def __repr__(self) -> str"));
    operation.attr("__isabstractmethod__") = true;

    struct OperationRow {
        const char* name;
        std::vector<Param> params;
        const char* doc;
    };
    const OperationRow operations[] = {
        {"tap", {{"target", "str"}}, nullptr},
        {"fill", {{"field", "str"}, {"value", "str"}}, nullptr},
        {"clear", {{"field", "str"}}, nullptr},
        {"scroll", {{"direction", "str"}}, nullptr},
        {"visible", {{"target", "str"}}, nullptr},
        {"wait", {{"condition", "str"}, {"timeout", "int"}}, nullptr},
        {"screenshot", {{"name", "str", true}}, nullptr},
        {"execute_flow", {{"flow_file", "str"}}, "Executes a generated runtime flow."},
    };

    nb::dict ns;
    ns["__module__"] = "orvanta.runtime.adapter";
    ns["__qualname__"] = "RuntimeAdapter";
    ns["__doc__"] = "Base interface for runtime execution adapters.";
    for (const OperationRow& op : operations) {
        nb::object doc = op.doc ? nb::object(nb::str(op.doc)) : nb::none();
        ns[op.name] = operation(op.name, doc, make_signature(op.params));
    }
    nb::object meta = py::import("abc").attr("ABCMeta");
    m.attr("RuntimeAdapter") = meta("RuntimeAdapter", nb::make_tuple(), ns);
}

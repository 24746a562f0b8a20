// orvanta.runtime.adapter: RuntimeAdapter, the abstract interface of an execution back end.
// The class is made with abc.ABCMeta, so Python itself refuses to create it, or a subclass that leaves one of
// its eight operations without an implementation. Each operation is an AbstractOperation: a descriptor that
// binds like a function, carries __isabstractmethod__ and an inspect signature, checks its arguments against
// that signature and returns None.
#include <nanobind/nanobind.h>

#include <string>
#include <vector>

namespace nb = nanobind;
using namespace nb::literals;

namespace {

struct AbstractOperation {
    std::string name;
    nb::object doc;        // None or the documentation text
    nb::object signature;  // inspect.Signature, "self" first
};

// Functions bind to instances; on the class the operation itself is returned.
PyObject* operation_get(PyObject* self, PyObject* instance, PyObject*) {
    if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, instance);
}

PyType_Slot operation_slots[] = {{Py_tp_descr_get, reinterpret_cast<void*>(operation_get)}, {0, nullptr}};

struct Param {
    const char* name;
    const char* type;          // annotation: "str" or "int"
    bool defaults_to_none = false;
};

nb::object make_signature(const std::vector<Param>& params) {
    nb::module_ inspect = nb::module_::import_("inspect");
    nb::object Parameter = inspect.attr("Parameter");
    nb::object kind = Parameter.attr("POSITIONAL_OR_KEYWORD");
    nb::object builtins = nb::module_::import_("builtins");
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

    nb::class_<AbstractOperation>(m, "AbstractOperation", nb::type_slots(operation_slots),
                                  "An abstract operation of RuntimeAdapter: its body does nothing.")
        .def("__call__",
             [](const AbstractOperation& op, nb::args args, nb::kwargs kwargs) {
                 op.signature.attr("bind")(*args, **kwargs);  // TypeError for arguments the operation lacks
             })
        .def_prop_ro("__isabstractmethod__", [](const AbstractOperation&) { return true; })
        .def("__repr__", [](const AbstractOperation& op) { return "<abstract operation RuntimeAdapter." + op.name + ">"; })
        .def_prop_ro("__doc__", [](const AbstractOperation& op) { return op.doc; })
        .def_prop_ro("__signature__", [](const AbstractOperation& op) { return op.signature; });

    struct Spec {
        const char* name;
        std::vector<Param> params;
        const char* doc;
    };
    const Spec operations[] = {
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
    for (const Spec& op : operations) {
        nb::object doc = op.doc ? nb::object(nb::str(op.doc)) : nb::none();
        ns[op.name] = nb::cast(AbstractOperation{op.name, doc, make_signature(op.params)});
    }
    nb::object meta = nb::module_::import_("abc").attr("ABCMeta");
    m.attr("RuntimeAdapter") = meta("RuntimeAdapter", nb::make_tuple(), ns);
}

// What the output console says about a script line that failed: the error's type and text, and for an `assert`
// without a message the failing expression with the values it compared. The values are caught as the line
// computes them (the assert's test is rewritten to pass them through a check function), so nothing runs twice:
// an assert on a device read reads the device once.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The check functions the rewritten asserts call, found in the module's globals (the globals of every line).
const char* const kCompareCheck = "_assert_compared";
const char* const kValueCheck = "_assert_value";

// A value as the failure shows it: its repr, cut after a few hundred characters.
std::string shown(nb::handle value) {
    constexpr size_t kLongest = 240;
    std::string text = py::repr(value);
    if (text.size() <= kLongest) return text;
    // Cut on a character boundary of the UTF-8 text.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

// "assert <expression>", then "<label>: <values>" when the values say more than the expression itself.
[[noreturn]] void fail(const std::string& expression, const char* label, const std::string& values) {
    std::string message = "assert " + expression;
    if (values != expression) message += "\n  " + std::string(label) + ": " + values;
    py::raise(PyExc_AssertionError, message);
}

struct Operator {
    const char* node;    // the ast class of the comparison
    const char* symbol;  // as the line writes it
};
constexpr Operator kOperators[] = {
    {"Eq", "=="}, {"NotEq", "!="}, {"Lt", "<"},   {"LtE", "<="}, {"Gt", ">"},
    {"GtE", ">="}, {"Is", "is"},  {"IsNot", "is not"}, {"In", "in"}, {"NotIn", "not in"},
};

// `left <symbol> right`, evaluated as Python evaluates the comparison.
nb::object compare(nb::handle left, const std::string& symbol, nb::handle right) {
    auto rich = [&](int op) {
        PyObject* result = PyObject_RichCompare(left.ptr(), right.ptr(), op);
        if (!result) throw nb::python_error();
        return nb::steal(result);
    };
    if (symbol == "==") return rich(Py_EQ);
    if (symbol == "!=") return rich(Py_NE);
    if (symbol == "<") return rich(Py_LT);
    if (symbol == "<=") return rich(Py_LE);
    if (symbol == ">") return rich(Py_GT);
    if (symbol == ">=") return rich(Py_GE);
    if (symbol == "is") return nb::bool_(left.is(right));
    if (symbol == "is not") return nb::bool_(!left.is(right));
    if (symbol == "in") return nb::bool_(py::contains(right, left));
    if (symbol == "not in") return nb::bool_(!py::contains(right, left));
    py::raise(PyExc_ValueError, "unknown comparison: " + symbol);
}

nb::object assert_compared(nb::handle left, nb::handle symbol, nb::handle right, nb::handle expression) {
    std::string op = py::utf8(symbol);
    if (truthy(compare(left, op, right))) return nb::bool_(true);
    fail(py::utf8(expression), "compared", shown(left) + " " + op + " " + shown(right));
}

nb::object assert_value(nb::handle value, nb::handle expression) {
    if (truthy(value)) return nb::bool_(true);
    fail(py::utf8(expression), "value", shown(value));
}

// The failure text of an assert's test: its source in the line, or the unparsed node when the source has
// no such segment.
nb::object expression_text(nb::handle ast, nb::handle source, nb::handle test) {
    nb::object segment = ast.attr("get_source_segment")(source, test);
    return segment.is_none() ? ast.attr("unparse")(test) : segment;
}

nb::object check_call(nb::handle ast, const char* function, nb::list args) {
    return ast.attr("Call")("func"_a = ast.attr("Name")("id"_a = function, "ctx"_a = ast.attr("Load")()),
                            "args"_a = args, "keywords"_a = nb::list());
}

// Every assert without a message asserts a check call instead of its test: the call returns True when the
// test holds and raises the explained AssertionError when it does not. Asserts with a message say what
// their author wants and stay as they are.
void explain_asserts(nb::handle ast, nb::handle source, nb::handle tree) {
    nb::object assert_class = ast.attr("Assert"), compare_class = ast.attr("Compare");
    nb::list asserts;
    for (nb::handle node : ast.attr("walk")(tree))
        if (nb::isinstance(node, assert_class) && node.attr("msg").is_none()) asserts.append(node);
    for (nb::handle node : asserts) {
        nb::object test = node.attr("test");
        nb::object expression = ast.attr("Constant")(expression_text(ast, source, test));
        nb::list args;
        bool compared = false;
        if (nb::isinstance(test, compare_class) && nb::len(nb::object(test.attr("ops"))) == 1) {
            nb::object op = test.attr("ops")[0];
            for (const Operator& known : kOperators) {
                if (!nb::isinstance(op, ast.attr(known.node))) continue;
                compared = true;
                args.append(test.attr("left"));
                args.append(ast.attr("Constant")(known.symbol));
                args.append(test.attr("comparators")[0]);
                break;
            }
        }
        if (!compared) args.append(test);
        args.append(expression);
        nb::object call = check_call(ast, compared ? kCompareCheck : kValueCheck, args);
        node.attr("test") = ast.attr("copy_location")(call, test);
    }
    ast.attr("fix_missing_locations")(tree);
}

}  // namespace

namespace statements {

nb::object compile(nb::handle source) {
    nb::module_ ast = py::import("ast");
    nb::object tree = ast.attr("parse")(source, "<string>", "exec");
    // Run with -O, asserts do not run at all: nothing to explain.
    if (nb::cast<long>(py::import("sys").attr("flags").attr("optimize")) == 0) explain_asserts(ast, source, tree);
    return py::import("builtins").attr("compile")(tree, "<string>", "exec");
}

nb::object failure_text(nb::handle error) {
    nb::object name = error.type().attr("__name__");
    nb::str text = nb::str(error);
    if (nb::len(text) == 0) return name;
    return nb::str(name) + nb::str(": ") + text;
}

void bind_checks(nb::module_& module) {
    module.def(kCompareCheck, &assert_compared, "left"_p, "op"_p, "right"_p, "expression"_p,
               nb::sig("def _assert_compared(left: object, op: str, right: object, expression: str) -> bool"),
               "The check of a Studio line's `assert left op right`: True when it holds, else an AssertionError "
               "naming the expression and the compared values.");
    module.def(kValueCheck, &assert_value, "value"_p, "expression"_p,
               nb::sig("def _assert_value(value: object, expression: str) -> bool"),
               "The check of a Studio line's `assert value`: True when the value is true, else an AssertionError "
               "naming the expression and the value.");
}

}  // namespace statements

}  // namespace orvanta::recorder

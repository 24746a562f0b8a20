// The parsed UI hierarchy dump: a compact, immutable native tree built once per dump text.
//
// Nodes are the XML elements of the dump in document order (pre-order: the root element first, each
// element before its children, children in their order). Node i's subtree is the contiguous index range
// [i, nodes[i].end). Attribute values read exactly as Python's ElementTree reports them. A tree is never
// changed after it is built, so threads may share it through std::shared_ptr<const UiTree>.
#pragma once
#include <nanobind/nanobind.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::device_runner {

namespace nb = nanobind;

// A dump that is not well-formed XML. what() is the XML parser's message, e.g.
// "not well-formed (invalid token): line 1, column 42"; line and column are 1-based and 0-based.
struct ParseError : std::runtime_error {
    int line = 0;
    int column = 0;
    ParseError(const std::string& message, int line_, int column_)
        : std::runtime_error(message), line(line_), column(column_) {}
};

// Raises xml.etree.ElementTree.ParseError (message, .position) for a ParseError, the type that a
// caller who parses a dump in Python would see.
[[noreturn]] void raise_parse_error(const ParseError& error);

// Digit runs of a "bounds" attribute: every run of ASCII decimal digits, taken as a non-negative integer.
// Values with more than 18 digits saturate natively (`huge` is set); the Python-facing readings rebuild
// them exactly from the digit text.
struct BoundsDigits {
    int count = 0;          // number of digit runs in the whole text
    int64_t value[4] = {};  // the first four runs
    bool huge = false;      // one of the first four runs has more than 18 digits
};
BoundsDigits scan_bounds(std::string_view text);

// Calls f(run) for every run of ASCII decimal digits in text, in order.
template <typename F>
void for_each_digit_run(std::string_view text, F&& f) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        f(text.substr(start, i - start));
    }
}

// The value of a digit run; runs longer than 18 digits keep only their first 18.
inline int64_t digit_run_value(std::string_view run) {
    int64_t value = 0;
    for (size_t k = 0; k < run.size() && k < 18; ++k) value = value * 10 + (run[k] - '0');
    return value;
}

// One attribute of an element while its node is built: its name and its value after XML attribute
// normalisation (entity and character references decoded, literal tabs and line ends as blanks), viewing
// the dump text or, for a normalised value, the tree's own storage. Block reads of up to kTextPadding
// bytes from any name or value stay inside readable memory.
struct UiAttribute {
    const char* name;
    const char* value;
    uint32_t name_size, value_size;
};

constexpr size_t kTextPadding = 64;

struct UiNode {
    std::string_view tag;  // the element's name
    int32_t parent = -1;   // index of the parent element, -1 for the root
    int32_t end = 0;       // one past the last index of this node's subtree

    // Raw attribute values as in the dump; `has_*` false when the attribute is missing.
    std::string_view text, content_desc, resource_id, class_name, bounds;
    bool has_text = false, has_content_desc = false, has_resource_id = false, has_class = false,
         has_bounds = false;
    // "clickable", "checked", "focused", "enabled", "password" are exactly the text "true".
    bool clickable = false, checked = false, focused = false, enabled = false, password = false;

    // text, content-desc, resource-id with Unicode white space removed at both ends (Python's str.strip()).
    std::string_view text_trim, desc_trim, id_trim;
    // The same three lower-cased (Python's str.lower()).
    std::string_view text_lower, desc_lower, id_lower;

    BoundsDigits digits;  // scan_bounds(bounds)
};

struct UiTree {
    std::vector<UiNode> nodes;  // document order; never empty for a parsed dump
    // The text that names and values view: the dump text itself when it can be read in place (`source`,
    // the str or bytes holding it, is then kept alive with the tree), else a padded copy in `buffer`.
    PyObject* source = nullptr;
    std::string buffer;
    std::vector<std::unique_ptr<char[]>> normalised;  // values changed by normalisation, each padded
    std::string lowered;                               // storage of the lower-cased views

    UiTree() = default;
    UiTree(const UiTree&) = delete;
    UiTree& operator=(const UiTree&) = delete;
    ~UiTree();  // releases `source` (gil::drop: never takes the GIL)

    // Direct children of node i, in document order.
    std::vector<int32_t> children(int32_t i) const;

};

// Parses dump text (UTF-8). The common form of a dump (declaration, elements with attributes, white space)
// is read natively by a single-pass scanner; anything else (comments, CDATA, DOCTYPE, text with
// references, malformed markup) goes to Python's ElementTree. Throws ParseError, with ElementTree's
// message, for text that is not well-formed XML. Needs the GIL: non-ASCII texts are lower-cased by Python.
// `source`, when given, is the immutable str or bytes whose NUL-terminated buffer `utf8` is: the scanner
// then reads it in place, without a copy, and the tree keeps a reference to it.
std::shared_ptr<const UiTree> parse_ui_dump(std::string_view utf8, PyObject* source = nullptr);

// Builds a tree from an xml.etree.ElementTree element (its subtree, pre-order as root.iter()), so the
// locator engine also serves elements parsed in Python.
std::shared_ptr<const UiTree> tree_from_element(nb::handle element);

// Python's str.strip() over UTF-8 text: the white-space characters of Unicode.
std::string_view strip_unicode(std::string_view text);

// Python's str.lower() of UTF-8 text: natively from Python's Unicode tables; a text with a capital sigma or
// bytes that are not UTF-8 through Python itself (GIL held).
std::string lower_text(std::string_view text);

}  // namespace orvanta::device_runner

// Parsing a UI hierarchy dump into the native tree, and the text rules its readings share.
#include "runtime/device_runner/ui_tree.hpp"

#include <nanobind/stl/string.h>

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/lower_case.hpp"
#include "runtime/device_runner/tree_builder.hpp"

namespace orvanta::device_runner {

namespace {

// The code point of the UTF-8 sequence at text[i], and its length (1 for a stray byte).
char32_t decode_at(std::string_view text, size_t i, size_t& length) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > text.size()) n = 1;
    length = n;
    if (n == 1) return c;
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
}

// The characters for which Python's str.isspace() is true.
bool is_space(char32_t cp) {
    if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
    if (cp < 0x85) return false;
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The code point of the well-formed UTF-8 sequence at text[i] (as Python's decoder accepts it: no
// overlong forms, no surrogates, nothing above U+10FFFF) and its length; false for anything else.
bool decode_strict(std::string_view text, size_t i, char32_t& cp, size_t& length) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    auto continuation = [&](size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    unsigned char c = byte(i);
    if (c >= 0xC2 && c <= 0xDF) {
        if (!continuation(i + 1)) return false;
        cp = (char32_t{c} & 0x1F) << 6 | (byte(i + 1) & 0x3F);
        length = 2;
        return true;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2)) return false;
        cp = (char32_t{c} & 0x0F) << 12 | (char32_t{byte(i + 1)} & 0x3F) << 6 | (byte(i + 2) & 0x3F);
        length = 3;
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
        cp = (char32_t{c} & 0x07) << 18 | (char32_t{byte(i + 1)} & 0x3F) << 12 | (char32_t{byte(i + 2)} & 0x3F) << 6 |
             (byte(i + 3) & 0x3F);
        length = 4;
        return cp >= 0x10000 && cp <= 0x10FFFF;
    }
    return false;
}

// Appends Python's str.lower() of UTF-8 text to `out`, natively: each code point's full lower-case
// mapping from the interpreter's own str.lower() (U+0130 becomes two code points). False, with `out` partly
// written, for text that holds a capital sigma (whose small form depends on its neighbours) or bytes
// that are not UTF-8: Python lowers those.
bool append_lowered(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t length = 0;
        if (!decode_strict(text, i, cp, length) || cp == 0x3A3) return false;
        std::string_view mapped = lower_case_utf8(cp);
        if (mapped.empty())
            out.append(text.data() + i, length);
        else
            out += mapped;
        i += length;
    }
    return true;
}

// Python's str.lower() of UTF-8 text that append_lowered refused.
std::string lower_through_python(std::string_view text) {
    nb::object value = nb::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
    if (!value.is_valid()) throw nb::python_error();
    return py::utf8(value.attr("lower")());
}

}  // namespace

int32_t TreeBuilder::start_node(std::string_view tag, int32_t parent) {
    int32_t index = static_cast<int32_t>(tree_.nodes.size());
    UiNode& node = tree_.nodes.emplace_back();
    node.tag = tag;
    node.parent = parent;
    current_.clear();
    return index;
}

namespace {

// The attributes that the readings of a node use.

Known classify(std::string_view name) {
    // Fixed-size comparisons compile to a few loads; the name's size is known from the case.
    const char* n = name.data();
    switch (name.size()) {
        case 4: return std::memcmp(n, "text", 4) == 0 ? kText : kOther;
        case 5: return std::memcmp(n, "class", 5) == 0 ? kClass : kOther;
        case 6: return std::memcmp(n, "bounds", 6) == 0 ? kBounds : kOther;
        case 7:
            if (std::memcmp(n, "checked", 7) == 0) return kChecked;
            if (std::memcmp(n, "focused", 7) == 0) return kFocused;
            if (std::memcmp(n, "enabled", 7) == 0) return kEnabled;
            return kOther;
        case 8: return std::memcmp(n, "password", 8) == 0 ? kPassword : kOther;
        case 9: return std::memcmp(n, "clickable", 9) == 0 ? kClickable : kOther;
        case 11: return std::memcmp(n, "resource-id", 11) == 0 ? kId : kOther;
        case 12: return std::memcmp(n, "content-desc", 12) == 0 ? kDesc : kOther;
        default: return kOther;
    }
}

// The value of a run of one to eight ASCII digits, eight bytes at a time (the bytes after the run are read
// and ignored).
inline int64_t eight_digit_value(const char* p, int length) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    v <<= 8 * (8 - length);  // the run's digits in the high bytes, zeros (leading zero digits) below
    v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return static_cast<int64_t>((v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// scan_bounds of a value in a tree's text storage, whose padding lets 40 bytes be read from its start.
BoundsDigits scan_bounds_padded(std::string_view text) {
#if defined(__SSE2__)
    size_t n = text.size();
    if (n == 0) return {};  // also a missing attribute, which views no storage
    if (n > 32) return scan_bounds(text);
    const char* p = text.data();
    const __m128i below = _mm_set1_epi8('0' - 1), above = _mm_set1_epi8('9' + 1);
    auto digit_bits = [&](const char* at) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<uint64_t>(
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(c, below), _mm_cmplt_epi8(c, above)))));
    };
    uint64_t digits_at = (digit_bits(p) | (digit_bits(p + 16) << 16)) & ((uint64_t{1} << n) - 1);
    uint64_t starts = digits_at & ~(digits_at << 1);
    BoundsDigits digits;
    for (; starts; starts &= starts - 1, ++digits.count) {
        if (digits.count >= 4) continue;  // only counted
        int at = std::countr_zero(starts);
        int length = std::countr_one(digits_at >> at);
        if (length <= 8) {
            digits.value[digits.count] = eight_digit_value(p + at, length);
        } else {
            digits.value[digits.count] = digit_run_value(std::string_view(p + at, static_cast<size_t>(length)));
            if (length > 18) digits.huge = true;
        }
    }
    return digits;
#else
    return scan_bounds(text);
#endif
}

bool is_true(std::string_view value) { return value.size() == 4 && std::memcmp(value.data(), "true", 4) == 0; }

}  // namespace

void TreeBuilder::end_start_tag(int32_t index, bool same_names) {
    UiNode& node = tree_.nodes[index];
    uint32_t count = static_cast<uint32_t>(current_.size());
    const UiAttribute* attributes = current_.data();
    if (!same_names) {
        // Where each known attribute stands in this list of names (-1: not there).
        known_at_.fill(-1);
        for (uint32_t i = 0; i < count; ++i)
            known_at_[classify(std::string_view(attributes[i].name, attributes[i].name_size))] = static_cast<int32_t>(i);
    }
    // The same places in every element of a dump: each test below goes the same way from node to node.
    auto value_of = [&](Known kind, std::string_view& value) {
        int32_t i = known_at_[kind];
        if (i < 0) return false;
        value = std::string_view(attributes[i].value, attributes[i].value_size);
        return true;
    };
    node.has_text = value_of(kText, node.text);
    node.has_content_desc = value_of(kDesc, node.content_desc);
    node.has_resource_id = value_of(kId, node.resource_id);
    node.has_class = value_of(kClass, node.class_name);
    node.has_bounds = value_of(kBounds, node.bounds);
    std::string_view flag;
    node.clickable = value_of(kClickable, flag) && is_true(flag);
    node.checked = value_of(kChecked, flag) && is_true(flag);
    node.focused = value_of(kFocused, flag) && is_true(flag);
    node.enabled = value_of(kEnabled, flag) && is_true(flag);
    node.password = value_of(kPassword, flag) && is_true(flag);
    node.text_trim = strip_unicode(node.text);
    node.desc_trim = strip_unicode(node.content_desc);
    node.id_trim = strip_unicode(node.resource_id);
    lower_into(index, &UiNode::text_lower, node.text_trim);
    lower_into(index, &UiNode::desc_lower, node.desc_trim);
    lower_into(index, &UiNode::id_lower, node.id_trim);
    node.digits = scan_bounds_padded(node.bounds);
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// 0x80 in each byte of an ASCII word that is a capital letter ('A' + 0x3F and 'Z' + 0x25 straddle 0x80).
inline uint64_t capitals(uint64_t word) { return (word + 0x3F * kOnes) & ~(word + 0x25 * kOnes) & kHighBits; }

inline uint64_t load(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

}  // namespace

void TreeBuilder::lower_into(int32_t index, std::string_view UiNode::*view, std::string_view text) {
    UiNode& node = tree_.nodes[index];
    // Eight bytes at a time: any byte over 0x7F, any capital letter?
    const char* p = text.data();
    size_t n = text.size(), i = 0;
    uint64_t high = 0, caps = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word = load(p + i);
        high |= word;
        caps |= capitals(word);
    }
    for (; i < n; ++i) {
        high |= static_cast<unsigned char>(p[i]);  // a byte over 0x7F sets bit 7
        caps |= (p[i] >= 'A' && p[i] <= 'Z') ? 1 : 0;
    }
    bool ascii = (high & kHighBits) == 0;
    if (ascii && !caps) {
        node.*view = text;  // already lower case: view the attribute itself
        return;
    }
    size_t offset = tree_.lowered.size();
    if (ascii) {
        tree_.lowered.resize(offset + n);
        char* out = tree_.lowered.data() + offset;
        for (i = 0; i + 8 <= n; i += 8) {
            uint64_t word = load(p + i);
            word |= capitals(word) >> 2;  // 0x80 >> 2 is the 0x20 that makes a capital small
            std::memcpy(out + i, &word, 8);
        }
        for (; i < n; ++i) out[i] = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] + 32) : p[i];
    } else if (!append_lowered(text, tree_.lowered)) {
        tree_.lowered.resize(offset);
        tree_.lowered += lower_through_python(text);
    }
    pending_.push_back({index, view, offset, tree_.lowered.size() - offset});
}

void TreeBuilder::complete() {
    for (const PendingLower& p : pending_)
        tree_.nodes[p.node].*p.view = std::string_view(tree_.lowered.data() + p.offset, p.length);
}

namespace {

// One element of a Python ElementTree, its texts copied into the tree's text storage.
struct CopiedElement {
    size_t tag_at, tag_size;
    size_t first_attribute, attribute_end;  // into the attribute places
    int32_t parent, end;
};

struct AttributePlace {
    size_t name_at, name_size, value_at, value_size;
};

size_t append_text(std::string& storage, nb::handle value) {
    size_t at = storage.size();
    storage += py::str(value);
    storage.push_back('\0');
    return at;
}

// Copies the element and its subtree in pre-order (as root.iter() visits them). The walk keeps its own
// stack: a device may send a dump nested far deeper than the C stack allows recursion.
void collect(nb::handle root, std::string& storage, std::vector<CopiedElement>& elements,
             std::vector<AttributePlace>& places) {
    struct Pending {
        nb::object element;
        int32_t parent;
    };
    std::vector<Pending> stack;
    stack.push_back({nb::borrow(root), -1});
    while (!stack.empty()) {
        Pending pending = std::move(stack.back());
        stack.pop_back();
        nb::handle element = pending.element;
        nb::object tag = element.attr("tag");
        CopiedElement copied{};
        copied.parent = pending.parent;
        copied.tag_at = storage.size();
        if (nb::isinstance<nb::str>(tag)) storage += py::str(tag);
        copied.tag_size = storage.size() - copied.tag_at;
        storage.push_back('\0');
        copied.first_attribute = places.size();
        for (nb::handle item : element.attr("attrib").attr("items")()) {
            nb::tuple pair = nb::borrow<nb::tuple>(item);
            AttributePlace place{};
            place.name_at = append_text(storage, pair[0]);
            place.name_size = storage.size() - 1 - place.name_at;
            place.value_at = append_text(storage, pair[1]);
            place.value_size = storage.size() - 1 - place.value_at;
            places.push_back(place);
        }
        copied.attribute_end = places.size();
        int32_t index = static_cast<int32_t>(elements.size());
        copied.end = index + 1;
        elements.push_back(copied);
        // Children go on the stack last first, so the first child is copied next.
        nb::list children(element);
        for (size_t k = children.size(); k-- > 0;) stack.push_back({children[k], index});
    }
    // A subtree ends where its last descendant's subtree ends; children come after their parents.
    for (size_t i = elements.size(); i-- > 1;) {
        CopiedElement& parent = elements[static_cast<size_t>(elements[i].parent)];
        parent.end = std::max(parent.end, elements[i].end);
    }
}

}  // namespace

void TreeBuilder::build_from_element(nb::handle root) {
    // All texts are copied first, so the nodes can view a text storage that no longer moves.
    std::vector<CopiedElement> elements;
    std::vector<AttributePlace> places;
    tree_.buffer.clear();
    collect(root, tree_.buffer, elements, places);
    tree_.buffer.append(kPadding, '\0');  // block reads past the last text stay inside the storage
    const char* base = tree_.buffer.data();
    for (const CopiedElement& e : elements) {
        int32_t index = start_node(std::string_view(base + e.tag_at, e.tag_size), e.parent);
        for (size_t k = e.first_attribute; k < e.attribute_end; ++k) {
            const AttributePlace& a = places[k];
            add_attribute(base + a.name_at, a.name_size, base + a.value_at, a.value_size);
        }
        end_start_tag(index);
        tree_.nodes[index].end = e.end;
    }
    complete();
}

std::string_view strip_unicode(std::string_view text) {
    // Most texts start and end with a printable ASCII character: nothing to strip.
    if (text.empty() || (static_cast<unsigned char>(text.front()) - 0x21u < 0x5Fu &&
                         static_cast<unsigned char>(text.back()) - 0x21u < 0x5Fu))
        return text;
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t length = 0;
        if (!is_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t length = 0;
        if (!is_space(decode_at(text, start, length)) || start + length != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (append_lowered(text, out)) return out;
    return lower_through_python(text);
}

BoundsDigits scan_bounds(std::string_view text) {
    BoundsDigits digits;
    for_each_digit_run(text, [&](std::string_view run) {
        if (digits.count < 4) {
            if (run.size() > 18) digits.huge = true;
            digits.value[digits.count] = digit_run_value(run);
        }
        ++digits.count;
    });
    return digits;
}

UiTree::~UiTree() { gil::drop(source); }

std::vector<int32_t> UiTree::children(int32_t i) const {
    std::vector<int32_t> result;
    for (int32_t c = i + 1; c < nodes[i].end; c = nodes[c].end) result.push_back(c);
    return result;
}

namespace {

// Parses with Python's ElementTree, for text outside the dump's common form: it reads everything XML
// allows and reports what is not well-formed in its own words.
void parse_general(UiTree& tree, std::string_view utf8) {
    nb::module_ element_tree = py::import("xml.etree.ElementTree");
    nb::object root;
    try {
        root = element_tree.attr("fromstring")(py::to_str(utf8));
    } catch (nb::python_error& error) {
        if (!error.matches(element_tree.attr("ParseError"))) throw;
        nb::object position = nb::getattr(error.value(), "position", nb::none());
        int line = 0, column = 0;
        if (!position.is_none()) {
            line = nb::cast<int>(position[0]);
            column = nb::cast<int>(position[1]);
        }
        throw ParseError(py::str(error.value()), line, column);
    }
    TreeBuilder(tree).build_from_element(root);
}

}  // namespace

namespace {

// Can the scanner read the text where it lies? It reads blocks of up to kPadding bytes from any place up to
// the text's end: the NUL terminator must be there, and those bytes must lie on the terminator's own
// memory page (the scanner stops at the terminator; what follows it is never used).
bool readable_in_place(std::string_view utf8) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reports every read past the text's allocation, though the page allows it: read a copy.
    (void)utf8;
    return false;
#endif
    constexpr uintptr_t kPage = 4096;
    uintptr_t end = reinterpret_cast<uintptr_t>(utf8.data() + utf8.size());
    return utf8.data()[utf8.size()] == '\0' && end % kPage <= kPage - kPadding;
}

}  // namespace

std::shared_ptr<const UiTree> parse_ui_dump(std::string_view utf8, PyObject* source) {
    auto tree = std::make_shared<UiTree>();
    bool in_place = source != nullptr && readable_in_place(utf8);
    if (scan_dump(*tree, utf8, in_place)) {
        if (in_place) {
            Py_INCREF(source);
            tree->source = source;
        }
        return tree;
    }
    tree = std::make_shared<UiTree>();
    parse_general(*tree, utf8);
    return tree;
}

std::shared_ptr<const UiTree> tree_from_element(nb::handle element) {
    auto tree = std::make_shared<UiTree>();
    TreeBuilder(*tree).build_from_element(element);
    return tree;
}

void raise_parse_error(const ParseError& error) {
    nb::object parse_error = py::import("xml.etree.ElementTree").attr("ParseError");
    nb::object exc = parse_error(py::to_str(error.what()));
    exc.attr("position") = nb::make_tuple(error.line, error.column);
    py::raise(exc);
}

}  // namespace orvanta::device_runner

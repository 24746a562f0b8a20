// Parsing a UI hierarchy dump into the native tree, and the text rules its readings share.
#include "runtime/device_runner/ui_tree.hpp"

#include <nanobind/stl/string.h>

#include <cstring>

#include "common/pytext.hpp"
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

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool has_ascii_upper(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

std::pair<int, int> line_and_column(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return {line, static_cast<int>(offset - line_start)};
}

pugi::xml_node first_element_child(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return child;
    return {};
}

pugi::xml_node next_element_sibling(pugi::xml_node node) {
    for (pugi::xml_node next = node.next_sibling(); next; next = next.next_sibling())
        if (next.type() == pugi::node_element) return next;
    return {};
}

}  // namespace

int32_t TreeBuilder::start_node(std::string_view tag, int32_t parent) {
    int32_t index = static_cast<int32_t>(tree_.nodes.size());
    UiNode& node = tree_.nodes.emplace_back();
    node.tag = tag;
    node.parent = parent;
    attribute_begin_.push_back(static_cast<uint32_t>(tree_.attributes.size()));
    return index;
}

void TreeBuilder::end_start_tag(int32_t index) {
    UiNode& node = tree_.nodes[index];
    uint32_t begin = attribute_begin_[index];
    node.attribute_count = static_cast<uint32_t>(tree_.attributes.size()) - begin;
    const char* base = tree_.buffer.data();
    for (uint32_t i = begin; i < tree_.attributes.size(); ++i) {
        const UiAttribute& a = tree_.attributes[i];
        std::string_view name(base + a.name_offset, a.name_size), value(base + a.value_offset, a.value_size);
        switch (name.size()) {
            case 4:
                if (name == "text") node.text = value, node.has_text = true;
                break;
            case 5:
                if (name == "class") node.class_name = value, node.has_class = true;
                break;
            case 6:
                if (name == "bounds") node.bounds = value, node.has_bounds = true;
                break;
            case 7:
                if (name == "checked") node.checked = value == "true";
                else if (name == "focused") node.focused = value == "true";
                else if (name == "enabled") node.enabled = value == "true";
                break;
            case 9:
                if (name == "clickable") node.clickable = value == "true";
                break;
            case 11:
                if (name == "resource-id") node.resource_id = value, node.has_resource_id = true;
                break;
            case 12:
                if (name == "content-desc") node.content_desc = value, node.has_content_desc = true;
                break;
            default:
                break;
        }
    }
    node.text_trim = strip_unicode(node.text);
    node.desc_trim = strip_unicode(node.content_desc);
    node.id_trim = strip_unicode(node.resource_id);
    lower_into(index, &UiNode::text_lower, node.text_trim);
    lower_into(index, &UiNode::desc_lower, node.desc_trim);
    lower_into(index, &UiNode::id_lower, node.id_trim);
    lower_into(index, &UiNode::class_lower, node.class_name);
    node.digits = scan_bounds(node.bounds);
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
    } else {
        tree_.lowered += lower_text(text);
    }
    pending_.push_back({index, view, offset, tree_.lowered.size() - offset});
}

void TreeBuilder::complete() {
    for (size_t i = 0; i < tree_.nodes.size(); ++i) {
        tree_.nodes[i].attributes = tree_.attributes.data() + attribute_begin_[i];
        tree_.nodes[i].storage = tree_.buffer.data();
    }
    for (const PendingLower& p : pending_)
        tree_.nodes[p.node].*p.view = std::string_view(tree_.lowered.data() + p.offset, p.length);
}

void TreeBuilder::build_from(pugi::xml_node root) {
    // The attribute texts are copied into the text storage first, so the nodes can view them there.
    std::vector<std::pair<size_t, size_t>> places;  // (name offset, value offset) per attribute, in order
    tree_.buffer.clear();
    for (pugi::xml_node node = root; node;) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            size_t name_at = tree_.buffer.size();
            tree_.buffer.append(a.name()).push_back('\0');
            size_t value_at = tree_.buffer.size();
            tree_.buffer.append(a.value()).push_back('\0');
            places.emplace_back(name_at, value_at);
        }
        if (pugi::xml_node child = first_element_child(node)) {
            node = child;
            continue;
        }
        while (node && node != root && !next_element_sibling(node)) node = node.parent();
        node = node && node != root ? next_element_sibling(node) : pugi::xml_node();
    }
    size_t next_place = 0;
    int32_t parent = -1;
    pugi::xml_node current = root;
    while (current) {
        int32_t index = start_node(current.name(), parent);
        const char* base = tree_.buffer.data();
        for (pugi::xml_attribute a = current.first_attribute(); a; a = a.next_attribute(), ++next_place) {
            auto [name_at, value_at] = places[next_place];
            add_attribute(base + name_at, std::strlen(a.name()), base + value_at, std::strlen(a.value()));
        }
        end_start_tag(index);
        if (pugi::xml_node child = first_element_child(current)) {
            parent = index;
            current = child;
            continue;
        }
        // A leaf: close it and every ancestor whose last child it ends, then go to the next sibling.
        int32_t closing = index;
        pugi::xml_node node = current;
        current = pugi::xml_node();
        for (;;) {
            close_node(closing);
            if (node == root) break;
            if (pugi::xml_node sibling = next_element_sibling(node)) {
                current = sibling;
                parent = tree_.nodes[closing].parent;
                break;
            }
            closing = tree_.nodes[closing].parent;
            node = node.parent();
        }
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
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    }
    nb::str value = py::to_str(text);
    return nb::cast<std::string>(value.attr("lower")());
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

std::vector<int32_t> UiTree::children(int32_t i) const {
    std::vector<int32_t> result;
    for (int32_t c = i + 1; c < nodes[i].end; c = nodes[c].end) result.push_back(c);
    return result;
}

namespace {

// Parses with pugixml, for text outside the dump's common form; reports what is not well-formed.
void parse_general(UiTree& tree, std::string_view utf8) {
    pugi::xml_parse_result result =
        tree.document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        auto [line, column] = line_and_column(utf8, static_cast<size_t>(result.offset));
        throw ParseError(std::string(result.description()) + ": line " + std::to_string(line) + ", column " +
                             std::to_string(column),
                         line, column);
    }
    // A well-formed document has exactly one root element and no text beside it.
    pugi::xml_node root;
    for (pugi::xml_node child = tree.document.first_child(); child; child = child.next_sibling()) {
        bool stray_text = (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
                          !strip_unicode(child.value()).empty();
        if (child.type() == pugi::node_element && !root) {
            root = child;
        } else if (child.type() == pugi::node_element || stray_text) {
            throw ParseError(root ? "junk after document element: line 1, column 0"
                                  : "syntax error: line 1, column 0",
                             1, 0);
        }
    }
    if (!root) throw ParseError("no element found: line 1, column 0", 1, 0);
    // pugixml skips text outside the root element; a well-formed document starts and ends with markup.
    std::string_view content = strip_unicode(utf8);
    if (content.front() != '<') throw ParseError("syntax error: line 1, column 0", 1, 0);
    if (content.back() != '>') {
        auto [line, column] = line_and_column(utf8, static_cast<size_t>(content.data() + content.size() - utf8.data()));
        throw ParseError("junk after document element: line " + std::to_string(line) + ", column " +
                             std::to_string(column),
                         line, column);
    }
    TreeBuilder(tree).build_from(root);
}

}  // namespace

std::shared_ptr<const UiTree> parse_ui_dump(std::string_view utf8) {
    auto tree = std::make_shared<UiTree>();
    if (!scan_dump(*tree, utf8)) {
        tree->nodes.clear();
        tree->attributes.clear();
        tree->lowered.clear();
        parse_general(*tree, utf8);
    }
    return tree;
}

namespace {

void copy_element(nb::handle element, pugi::xml_node parent) {
    nb::object tag = element.attr("tag");
    std::string name = nb::isinstance<nb::str>(tag) ? nb::cast<std::string>(tag) : std::string();
    pugi::xml_node node = parent.append_child(pugi::node_element);
    node.set_name(name.c_str());
    nb::object attributes = element.attr("attrib");
    for (nb::handle item : attributes.attr("items")()) {
        nb::tuple pair = nb::borrow<nb::tuple>(item);
        node.append_attribute(py::str(pair[0]).c_str()).set_value(py::str(pair[1]).c_str());
    }
    for (nb::handle child : element) copy_element(child, node);
}

}  // namespace

std::shared_ptr<const UiTree> tree_from_element(nb::handle element) {
    auto tree = std::make_shared<UiTree>();
    copy_element(element, tree->document);
    TreeBuilder(*tree).build_from(tree->document.first_child());
    return tree;
}

void raise_parse_error(const ParseError& error) {
    nb::object parse_error = nb::module_::import_("xml.etree.ElementTree").attr("ParseError");
    nb::object exc = parse_error(py::to_str(error.what()));
    exc.attr("position") = nb::make_tuple(error.line, error.column);
    PyErr_SetObject(parse_error.ptr(), exc.ptr());
    throw nb::python_error();
}

}  // namespace orvanta::device_runner

// The dump scanner: one pass over a UI dump in its common form, writing the tree in place.
//
// A uiautomator dump is an XML declaration followed by elements that carry only attributes. This scanner
// reads exactly that subset of XML, strictly: names of ASCII letters, digits and "_:.-", quoted attribute
// values without "<", the five predefined entities and character references, white space between
// markup, matching end tags. Everything else (comments, CDATA, DOCTYPE, processing instructions after
// the declaration, references in text, any malformation) makes it give up, and the general parser reads
// the text instead, so what is accepted here is exactly what the general parser would accept too.
#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/device_runner/tree_builder.hpp"

namespace orvanta::device_runner {

namespace {

// Byte classes, one table lookup per byte in the hot loops.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kBlank = 4, kValueStop = 8, kValueSpecial = 16 };

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (letter) table[c] |= kNameStart | kNameChar;
        if (other) table[c] |= kNameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') table[c] |= kBlank;
        if (c == 0 || c == '"' || c == '\'' || c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r')
            table[c] |= kValueStop;
        if (c == '&' || c == '\t' || c == '\n' || c == '\r') table[c] |= kValueSpecial;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();

inline uint8_t byte_class(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool is_name_start(char c) { return byte_class(c) & kNameStart; }
bool is_name_char(char c) { return byte_class(c) & kNameChar; }
bool is_blank(char c) { return byte_class(c) & kBlank; }

// Appends the UTF-8 form of a code point at out; false for one that XML does not allow.
bool put_code_point(uint32_t cp, char*& out) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    if (cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) return false;
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Normalises an attribute value in place: literal tabs and line feeds become blanks, references are
// decoded. Returns the new end, or nullptr when the value holds something this scanner does not read.
char* normalise_value(char* begin, char* end) {
    char* out = begin;
    for (char* p = begin; p < end;) {
        char c = *p;
        if (c == '\r') return nullptr;  // line-end handling is the general parser's
        if (c == '\t' || c == '\n') {
            *out++ = ' ';
            ++p;
            continue;
        }
        if (c != '&') {
            *out++ = c;
            ++p;
            continue;
        }
        char* semicolon = static_cast<char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
        if (!semicolon) return nullptr;
        std::string_view ref(p + 1, static_cast<size_t>(semicolon - p - 1));
        if (ref == "lt") *out++ = '<';
        else if (ref == "gt") *out++ = '>';
        else if (ref == "amp") *out++ = '&';
        else if (ref == "apos") *out++ = '\'';
        else if (ref == "quot") *out++ = '"';
        else if (ref.size() >= 2 && ref[0] == '#') {
            bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return nullptr;
            uint32_t cp = 0;
            for (char d : digits) {
                uint32_t v;
                if (d >= '0' && d <= '9') v = static_cast<uint32_t>(d - '0');
                else if (hex && d >= 'a' && d <= 'f') v = static_cast<uint32_t>(d - 'a' + 10);
                else if (hex && d >= 'A' && d <= 'F') v = static_cast<uint32_t>(d - 'A' + 10);
                else return nullptr;
                cp = cp * (hex ? 16 : 10) + v;
            }
            if (!put_code_point(cp, out)) return nullptr;
        } else {
            return nullptr;
        }
        p = semicolon + 1;
    }
    return out;
}

class Scanner {
public:
    Scanner(UiTree& tree) : tree_(tree), builder_(tree) {}

    bool run() {
        size_t size = tree_.buffer.size() - kPadding;
        char* data = tree_.buffer.data();
        p_ = data;
        end_ = data + size;
        if (starts_with("<?xml") && p_ + 5 < end_ && is_blank(p_[5])) {
            char* close = find("?>");
            if (!close) return false;
            p_ = close + 2;
        }
        skip_blanks();
        if (p_ >= end_ || *p_ != '<' || p_ + 1 >= end_ || !is_name_start(p_[1])) return false;
        for (;;) {
            if (p_ + 1 >= end_) return false;
            if (p_[1] == '/') {
                if (!end_tag()) return false;
            } else if (is_name_start(p_[1])) {
                if (!start_tag()) return false;
            } else {
                return false;
            }
            if (open_.empty()) break;
            // Character data up to the next tag (usually none): only when it holds no reference.
            if (p_ < end_ && *p_ == '<') continue;
            char* next = static_cast<char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
            if (!next || std::memchr(p_, '&', static_cast<size_t>(next - p_))) return false;
            p_ = next;
        }
        skip_blanks();
        if (p_ != end_) return false;
        builder_.complete();
        return true;
    }

private:
    struct Open {
        int32_t index;
        std::string_view name;
    };

    bool starts_with(const char* text) const {
        size_t n = std::strlen(text);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
    }
    char* find(const char* text) const {
        std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        size_t at = rest.find(text);
        return at == std::string_view::npos ? nullptr : p_ + at;
    }
    // The buffer ends with NUL padding, which no loop below steps over: they need no end checks.
    void skip_blanks() {
        char* p = p_;
        while (is_blank(*p)) ++p;
        p_ = p;
    }
    std::string_view name() {
        char* start = p_;
        char* p = start;
        while (is_name_char(*p)) ++p;
        p_ = p;
        return std::string_view(start, static_cast<size_t>(p - start));
    }

    bool start_tag() {
        ++p_;  // '<'
        std::string_view tag = name();
        int32_t index = builder_.start_node(tag, open_.empty() ? -1 : open_.back().index);
        char* p = p_;
        for (;;) {
            char* before = p;
            while (is_blank(*p)) ++p;
            if (*p == '/') {
                if (p[1] != '>') return false;
                p_ = p + 2;
                builder_.end_start_tag(index);
                builder_.close_node(index);
                return true;
            }
            if (*p == '>') {
                p_ = p + 1;
                builder_.end_start_tag(index);
                open_.push_back({index, tag});
                return true;
            }
            if (p == before || !is_name_start(*p)) return false;  // attributes are separated by blanks
            char* name_start = p;
            while (is_name_char(*p)) ++p;
            std::string_view attribute(name_start, static_cast<size_t>(p - name_start));
            while (is_blank(*p)) ++p;
            if (*p != '=') return false;
            ++p;
            while (is_blank(*p)) ++p;
            if (*p != '"' && *p != '\'') return false;
            char quote = *p++;
            // One pass to the closing quote, noting what needs normalising; "<" and NUL end the scan.
            bool special = false;
            char* close = p;
            for (;;) {
                while (!(byte_class(*close) & kValueStop)) ++close;
                char c = *close;
                if (c == quote) break;
                if (c == '<' || c == '\0') return false;
                special |= (byte_class(c) & kValueSpecial) != 0;
                ++close;
            }
            char* value_end = close;
            if (special) {
                value_end = normalise_value(p, close);
                if (!value_end) return false;
            }
            *value_end = '\0';
            builder_.add_attribute(attribute.data(), attribute.size(), p, static_cast<size_t>(value_end - p));
            p = close + 1;
        }
    }

    bool end_tag() {
        p_ += 2;  // "</"
        std::string_view tag = name();
        skip_blanks();
        if (p_ >= end_ || *p_ != '>' || open_.empty() || open_.back().name != tag) return false;
        ++p_;
        builder_.close_node(open_.back().index);
        open_.pop_back();
        return true;
    }

    UiTree& tree_;
    TreeBuilder builder_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    std::vector<Open> open_;
};

}  // namespace

bool scan_dump(UiTree& tree, std::string_view utf8) {
    tree.buffer.reserve(utf8.size() + kPadding);
    tree.buffer.assign(utf8.data(), utf8.size());
    tree.buffer.append(kPadding, '\0');
    tree.nodes.reserve(tree.buffer.size() / 256 + 8);
    tree.attributes.reserve(tree.buffer.size() / 16 + 8);
    tree.lowered.reserve(tree.buffer.size() / 8);
    return Scanner(tree).run();
}

}  // namespace orvanta::device_runner

// The dump scanner: one pass over a UI dump in its common form, reading the text where it lies.
//
// A uiautomator dump is an XML declaration followed by elements that carry only attributes. This scanner
// reads exactly that subset of XML, strictly: names of ASCII letters, digits and "_.-" (no namespaces),
// quoted attribute values without "<" or control characters, each name once per element, the five
// predefined entities and character references, white space between markup, matching end tags.
// Anything else (comments, CDATA, DOCTYPE, processing instructions, text, namespaces, any malformation)
// makes it give up, and the caller hands the text to the general XML parser instead, so what this scanner
// accepts reads exactly as the general parser would read it.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/device_runner/tree_builder.hpp"

namespace orvanta::device_runner {

namespace {

// Byte classes, one table lookup per byte in the hot loops.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kBlank = 4, kValueStop = 8, kValueSpecial = 16 };

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (letter) table[c] |= kNameStart | kNameChar;
        if (other) table[c] |= kNameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') table[c] |= kBlank;
        // A value ends at its quote; control characters, "<", "&" and 0xEF (the lead byte of U+FFFE and
        // U+FFFF) need a closer look.
        if (c < 0x20 || c == '"' || c == '\'' || c == '<' || c == '&' || c == 0xEF) table[c] |= kValueStop;
        if (c == '&' || c == '\t' || c == '\n') table[c] |= kValueSpecial;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();

inline uint8_t byte_class(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool is_name_start(char c) { return byte_class(c) & kNameStart; }
bool is_name_char(char c) { return byte_class(c) & kNameChar; }
bool is_blank(char c) { return byte_class(c) & kBlank; }

// The first byte at or after p that ends or interrupts an attribute value opened with `quote`: that quote,
// "<", "&", a control character or 0xEF (the lead byte of U+FFFE and U+FFFF). The buffer's NUL padding
// stops every search. Most values are short: one block of 16 bytes per step.
inline const char* next_value_stop(const char* p, char quote) {
#if defined(__SSE2__)
    const __m128i closing = _mm_set1_epi8(quote), less = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'),
                  ef = _mm_set1_epi8(static_cast<char>(0xEF)), control = _mm_set1_epi8(0x1F);
    for (;;) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, closing), _mm_cmpeq_epi8(chunk, less)),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, amp), _mm_cmpeq_epi8(chunk, ef)));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(chunk, control), chunk));  // bytes below 0x20
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
        if (mask) return p + std::countr_zero(mask);
        p += 16;
    }
#else
    (void)quote;
    while (!(byte_class(*p) & kValueStop)) ++p;
    return p;
#endif
}

// One past the last name character from p on ([A-Za-z0-9_.-]); the NUL padding stops every search.
inline const char* name_end(const char* p) {
#if defined(__SSE2__)
    const __m128i lower_a = _mm_set1_epi8('a' - 1), lower_z = _mm_set1_epi8('z' + 1), digit_0 = _mm_set1_epi8('0' - 1),
                  digit_9 = _mm_set1_epi8('9' + 1), case_bit = _mm_set1_epi8(0x20), underscore = _mm_set1_epi8('_'),
                  dot = _mm_set1_epi8('.'), dash = _mm_set1_epi8('-');
    for (;;) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i folded = _mm_or_si128(chunk, case_bit);  // capitals as small letters (bytes over 0x7F stay negative)
        __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, lower_a), _mm_cmplt_epi8(folded, lower_z));
        __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(chunk, digit_0), _mm_cmplt_epi8(chunk, digit_9));
        __m128i other = _mm_or_si128(_mm_cmpeq_epi8(chunk, underscore),
                                     _mm_or_si128(_mm_cmpeq_epi8(chunk, dot), _mm_cmpeq_epi8(chunk, dash)));
        int name = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other));
        if (name != 0xFFFF) return p + std::countr_one(static_cast<unsigned>(name));
        p += 16;
    }
#else
    while (is_name_char(*p)) ++p;
    return p;
#endif
}

// Two names inside the padded buffer: eight bytes at a time (reading past a name stays inside the buffer).
inline bool same_name(std::string_view a, std::string_view b) {
    if constexpr (std::endian::native != std::endian::little) return a == b;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        size_t left = a.size() - i;
        uint64_t mask = left >= 8 ? ~0ull : (1ull << (8 * left)) - 1;
        if ((x ^ y) & mask) return false;
    }
    return true;
}

// Does the text at p hold `name` followed by "=" and a quote? `name` is a name already read in this buffer;
// the comparison reads whole words, which the padding allows once the name fits before the end.
inline bool predicted_name(const char* p, std::string_view name, const char* end) {
    size_t n = name.size();
    if (static_cast<size_t>(end - p) <= n + 1 || p[n] != '=' || (p[n + 1] != '"' && p[n + 1] != '\'')) return false;
    return same_name(name, std::string_view(p, n));
}

// An expected attribute name with its "=", for a one-step comparison (names of up to 15 characters).
struct NamePattern {
    std::string_view name;
#if defined(__SSE2__)
    __m128i bytes;      // the name, "=", then zeros
    uint32_t mask = 0;  // the bytes that must match; 0 when the name is too long for one block
#endif
    explicit NamePattern(std::string_view n) : name(n) {
#if defined(__SSE2__)
        alignas(16) char block[16] = {};
        if (n.size() < 16) {
            std::memcpy(block, n.data(), n.size());
            block[n.size()] = '=';
            mask = (uint32_t{1} << (n.size() + 1)) - 1;
        }
        bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
#endif
    }

    // The value this name had in the element before, when it needed no normalising and is shorter than a
    // block (nullptr otherwise), and the quote around it. Its bytes stay in the buffer, NUL-terminated.
    const char* last_value = nullptr;
    size_t last_size = 0;
    char last_quote = 0;

    void remember(const char* value, size_t size, char quote) {
        last_value = size < 16 ? value : nullptr;
        last_size = size;
        last_quote = quote;
    }

    // Does the text at `value` repeat the remembered value, closed by the same quote? The remembered value
    // passed every check, and a value cannot hold its own quote, so the same bytes are the same value.
    bool repeats(const char* value) const {
#if defined(__SSE2__)
        __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
        __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last_value));
        uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
        uint32_t wanted = (uint32_t{1} << last_size) - 1;
        return (equal & wanted) == wanted && value[last_size] == last_quote;
#else
        return std::memcmp(value, last_value, last_size) == 0 && value[last_size] == last_quote;
#endif
    }

    // predicted_name(p, name, end), reading one block at p (inside the padded buffer whenever p is in the text:
    // past the end, the NUL padding never matches "=").
    bool at(const char* p, const char* end) const {
#if defined(__SSE2__)
        if (mask) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bytes)));
            char quote = p[name.size() + 1];
            return (equal & mask) == mask && (quote == '"' || quote == '\'');
        }
#endif
        return predicted_name(p, name, end);
    }
};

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

// Writes the normalised form of an attribute value to `out` (room for end - begin bytes): literal tabs and
// line feeds become blanks, references are decoded. Returns the end of what it wrote, or nullptr when the
// value holds a reference this scanner does not read.
char* normalise_value(const char* begin, const char* end, char* out) {
    for (const char* p = begin; p < end;) {
        char c = *p;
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
        const char* semicolon = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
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
    Scanner(UiTree& tree, std::string_view text) : tree_(tree), builder_(tree), p_(text.data()),
                                                    end_(text.data() + text.size()) {}

    bool run() {
        if (!declaration()) return false;
        skip_blanks();
        if (p_ >= end_ || *p_ != '<' || !is_name_start(p_[1])) return false;
        for (;;) {
            if (p_ >= end_) return false;
            if (p_[1] == '/') {
                if (!end_tag()) return false;
            } else if (is_name_start(p_[1])) {
                if (!start_tag()) return false;
            } else {
                return false;
            }
            if (open_.empty()) break;
            skip_blanks();  // only white space between tags
            if (p_ >= end_ || *p_ != '<') return false;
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

    // The buffer ends with NUL padding, which none of the loops below steps over: they need no end checks.
    void skip_blanks() {
        const char* p = p_;
        while (is_blank(*p)) ++p;
        p_ = p;
    }

    bool take(std::string_view text) {
        if (static_cast<size_t>(end_ - p_) < text.size() || std::memcmp(p_, text.data(), text.size()) != 0)
            return false;
        p_ += text.size();
        return true;
    }

    // One pseudo-attribute of the declaration: blanks, name, "=", a quoted value accepted by `valid`.
    template <typename Valid>
    bool pseudo_attribute(std::string_view name, Valid valid) {
        const char* start = p_;
        skip_blanks();
        if (p_ == start || !take(name)) return false;
        skip_blanks();
        if (!take("=")) return false;
        skip_blanks();
        char quote = *p_;
        if (quote != '"' && quote != '\'') return false;
        const char* value = ++p_;
        while (p_ < end_ && *p_ != quote) ++p_;
        if (p_ >= end_ || !valid(std::string_view(value, static_cast<size_t>(p_ - value)))) return false;
        ++p_;
        return true;
    }

    // An optional XML declaration at the very start: version 1.0, then optionally encoding and standalone.
    bool declaration() {
        if (!take("<?xml")) return true;
        if (!pseudo_attribute("version", [](std::string_view v) { return v == "1.0"; })) return false;
        const char* mark = p_;
        if (!pseudo_attribute("encoding", [](std::string_view v) {
                if (v.empty() || !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z'))) return false;
                for (char c : v)
                    if (!is_name_char(c)) return false;
                return true;
            }))
            p_ = mark;
        mark = p_;
        if (!pseudo_attribute("standalone", [](std::string_view v) { return v == "yes" || v == "no"; })) p_ = mark;
        skip_blanks();
        return take("?>");
    }

    bool start_tag() {
        ++p_;  // '<'
        const char* name_start = p_;
        const char* p = name_end(p_);
        std::string_view tag(name_start, static_cast<size_t>(p - name_start));
        int32_t index = builder_.start_node(tag, open_.empty() ? -1 : open_.back().index);
        size_t count = 0;
        bool same_names = true;  // so far the names repeat those of the last checked element
        NamePattern* expected = checked_names_.data();
        const size_t expected_count = checked_names_.size();
        for (;;) {
            const char* before = p;
            while (is_blank(*p)) ++p;
            if (*p == '/' || *p == '>') {
                bool empty = *p == '/';
                if (empty && p[1] != '>') return false;
                p_ = p + (empty ? 2 : 1);
                bool same = same_names && count == expected_count;
                if (!same && !unique_names(count)) return false;
                builder_.end_start_tag(index, same);
                if (empty) builder_.close_node(index);
                else open_.push_back({index, tag});
                return true;
            }
            if (p == before) return false;  // attributes are separated by blanks
            std::string_view attribute;
            NamePattern* slot = nullptr;
            if (same_names && count < expected_count && expected[count].at(p, end_)) {
                // The name of the last checked element at this place, followed by =" or =': the common case.
                slot = &expected[count];
                attribute = std::string_view(p, slot->name.size());
                p += attribute.size() + 1;
                // Most values repeat the value at this place in the element before: compared in one step,
                // the next attribute's place is known without searching for the closing quote.
                if (slot->last_value && *p == slot->last_quote && slot->repeats(p + 1)) {
                    ++count;
                    const char* value = p + 1;
                    const char* close = value + slot->last_size;
                    builder_.add_attribute(attribute.data(), attribute.size(), value, slot->last_size);
                    p = close + 1;
                    continue;
                }
            } else {
                same_names = false;
                if (!is_name_start(*p)) return false;
                const char* attribute_start = p;
                p = name_end(p);
                attribute = std::string_view(attribute_start, static_cast<size_t>(p - attribute_start));
                if (attribute[0] == 'x' && attribute.substr(0, 5) == "xmlns") return false;  // namespace declarations
                while (is_blank(*p)) ++p;
                if (*p != '=') return false;
                ++p;
                while (is_blank(*p)) ++p;
                if (*p != '"' && *p != '\'') return false;
            }
            ++count;
            char quote = *p++;
            // One pass to the closing quote, noting what needs normalising.
            bool special = false;
            const char* close = p;
            for (;;) {
                close = next_value_stop(close, quote);
                unsigned char c = static_cast<unsigned char>(*close);
                if (c == static_cast<unsigned char>(quote)) break;
                if (c == 0xEF) {
                    if (static_cast<unsigned char>(close[1]) == 0xBF &&
                        (static_cast<unsigned char>(close[2]) & 0xFE) == 0xBE)
                        return false;  // U+FFFE, U+FFFF
                } else if (c == '<' || (c < 0x20 && c != '\t' && c != '\n')) {
                    return false;  // also NUL (the padding) and a line-end CR
                } else {
                    special |= (byte_class(static_cast<char>(c)) & kValueSpecial) != 0;
                }
                ++close;
            }
            const char* value = p;
            size_t value_size = static_cast<size_t>(close - p);
            if (special) {
                // The text is never written: the normalised value gets storage of its own, padded as the text.
                size_t room = value_size + kPadding;
                std::unique_ptr<char[]> normalised(new char[room]());
                char* written = normalise_value(p, close, normalised.get());
                if (!written) return false;
                value = normalised.get();
                value_size = static_cast<size_t>(written - value);
                tree_.normalised.push_back(std::move(normalised));
            }
            if (slot) slot->remember(special ? nullptr : p, static_cast<size_t>(close - p), quote);
            builder_.add_attribute(attribute.data(), attribute.size(), value, value_size);
            p = close + 1;
        }
    }

    // Each attribute name at most once per element. Elements of a dump mostly share one list of names, so
    // a list equal to the last one checked needs no new check.
    bool unique_names(size_t count) {
        std::vector<std::string_view> names;
        names.reserve(count);
        const UiAttribute* first = builder_.current().data();
        for (size_t i = 0; i < count; ++i) {
            std::string_view name(first[i].name, first[i].name_size);
            for (std::string_view earlier : names)
                if (earlier == name) return false;
            names.push_back(name);
        }
        checked_names_.clear();
        for (std::string_view name : names) checked_names_.emplace_back(name);
        return true;
    }

    bool end_tag() {
        p_ += 2;  // "</"
        const char* start = p_;
        while (is_name_char(*p_)) ++p_;
        std::string_view tag(start, static_cast<size_t>(p_ - start));
        skip_blanks();
        if (*p_ != '>' || open_.empty() || open_.back().name != tag) return false;
        ++p_;
        builder_.close_node(open_.back().index);
        open_.pop_back();
        return true;
    }

    UiTree& tree_;
    TreeBuilder builder_;
    const char* p_;
    const char* end_;
    std::vector<Open> open_;
    std::vector<NamePattern> checked_names_;
};

}  // namespace

bool scan_dump(UiTree& tree, std::string_view utf8, bool in_place) {
    std::string_view text = utf8;
    if (!in_place) {
        tree.buffer.reserve(utf8.size() + kPadding);
        tree.buffer.assign(utf8.data(), utf8.size());
        tree.buffer.append(kPadding, '\0');
        text = std::string_view(tree.buffer.data(), utf8.size());
    }
    tree.nodes.reserve(utf8.size() / 256 + 8);
    tree.lowered.reserve(utf8.size() / 8);
    return Scanner(tree, text).run();
}

}  // namespace orvanta::device_runner

/*
 * Builds command text from argument lists. shell_quote returns an argument unchanged when every
 * character is in a small safe set; otherwise it wraps the argument in single quotes.
 * windows_command_line joins arguments with spaces and doubles backslashes only where they come
 * before a double quote or the closing quote.
 */
#include "common/quoting.hpp"

namespace orvanta::quoting {

static bool is_shell_safe(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '_': case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-':
            return true;
        default:
            return false;
    }
}

std::string shell_quote(std::string_view argument) {
    // An empty argument would vanish from the shell line, so it becomes a pair of quotes.
    if (argument.empty()) return "''";
    bool safe = true;
    for (char c : argument) {
        if (!is_shell_safe(c)) { safe = false; break; }
    }
    if (safe) return std::string(argument);
    std::string quoted = "'";
    for (char c : argument) {
        // A single quote cannot be escaped inside single quotes, so the quote is closed, an
        // escaped quote is added and the quote is reopened: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string windows_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        bool needs_quotes = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        if (needs_quotes) line += '"';
        std::string pending_backslashes;
        for (char c : argument) {
            if (c == '\\') {
                pending_backslashes += c;
            } else if (c == '"') {
                // For a\"b, the one backslash before the quote becomes two and \" follows, giving
                // a\\\"b.
                line.append(pending_backslashes.size() * 2, '\\');
                pending_backslashes.clear();
                line += "\\\"";
            } else {
                line += pending_backslashes;
                pending_backslashes.clear();
                line += c;
            }
        }
        line += pending_backslashes;
        if (needs_quotes) line += pending_backslashes + '"';
    }
    return line;
}

}  // namespace orvanta::quoting

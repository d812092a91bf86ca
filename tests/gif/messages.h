// Comparing messages and warnings whose system error numbers are left open: in a
// pattern, "%d" matches any integer.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace messages {

inline bool matches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0;
    while (p < pattern.size()) {
        if (pattern.compare(p, 2, "%d") == 0) {
            if (t < text.size() && text[t] == '-') ++t;
            const std::size_t digits = t;
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
            if (t == digits) return false;
            p += 2;
        } else {
            if (t >= text.size() || text[t] != pattern[p]) return false;
            ++p;
            ++t;
        }
    }
    return t == text.size();
}

// text cut into lines, each with its newline (a last line without one kept too).
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        const std::size_t stop = nl == std::string::npos ? text.size() : nl + 1;
        out.push_back(text.substr(at, stop - at));
        at = stop;
    }
    return out;
}

inline bool all_match(const std::vector<std::string>& patterns,
                      const std::vector<std::string>& got) {
    if (patterns.size() != got.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (!matches(patterns[k], got[k])) return false;
    }
    return true;
}

}  // namespace messages

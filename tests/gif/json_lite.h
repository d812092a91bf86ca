// A small JSON reader for the corpus's expected decodes: objects, arrays, strings
// (with escapes), numbers, true, false and null.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json {

// Turns JSON text into a tree of Value nodes by recursive descent. parse() hands the text to a
// Parser, whose document() reads one value and then requires that nothing but white space follows.
// value() calls itself for the contents of arrays and objects, and every reading step moves the
// one shared cursor at_ forward. A node's kind says which of its other fields carries the data;
// the rest keep their defaults.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    bool is_null() const { return kind == Null; }
    // A missing key gives a shared null Value, and so does a lookup in anything but an object,
    // whose members are empty. Lookups can thus be chained, as in v["a"]["b"], but is_null() does
    // not tell an absent key from a stored null.
    const Value& operator[](const std::string& key) const {
        static const Value none;
        const auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }
};

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    Value document() {
        Value v = value();
        space();
        if (at_ != s_.size()) fail("trailing text");
        return v;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(at_));
    }
    void space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t'))
            ++at_;
    }
    // Skips white space before looking, and leaves it skipped even when c is not there; c itself
    // is consumed only on a match.
    bool take(char c) {
        space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail("unexpected character");
    }
    // Tests only the letters at the cursor, not what follows them: "nullx" is taken as null, and
    // the x is then refused by whichever caller expects a comma, a bracket or the end.
    bool word(const char* w) {
        const std::string t(w);
        if (s_.compare(at_, t.size(), t) != 0) return false;
        at_ += t.size();
        return true;
    }

    Value value() {
        space();
        if (at_ >= s_.size()) fail("end of text");
        Value v;
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = Value::Object;
            // The empty object is settled here because the loop demands a key each time round; a
            // comma before the closing brace therefore fails in string().
            if (take('}')) return v;
            do {
                // string() wants the quote exactly at the cursor, so the space before a key is
                // skipped here.
                space();
                const std::string key = string();
                expect(':');
                // When a key is repeated, the later value replaces the earlier one.
                v.members[key] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at_;
            v.kind = Value::Array;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Value::String;
            v.text = string();
        } else if (word("null")) {
            v.kind = Value::Null;
        } else if (word("true")) {
            v.kind = Value::Bool;
            v.boolean = true;
        } else if (word("false")) {
            v.kind = Value::Bool;
        } else {
            char* stop = nullptr;
            v.kind = Value::Number;
            v.number = std::strtod(s_.c_str() + at_, &stop);
            // strtod leaves stop at its starting point when it finds no number; otherwise stop is
            // the first character after it, so "12]" leaves the cursor on the bracket.
            if (stop == s_.c_str() + at_) fail("bad value");
            at_ = static_cast<std::size_t>(stop - s_.c_str());
        }
        return v;
    }

    std::string string() {
        if (at_ >= s_.size() || s_[at_] != '"') fail("string expected");
        ++at_;
        std::string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) fail("bad escape");
            c = s_[at_++];
            switch (c) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > s_.size()) fail("bad escape");
                    // The four hex digits become one to three UTF-8 bytes by size: 00e9 is at
                    // least 0x80 and below 0x800, so it gives 0xC3 and 0xA9.
                    const unsigned cp =
                        static_cast<unsigned>(std::stoul(s_.substr(at_, 4), nullptr, 16));
                    at_ += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                default:
                    out += c;  // \" \\ \/
            }
        }
        if (at_ >= s_.size()) fail("unterminated string");
        ++at_;
        return out;
    }

    // Only a reference is kept, so the text must outlive the Parser; in parse() the caller's
    // string does.
    const std::string& s_;
    std::size_t at_ = 0;
};

inline Value parse(const std::string& text) { return Parser(text).document(); }

}  // namespace json

#pragma once
// A pretty JSON writer for typed records: two-space indentation, every member
// and element on its own line, `"key": value`, empty containers as {} and [],
// no newline at the end. Strings are escaped only where JSON requires it and
// must be valid UTF-8: the first invalid string makes the whole write fail.
//
// Usage: w.open_object(); w.key("a"); w.value(true); w.close_object(); w.finish().

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace settings::json {

// The shortest decimal text that reads back as the same 32-bit float. Plain
// notation from 1e-6 up to below 1e13, integral values with ".0" ("170.0");
// outside that range a mantissa and an exponent without "+" ("1e16",
// "1.5e-7"). Not-a-number is written as 0.0 and infinities as the largest
// finite float of their sign, since JSON has neither.
std::string format_float(float value);

class PrettyWriter {
public:
    void open_object() { open('{'); }
    void close_object() { close('}'); }
    void open_array() { open('['); }
    void close_array() { close(']'); }
    // The key of the next member; call inside an object only.
    void key(std::string_view name);

    void null();
    void value(bool v);
    void value(float v);
    void value(std::uint64_t v);
    void value(std::string_view text);

    // The document, or the error of the first string that was not valid UTF-8.
    kestrin::Result<std::string> finish();

private:
    void open(char bracket);
    void close(char bracket);
    void before_value();
    void write_string(std::string_view text);
    void indent();

    std::string out_;
    std::vector<bool> has_items_;  // one entry per open container
    bool after_key_ = false;
    bool failed_ = false;
};

}  // namespace settings::json

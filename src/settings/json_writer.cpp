#include "settings/json_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "kestrin/utf8.h"

namespace settings::json {

std::string format_float(float value) {
    if (std::isnan(value))
        value = 0;
    if (std::isinf(value))
        value = std::copysign(std::numeric_limits<float>::max(), value);

    // Shortest round-trip digits, as d.ddde±XX.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+')
        exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    // value = 0.digits * 10^point
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;
    if (digits == "0") {
        out += "0.0";
    } else if (point >= length && point <= 13) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 13) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -6 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

void PrettyWriter::key(std::string_view name) {
    before_value();
    write_string(name);
    out_ += ": ";
    after_key_ = true;
}

void PrettyWriter::null() {
    before_value();
    out_ += "null";
}

void PrettyWriter::value(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void PrettyWriter::value(float v) {
    before_value();
    out_ += format_float(v);
}

void PrettyWriter::value(std::uint64_t v) {
    before_value();
    out_ += std::to_string(v);
}

void PrettyWriter::value(std::string_view text) {
    before_value();
    write_string(text);
}

void PrettyWriter::write_string(std::string_view text) {
    if (!kestrin::utf8::valid(text))
        failed_ = true;
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += ch;
                }
        }
    }
    out_ += '"';
}

kestrin::Result<std::string> PrettyWriter::finish() {
    if (failed_)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, "path contains invalid UTF-8 characters");
    return std::move(out_);
}

void PrettyWriter::open(char bracket) {
    before_value();
    out_ += bracket;
    has_items_.push_back(false);
}

void PrettyWriter::close(char bracket) {
    bool had_items = has_items_.back();
    has_items_.pop_back();
    if (had_items) {
        out_ += '\n';
        indent();
    }
    out_ += bracket;
}

void PrettyWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty())
        return;
    out_ += has_items_.back() ? ",\n" : "\n";
    has_items_.back() = true;
    indent();
}

void PrettyWriter::indent() {
    out_.append(2 * has_items_.size(), ' ');
}

}  // namespace settings::json

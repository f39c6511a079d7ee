#include "settings/json_value.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace settings::json {
namespace {

using nlohmann::json;

// Builds a Value tree from the parser's events.
class TreeBuilder final : public nlohmann::json_sax<json> {
public:
    bool null() override { return add(Value{}); }
    bool boolean(bool v) override {
        Value value;
        value.kind = Value::Kind::Bool;
        value.boolean = v;
        return add(std::move(value));
    }
    bool number_integer(number_integer_t v) override {
        Value value;
        if (v >= 0) {
            value.kind = Value::Kind::Unsigned;
            value.unsigned_value = static_cast<std::uint64_t>(v);
        } else {
            value.kind = Value::Kind::Integer;
            value.integer_value = v;
        }
        return add(std::move(value));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Value value;
        value.kind = Value::Kind::Unsigned;
        value.unsigned_value = v;
        return add(std::move(value));
    }
    bool number_float(number_float_t, const string_t& raw) override {
        Value value;
        value.kind = Value::Kind::Decimal;
        value.text = raw;
        return add(std::move(value));
    }
    bool string(string_t& s) override {
        Value value;
        value.kind = Value::Kind::String;
        value.text = std::move(s);
        return add(std::move(value));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Value::Kind::Object); }
    bool key(string_t& k) override {
        last_was_outer_number_ = false;
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        return fail(ex.what());
    }

    Value root;
    std::string error;

    // The outermost container as far as its members were whole when the
    // input stopped being JSON; nothing when no container was opened. A
    // number the input ends in may have been cut short (`ends_in_number`),
    // so it goes too.
    std::optional<Part> whole_part(bool ends_in_number) {
        if (open_.empty()) {
            if (root.kind != Value::Kind::Object && root.kind != Value::Kind::Array)
                return std::nullopt;
            return Part{std::move(root), true};
        }
        Value& top = open_.front().value;
        if (last_was_outer_number_ && ends_in_number) {
            if (top.kind == Value::Kind::Object)
                top.members.pop_back();
            else
                top.items.pop_back();
        }
        return Part{std::move(top), false};
    }

private:
    struct Open {
        Value value;
        std::string key;            // an object's key waiting for its value
        std::string key_in_parent;  // this container's own key when its parent is an object
    };

    bool fail(std::string text) {
        if (error.empty())
            error = std::move(text);
        return false;
    }

    bool add(Value value) {
        const bool number = value.kind == Value::Kind::Unsigned || value.kind == Value::Kind::Integer ||
                            value.kind == Value::Kind::Decimal;
        last_was_outer_number_ = number && open_.size() == 1;
        if (open_.empty()) {
            root = std::move(value);
            return true;
        }
        Open& top = open_.back();
        if (top.value.kind == Value::Kind::Object) {
            top.value.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.value.items.push_back(std::move(value));
        }
        return true;
    }

    bool open(Value::Kind kind) {
        last_was_outer_number_ = false;
        if (open_.size() >= static_cast<std::size_t>(max_depth))
            return fail("the document is nested too deeply");
        std::string key_in_parent;
        if (!open_.empty() && open_.back().value.kind == Value::Kind::Object)
            key_in_parent = std::move(open_.back().key);
        Open next;
        next.value.kind = kind;
        next.key_in_parent = std::move(key_in_parent);
        open_.push_back(std::move(next));
        return true;
    }

    bool close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        if (!open_.empty() && open_.back().value.kind == Value::Kind::Object)
            open_.back().key = std::move(done.key_in_parent);
        return add(std::move(done.value));
    }

    std::vector<Open> open_;
    bool last_was_outer_number_ = false;  // the last value read was a member of the outermost container
};

// Whether the text ends in a number's characters standing where a value
// goes (after ":", "," or "["), that is a number the end may have cut short.
bool ends_in_number(std::string_view text) {
    const std::size_t run = text.find_last_not_of("0123456789.eE+-");
    const std::string_view number = text.substr(run == std::string_view::npos ? 0 : run + 1);
    if (number.empty() || number.size() == text.size() ||
        !(number.front() == '-' || (number.front() >= '0' && number.front() <= '9')))
        return false;
    const std::size_t before = text.find_last_not_of(" \t\r\n", text.size() - number.size() - 1);
    return before != std::string_view::npos && std::string_view(":,[").find(text[before]) != std::string_view::npos;
}

}  // namespace

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

kestrin::Result<Value> parse(std::string_view text) {
    // The parser would skip a byte-order mark silently; JSON text has none.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        return kestrin::Error(kestrin::ErrorCode::Corrupt, "malformed JSON: the text begins with a byte-order mark");
    }
    // The parser takes a NUL byte for the end of input and would ignore all that follows.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return kestrin::Error(kestrin::ErrorCode::Corrupt,
                              "malformed JSON: a NUL byte at offset " + std::to_string(nul));
    }
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = json::sax_parse(text.data(), text.data() + text.size(), &builder, json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& ex) {
        builder.error = ex.what();
        ok = false;
    }
    if (!ok) {
        std::string why = builder.error.empty() ? std::string("malformed JSON") : "malformed JSON: " + builder.error;
        return kestrin::Error(kestrin::ErrorCode::Corrupt, std::move(why));
    }
    return std::move(builder.root);
}

std::optional<Part> parse_whole_part(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Blocks of NUL bytes are what a file cut short by a crash often ends in.
    text = text.substr(0, text.find('\0'));
    TreeBuilder builder;
    try {
        // A whole document and one that breaks off leave the builder alike.
        json::sax_parse(text.data(), text.data() + text.size(), &builder, json::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception&) {
    }
    return builder.whole_part(ends_in_number(text));
}

std::string_view kind_name(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return "a boolean";
        case Value::Kind::Unsigned:
            return "an integer";
        case Value::Kind::Integer:
            return "a negative integer";
        case Value::Kind::Decimal:
            return "a decimal number";
        case Value::Kind::String:
            return "a string";
        case Value::Kind::Array:
            return "an array";
        case Value::Kind::Object:
            return "an object";
    }
    return "a value";
}

}  // namespace settings::json

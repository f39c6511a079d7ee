#pragma once
// A small JSON document tree for reading typed records strictly. Unlike
// nlohmann::json it keeps object members in file order with repeated keys, and
// keeps the kind of every number (unsigned, negative integer, decimal) with a
// decimal's raw text, so a reader can reject what the record does not allow.
//
// parse() accepts exactly RFC 8259 JSON: no byte-order mark, comments,
// trailing commas, trailing content or NUL bytes anywhere; strings must be
// valid UTF-8. Nesting is
// limited to max_depth levels. Cost: one allocation per node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/result.h"

namespace settings::json {

struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Integer, Decimal, String, Array, Object };

    // Declared here and defaulted where Value is complete: `members` holds
    // pairs of Value, which must be complete where its vector is destroyed.
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;                    // Unsigned
    std::int64_t integer_value = 0;                      // Integer (negative integers)
    std::string text;                                    // String: the text; Decimal: the number as written
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in file order, repeats kept
};

inline constexpr int max_depth = 256;

kestrin::Result<Value> parse(std::string_view text);

// What can be kept of a document parse() rejects: its outermost object or
// array with the members that were whole before the first fault (a member
// cut off or broken there, and all after it, are left out). A leading
// byte-order mark is skipped, and the text ends at its first NUL byte.
// Nothing when the text doesn't open an object or an array.
struct Part {
    Value value;
    bool closed = false;  // the container was closed: the fault came after it
};
std::optional<Part> parse_whole_part(std::string_view text);

// A few words naming the kind ("a boolean", "null", ...) for error texts.
std::string_view kind_name(Value::Kind kind);

}  // namespace settings::json

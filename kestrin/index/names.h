#pragma once
// Name-level rules of the file-name index: name masks and character classes,
// the stored form of names in the name blob, size codes, folder bias, name keys
// and extension keys. Pure functions (no I/O, no shared state), any thread.
// Included by kestrin/index.h; include that one.

#include <absl/functional/function_ref.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::index {

// ---- Names -----------------------------------------------------------------

// 64-bit summary of a name: bits 0-40 the character classes present (see
// char_class), bits 41-63 word-start buckets (a word start is the first byte, or
// the second for a name of two or more bytes starting with '.', and every byte
// after a space; bucket = lowered byte mod 23). The empty name gives 0.
// Pure, no allocation, any thread.
uint64_t name_mask(std::string_view name);

inline constexpr unsigned kClassCount = 41;     // character classes
inline constexpr unsigned kBucketCount = 23;    // word-start buckets
inline constexpr unsigned kFeatureCount = 148;  // columns of the name feature bitmaps

// Character class of one byte: 0-25 letters (either case), 26-35 digits,
// 36 '.', 37 '-' and '_', 38 space, 39 any byte >= 0x80, 40 anything else.
inline unsigned char_class(unsigned char ch) {
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= '0' && ch <= '9')
        return 26 + (ch - '0');
    if (ch == '.')
        return 36;
    if (ch == '-' || ch == '_')
        return 37;
    if (ch == ' ')
        return 38;
    if (ch >= 0x80)
        return 39;
    return 40;
}

// Stored form of a name in the name blob. A stored name that is empty or does not
// start with 0xFF is the name itself; otherwise it is 0xFF followed by tokens
// that pack long hexadecimal runs and UUIDs into nibbles. A name whose own first
// byte is 0xFF is always stored in the token form, so every byte string
// round-trips. Appends to `out`.
void encode_name(std::string_view name, std::string& out);
// Expands a stored name, appending to `out`. False (out unspecified) when the
// token form is malformed (a token runs past the end). Never reads outside
// `stored`.
bool decode_name(std::string_view stored, std::string& out);

// Sizes are kept as 32-bit codes: exact below 2^31 bytes, above that whole
// 2 MiB units with the top bit set (saturating at 0xFFFFFFFF).
inline uint32_t encode_size(uint64_t size) {
    if (size < (uint64_t{1} << 31))
        return static_cast<uint32_t>(size);
    uint64_t units = size >> 21;
    return 0x80000000u | static_cast<uint32_t>(units < 0x7FFFFFFFu ? units : 0x7FFFFFFFu);
}
inline uint64_t decode_size(uint32_t code) {
    if (code & 0x80000000u)
        return uint64_t{code & 0x7FFFFFFFu} << 21;
    return code;
}

// ---- Folder bias -------------------------------------------------------------

// Per-folder rank adjustment, -100..60, inherited down the tree. The home folder
// and applications rank up; system trees, caches, build outputs, dependency
// stores and bundles rank down.
inline constexpr int kMinBias = -100;
inline constexpr int kMaxBias = 60;

// Computes the bias of folders handed in parent-first order. One per build.
class BiasWalker {
public:
    explicit BiasWalker(std::string_view home);

    struct State {
        uint8_t depth = 0;
        uint8_t home_match = 0;
        int8_t bias = 0;
    };
    // The root's state.
    static State root() { return {}; }
    // The state of a folder named `name` whose parent has state `parent`.
    State child(const State& parent, std::string_view name) const;

private:
    std::vector<std::string> home_;
};

// Adjustment of a folder directly below "/" (Linux and the original top-level names).
int top_level_adjustment(std::string_view name);
// Adjustment of a deeper folder by its name alone.
int name_adjustment(std::string_view name);

// ---- Name keys and extensions ----------------------------------------------------

// Per unique name, packed in a u32: bits 0-7 prior (i8), 8-15 length without a
// leading '.', 16-23 stem length, 24-31 first byte after the leading '.' lowered.
// `best` is the highest bias of the folders holding the name (-128 for none).
uint32_t name_key(std::string_view name, int8_t best);
inline int8_t key_prior(uint32_t key) {
    return static_cast<int8_t>(key & 0xFF);
}
inline uint8_t key_len(uint32_t key) {
    return static_cast<uint8_t>(key >> 8);
}
inline uint8_t key_stem(uint32_t key) {
    return static_cast<uint8_t>(key >> 16);
}
inline uint8_t key_first(uint32_t key) {
    return static_cast<uint8_t>(key >> 24);
}

// An extension key: byte 0 the length (at most 15), then the extension lowered
// (A-Z only), zero-padded.
using ExtKey = std::array<uint8_t, 16>;
inline constexpr size_t kMaxExtLen = 15;
inline constexpr unsigned kExtSlots = 256;  // table size; slot 0 and 255 are never keys
inline constexpr uint8_t kExtNone = 0;      // the name has no '.'
inline constexpr uint8_t kExtOther = 255;   // extension too long or not in the table

// The key of the extension of `name` (after its last '.', which may be the first
// byte); none when the name has no '.' or the extension is longer than 15 bytes.
std::optional<ExtKey> ext_key_of_name(std::string_view name);
// The key of an extension given without its dot; none when longer than 15 bytes.
std::optional<ExtKey> ext_key(std::string_view ext);

// The most common extensions of `names` (counted once per name), at most 254,
// by count descending then key bytes ascending. Parallel over pieces of 65,536.
std::vector<ExtKey> ext_slots(std::span<const std::string_view> names);
// The same over `count` names handed out by `name(i)`, which any thread may call.
std::vector<ExtKey> ext_slots(size_t count, absl::FunctionRef<std::string_view(size_t)> name);

}  // namespace kestrin::index

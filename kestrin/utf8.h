#pragma once
// UTF-8 checks over raw bytes (file names, command output, settings strings).
// Well-formed means the Unicode standard's table of byte sequences: no
// overlong forms, no surrogates (U+D800..U+DFFF), nothing past U+10FFFF and
// no sequence cut off at the end.
//
// Pure functions, any thread; lossy allocates its result, valid allocates nothing.

#include <string>
#include <string_view>

namespace kestrin::utf8 {

// Whether `bytes` is well-formed UTF-8.
bool valid(std::string_view bytes);

// `bytes` with each maximal invalid subpart replaced by one U+FFFD (the
// replacement practice of the Unicode standard and of WHATWG's decoder).
// Well-formed input comes back unchanged.
std::string lossy(std::string_view bytes);

}  // namespace kestrin::utf8

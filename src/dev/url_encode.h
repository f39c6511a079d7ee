#pragma once
// Percent-encoding for the web links the launcher builds. Pure; any thread.

#include <string>
#include <string_view>

namespace dev {

// Byte by byte: ASCII letters, digits and "-._~" stay; every other byte, the
// space included, becomes "%XX" (upper-case hex).
std::string url_encode(std::string_view text);

// The same for HTML form fields (application/x-www-form-urlencoded): a space
// becomes "+", everything else as url_encode.
std::string form_encode(std::string_view text);

}  // namespace dev

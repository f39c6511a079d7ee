#pragma once
// The edge of the platform layer: the libraries behind the tl_ functions are
// C++ (zxing-cpp, Tesseract, Qt PDF, ICU, Hunspell, MyThes, CLD2,
// nlohmann::json) and may throw, but a tl_ function answers its failure value
// instead. Each such function is written as a function-try-block:
//
//   extern "C" char* tl_read_qr(const char* path) try {
//       ...
//   } catch (...) {
//       return tl_boundary::failed<char*>("tl_read_qr", nullptr);
//   }
//
// `failed` may only be called from inside a catch clause.

#include <QtGlobal>
#include <exception>
#include <string>

namespace tl_boundary {

// What was thrown, for the log line.
inline std::string what_was_thrown() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

// Logs the exception being handled as `function`'s, and answers `value`.
template <class T>
T failed(const char* function, T value) noexcept {
    try {
        qWarning("%s: %s", function, what_was_thrown().c_str());
    } catch (...) {
    }
    return value;
}

}  // namespace tl_boundary

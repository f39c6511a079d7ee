#pragma once
// Error values and Result<T>: how kestrin (and the application's model code)
// reports recoverable failures. Nothing here throws.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace kestrin {

enum class ErrorCode : unsigned char {
    NotFound,
    PermissionDenied,
    Corrupt,
    Unavailable,
    Cancelled,
    Io,
    InvalidInput,
};

struct Error {
    ErrorCode code = ErrorCode::Io;
    int sys_errno = 0;  // errno of the failing call, 0 when there was none
    std::string text;   // one sentence for a person

    Error() = default;
    Error(ErrorCode c, std::string t, int e = 0) : code(c), sys_errno(e), text(std::move(t)) {}
};

// Turns an errno plus what was being done into an Error whose text reads
// "<context>: <strerror>" and whose code follows the errno.
Error errno_error(int err, std::string_view context);

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

// Result of an operation that yields nothing but can fail.
struct Ok {};
using Status = Result<Ok>;

}  // namespace kestrin

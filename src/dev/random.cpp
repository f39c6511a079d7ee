#include "dev/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace dev {

void random_bytes(void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t got = ::getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::abort();  // no random source: never hand out a guessable secret
        }
        p += got;
        size -= static_cast<std::size_t>(got);
    }
}

std::uint32_t uniform(std::uint32_t bound) {
    if (bound <= 1)
        return 0;
    // Reject the top values that would make some results likelier.
    const std::uint32_t limit = static_cast<std::uint32_t>(-bound) % bound;  // 2^32 mod bound
    for (;;) {
        std::uint32_t v = 0;
        random_bytes(&v, sizeof v);
        if (v >= limit)
            return v % bound;
    }
}

std::string uuid() {
    unsigned char b[16];
    random_bytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

}  // namespace dev

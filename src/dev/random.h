#pragma once
// Draws from the kernel's cryptographic random source (getrandom). Any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dev {

// Fills `size` bytes at `out`.
void random_bytes(void* out, std::size_t size);

// A uniform draw from 0 … bound-1 (bound > 0), without modulo bias.
std::uint32_t uniform(std::uint32_t bound);

// A new random version-4 UUID in lower-case 8-4-4-4-12 form.
std::string uuid();

}  // namespace dev

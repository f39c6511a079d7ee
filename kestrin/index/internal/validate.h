#pragma once
// Structural checks of an index image before any reader touches it.

#include "kestrin/index.h"

namespace kestrin::index::internal {

// Checks the header, the checksum (unless `checksum` is false) and every
// section of the `len` bytes at `p`.
// On success fills the counts, section offsets and sizes and the image length
// (at most len). Every failure is ErrorCode::Corrupt with a short reason.
// Reads only bytes below p + len.
Status validate(const uint8_t* p, size_t len, Counts& counts, std::array<uint64_t, kSectionCount>& offsets,
                SectionLens& lens, size_t& image_len, bool checksum = true);

}  // namespace kestrin::index::internal

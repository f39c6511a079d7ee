#pragma once
// Pieces shared by the archive reader, writer and cache; nothing outside
// src/archives includes this.

#include <locale.h>

#include <mutex>
#include <string>
#include <string_view>

#include "kestrin/result.h"

namespace archives::internal {

// "“name” couldn't be unpacked: why", or without ": why" when why is empty;
// name is the last component of `archive`.
kestrin::Error unpack_error(std::string_view archive, std::string_view why);

// Creates `folder` and its missing parents (0777 less the umask); a failure
// reads as a system error.
kestrin::Status make_folder(const std::string& folder);

// The last path component, "" for "/" or an empty path.
std::string last_component(std::string_view path);

// Moves `from` to the first free name in `folder` for (stem, ext) without
// replacing anything, taking the next free name while other writers keep
// getting there first. Returns the new path.
kestrin::Result<std::string> move_to_free_name(const std::string& from, const std::string& folder,
                                               std::string_view stem, std::string_view ext);

// Makes the calling thread use the C.UTF-8 character type while it lives, so
// libarchive turns names flagged as UTF-8 into the same bytes and never
// replaces characters it cannot express in "C". Per thread (uselocale), so
// other threads are not disturbed.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    // Switches between C.UTF-8 (true) and plain C (false) for the rest of the
    // guard's life; the zip writer flags a name as UTF-8 only under the first.
    void use_utf8(bool utf8);

private:
    locale_t previous_ = nullptr;
};

// The lock of one cache key: browsing and cleaning hold it while they touch
// K, K.partial or K.source. The mutexes live for the life of the process.
std::mutex& key_lock(const std::string& key);

}  // namespace archives::internal

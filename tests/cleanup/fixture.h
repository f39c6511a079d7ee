#pragma once
// A file-name index over a fixture folder, as the cleanup rules ask it.

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "cleanup/cleanup.h"

namespace cleanup::testing {

inline Index fixture_index() {
    Index index;
    index.files_at_least = [](const std::string& folder, std::uint64_t minimum) {
        std::vector<Index::File> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (static_cast<std::uint64_t>(st.st_size) >= minimum)
                out.push_back({it->path().string(), static_cast<std::uint64_t>(st.st_size),
                               static_cast<std::uint32_t>(st.st_mtime)});
        }
        return std::optional<std::vector<Index::File>>(std::move(out));
    };
    return index;
}

inline void set_mtime(const std::string& path, std::int64_t t) {
    struct utimbuf times {
        static_cast<time_t>(t), static_cast<time_t>(t)
    };
    ::utime(path.c_str(), &times);
}

}  // namespace cleanup::testing

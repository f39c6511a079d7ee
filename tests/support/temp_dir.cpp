#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
    : TempDir([] {
          const char* base = std::getenv("TMPDIR");
          return std::string(base && *base ? base : "/tmp");
      }()) {}

TempDir::TempDir(const std::string& base) {
    std::string templ = base + "/tolvane-test-XXXXXX";
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make unreadable folders removable before deleting.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::write(std::string_view rel, std::string_view contents) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return p;
}

std::string TempDir::mkdir(std::string_view rel) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(p);
    return p;
}

std::string TempDir::runtime_dir(std::string_view rel) const {
    std::string p = mkdir(rel);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

std::string home_base() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();  // a folder or unreadable file gives nothing, not a throw
    return out.str();
}

}  // namespace testing_support

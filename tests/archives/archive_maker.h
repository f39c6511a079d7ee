#pragma once
// Builds small archives for tests with libarchive's writer, including entries
// no honest tool would write (names with "..", absolute names, devices, links
// that point out), and reads archives back as a list of entries.

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace archives_test {

enum class Kind { File, Folder, Symlink, Hardlink, Fifo, CharDevice };

struct Spec {
    std::string name;
    Kind kind = Kind::File;
    std::string data = {};    // File: the contents
    std::string target = {};  // Symlink and Hardlink: where it points
    mode_t perm = 0644;
    std::uint64_t zeros = 0;  // File: this many zero bytes after `data`
};

// EncryptedZip: a zip whose entries are encrypted with the passphrase "secret".
enum class Format { Zip, Tar, TarGz, SevenZip, Cpio, EncryptedZip };

// Writes `entries` in order to a new archive at `path`.
void make_archive(const std::string& path, Format format, const std::vector<Spec>& entries);

struct Listed {
    std::string name;
    mode_t type = 0;
    std::string symlink;
    bool operator==(const Listed&) const = default;
};

// The entries of an archive in order (names as stored).
std::vector<Listed> list_archive(const std::string& path);

// The names directly in `folder`.
std::set<std::string> names_in(const std::string& folder);
// Every path below `root`, links not followed, relative to it.
std::set<std::string> tree(const std::string& root);
// A file's bytes, or "<unreadable>".
std::string read(const std::string& path);

}  // namespace archives_test

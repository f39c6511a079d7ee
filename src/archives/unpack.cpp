// Unpacking with libarchive, entry by entry, after checking each entry.
//
// Entry names are made relative and clean here (no "/" at the front, no "..",
// "." and empty components dropped) and then joined to the canonical
// destination, so libarchive never resolves a name against the working
// directory and the prefix holds no symbolic link for SECURE_SYMLINKS to trip
// on; that flag then refuses any path through a link the archive itself made.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "archives/archives.h"
#include "archives/internal/common.h"
#include "fileops/fileops.h"
#include "kestrin/log.h"

namespace archives {

namespace {

using internal::unpack_error;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::uint64_t mib = std::uint64_t{1} << 20;
// An archive may expand to this many times its own size (but see the floor).
constexpr std::uint64_t expansion_ratio = 50;
// Small archives may always expand this far, so ordinary small files unpack.
constexpr std::uint64_t expansion_floor = 64 * mib;
// Never more than this, whatever the archive's size.
constexpr std::uint64_t expansion_ceiling = 20 * gib;
// Room left free on the destination's file system: this much, but never more
// than a sixteenth of what is free, so a nearly full disk still takes small items.
constexpr std::uint64_t free_space_margin = 64 * mib;
constexpr std::uint64_t free_space_margin_share = 16;
constexpr std::uint64_t default_max_entries = 200'000;
constexpr size_t read_block_size = 64 * 1024;

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

// The formats behind the archive suffixes. Not "all": the mtree reader would
// copy files named inside the archive from this computer's disk.
Reader open_reader(const std::string& path) {
    Reader r(archive_read_new());
    if (!r)
        return r;
    archive_read_support_filter_all(r.get());
    archive_read_support_format_tar(r.get());
    archive_read_support_format_gnutar(r.get());
    archive_read_support_format_zip(r.get());
    archive_read_support_format_7zip(r.get());
    archive_read_support_format_rar(r.get());
    archive_read_support_format_rar5(r.get());
    archive_read_support_format_cpio(r.get());
    archive_read_support_format_xar(r.get());
    archive_read_open_filename(r.get(), path.c_str(), read_block_size);
    return r;
}

std::string error_of(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "";
}

// The clean relative form of an entry name: "" for a name that is only the
// destination itself ("./"), none for an absolute name or one with "..".
std::optional<std::string> clean_name(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::string out;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(pos, end - pos);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out += part;
        }
        pos = end + 1;
    }
    return out;
}

std::string parent_of(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string name_of(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

bool is_zip(archive* r) {
    return (archive_format(r) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

bool under_macosx(const std::string& rel) {
    return rel == "__MACOSX" || rel.starts_with("__MACOSX/");
}

// Every name a zip holds, with the folders its names imply. Reads headers only.
kestrin::Result<std::set<std::string>> zip_names(const std::string& archive_path) {
    Reader r = open_reader(archive_path);
    if (!r)
        return unpack_error(archive_path, "out of memory");
    std::set<std::string> names;
    archive_entry* entry = nullptr;
    for (;;) {
        int rc = archive_read_next_header(r.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return unpack_error(archive_path, error_of(r.get()));
        const char* raw = archive_entry_pathname(entry);
        auto rel = raw ? clean_name(raw) : std::nullopt;
        for (std::string p = rel ? *rel : std::string(); !p.empty(); p = parent_of(p))
            names.insert(p);
    }
    return names;
}

// "._name" of a zip made on a Mac, when "name" is in the same folder.
bool apple_double_beside(const std::string& rel, const std::set<std::string>& names) {
    std::string name = name_of(rel);
    if (!name.starts_with("._") || name.size() == 2)
        return false;
    std::string dir = parent_of(rel);
    std::string real = (dir.empty() ? std::string() : dir + "/") + name.substr(2);
    return names.contains(real);
}

class Unpacker {
public:
    Unpacker(const std::string& archive_path, std::string root, const Limits& limits)
        : archive_(archive_path), root_(std::move(root)), limits_(limits) {}

    kestrin::Status run();

private:
    enum class Verdict { Write, Skip };

    kestrin::Result<Verdict> check(archive_entry* entry, const std::string& rel);
    kestrin::Status copy_data(archive* r, archive* w);

    std::string archive_;
    std::string root_;
    Limits limits_;
    std::uint64_t bytes_ = 0;
    std::uint64_t special_skipped_ = 0;
    // The kind of what this run last wrote at each relative name.
    std::map<std::string, mode_t> written_;
    std::optional<std::set<std::string>> zip_names_;
};

kestrin::Result<Unpacker::Verdict> Unpacker::check(archive_entry* entry, const std::string& rel) {
    if (zip_names_ && (under_macosx(rel) || apple_double_beside(rel, *zip_names_)))
        return Verdict::Skip;
    const char* link = archive_entry_hardlink(entry);
    mode_t type = archive_entry_filetype(entry);
    if (!link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        ++special_skipped_;  // devices, FIFOs and sockets are never made
        return Verdict::Skip;
    }
    if (link) {
        // Tar readers leave the type of a hard link unset; it is a second name of a file.
        auto target = clean_name(link);
        if (!target || target->empty())
            return unpack_error(archive_, "the hard link \u201c" + rel + "\u201d points outside the archive");
        auto it = written_.find(*target);
        if (it == written_.end() || it->second != AE_IFREG)
            return unpack_error(archive_, "the hard link \u201c" + rel + "\u201d points to no earlier file");
        archive_entry_set_hardlink(entry, (root_ + "/" + *target).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
    }
    return Verdict::Write;
}

kestrin::Status Unpacker::copy_data(archive* r, archive* w) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        if (limits_.stopped && limits_.stopped())
            return fileops::stopped_error();
        int rc = archive_read_data_block(r, &buf, &size, &offset);
        if (rc == ARCHIVE_EOF)
            return kestrin::Ok{};
        if (rc < ARCHIVE_WARN)
            return unpack_error(archive_, error_of(r));
        bytes_ += size;
        if (bytes_ > limits_.max_bytes)
            return unpack_error(archive_, limits_.by_free_space ? std::string("there isn't enough free space for it")
                                                                : "it expands to more than " +
                                                                      std::to_string(limits_.max_bytes / mib) + " MiB");
        if (archive_write_data_block(w, buf, size, offset) < ARCHIVE_WARN)
            return unpack_error(archive_, error_of(w));
    }
}

kestrin::Status Unpacker::run() {
    internal::Utf8Locale utf8;
    Reader r = open_reader(archive_);
    Writer w(archive_write_disk_new());
    if (!r || !w)
        return unpack_error(archive_, "out of memory");
    archive_write_disk_set_options(
        w.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_TIME);
    std::uint64_t entries = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        if (limits_.stopped && limits_.stopped())
            return fileops::stopped_error();
        int rc = archive_read_next_header(r.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return unpack_error(archive_, error_of(r.get()));
        if (++entries > limits_.max_entries)
            return unpack_error(archive_, "it holds more than " + std::to_string(limits_.max_entries) + " items");
        if (entries == 1 && is_zip(r.get())) {
            auto names = zip_names(archive_);
            if (!names)
                return names.error();
            zip_names_ = std::move(*names);
        }
        const char* raw = archive_entry_pathname(entry);
        if (!raw)
            return unpack_error(archive_, "an item's name can't be read");
        auto rel = clean_name(raw);
        if (!rel)
            return unpack_error(archive_, "the item \u201c" + std::string(raw) + "\u201d points outside the archive");
        if (rel->empty())
            continue;
        auto verdict = check(entry, *rel);
        if (!verdict)
            return verdict.error();
        if (*verdict == Verdict::Skip)
            continue;
        std::string full = root_ + "/" + *rel;
        // libarchive changes the working directory to reach names this long.
        if (full.size() >= PATH_MAX)
            return unpack_error(archive_, "the name of an item is too long");
        mode_t type = archive_entry_filetype(entry);
        mode_t perm = archive_entry_perm(entry) & 0777;  // never suid, sgid or sticky
        archive_entry_set_perm(entry, type == AE_IFDIR ? perm | S_IRWXU : perm);
        archive_entry_set_pathname(entry, full.c_str());
        rc = archive_write_header(w.get(), entry);
        if (rc < ARCHIVE_WARN)
            return unpack_error(archive_, error_of(w.get()));
        written_[*rel] = archive_entry_hardlink(entry) ? AE_IFREG : type;
        for (std::string p = parent_of(*rel); !p.empty(); p = parent_of(p))
            written_.try_emplace(p, AE_IFDIR);
        if (auto copied = copy_data(r.get(), w.get()); !copied)
            return copied;
        if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN)
            return unpack_error(archive_, error_of(w.get()));
    }
    if (archive_write_close(w.get()) < ARCHIVE_WARN)
        return unpack_error(archive_, error_of(w.get()));
    if (special_skipped_ > 0)
        kestrin::log_line("archives: left out " + std::to_string(special_skipped_) + " devices, FIFOs or sockets of " +
                          archive_);
    return kestrin::Ok{};
}

}  // namespace

Limits default_limits(std::uint64_t archive_size, const std::string& dest) {
    std::uint64_t by_ratio =
        archive_size > expansion_ceiling / expansion_ratio ? expansion_ceiling : archive_size * expansion_ratio;
    Limits limits;
    limits.max_bytes = std::min(expansion_ceiling, std::max(expansion_floor, by_ratio));
    limits.max_entries = default_max_entries;
    struct statvfs fs {};
    if (::statvfs(dest.c_str(), &fs) == 0) {
        std::uint64_t free_bytes = std::uint64_t{fs.f_bavail} * fs.f_frsize;
        std::uint64_t room = free_bytes - std::min(free_space_margin, free_bytes / free_space_margin_share);
        if (room < limits.max_bytes) {
            limits.max_bytes = room;
            limits.by_free_space = true;
        }
    }
    return limits;
}

kestrin::Status unpack(const std::string& archive_path, const std::string& dest, const Limits& limits) {
    if (auto made = internal::make_folder(dest); !made)
        return made.error();
    char* canonical = ::realpath(dest.c_str(), nullptr);
    if (!canonical)
        return fileops::sys_error(errno);
    std::string root(canonical);
    std::free(canonical);
    if (root == "/")
        root.clear();  // names are joined as root + "/" + name
    return Unpacker(archive_path, root, limits).run();
}

kestrin::Status unpack(const std::string& archive_path, const std::string& dest) {
    struct stat st {};
    if (::stat(archive_path.c_str(), &st) != 0)
        return fileops::sys_error(errno);
    if (auto made = internal::make_folder(dest); !made)
        return made.error();
    return unpack(archive_path, dest, default_limits(static_cast<std::uint64_t>(st.st_size), dest));
}

}  // namespace archives

#include "archives/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "kestrin/fs.h"

namespace archives_test {

namespace {

mode_t type_of(Kind kind) {
    switch (kind) {
        case Kind::File:
        case Kind::Hardlink:
            return AE_IFREG;
        case Kind::Folder:
            return AE_IFDIR;
        case Kind::Symlink:
            return AE_IFLNK;
        case Kind::Fifo:
            return AE_IFIFO;
        case Kind::CharDevice:
            return AE_IFCHR;
    }
    return AE_IFREG;
}

// Names in these archives are UTF-8; libarchive converts through the
// thread's character set, so use a UTF-8 one while it works.
class Utf8Thread {
public:
    Utf8Thread() : previous_(uselocale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))) {}
    ~Utf8Thread() { freelocale(uselocale(previous_)); }

private:
    locale_t previous_;
};

}  // namespace

void make_archive(const std::string& path, Format format, const std::vector<Spec>& entries) {
    Utf8Thread utf8;
    archive* w = archive_write_new();
    switch (format) {
        case Format::Zip:
            archive_write_set_format_zip(w);
            break;
        case Format::Tar:
            archive_write_set_format_pax_restricted(w);
            break;
        case Format::TarGz:
            archive_write_set_format_pax_restricted(w);
            archive_write_add_filter_gzip(w);
            break;
        case Format::SevenZip:
            archive_write_set_format_7zip(w);
            break;
        case Format::Cpio:
            archive_write_set_format_cpio_newc(w);
            break;
        case Format::EncryptedZip:
            archive_write_set_format_zip(w);
            if (archive_write_set_options(w, "zip:encryption=zipcrypt") != ARCHIVE_OK ||
                archive_write_set_passphrase(w, "secret") != ARCHIVE_OK)
                throw std::runtime_error(archive_error_string(w));
            break;
    }
    if (archive_write_open_filename(w, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(w));
    const std::string block(1 << 16, '\0');
    for (const Spec& spec : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, spec.name.c_str());
        archive_entry_set_filetype(e, type_of(spec.kind));
        archive_entry_set_perm(e, spec.perm);
        archive_entry_set_mtime(e, 1'600'000'000, 0);
        std::uint64_t size = spec.kind == Kind::File ? spec.data.size() + spec.zeros : 0;
        archive_entry_set_size(e, static_cast<la_int64_t>(size));
        if (spec.kind == Kind::Symlink)
            archive_entry_set_symlink(e, spec.target.c_str());
        if (spec.kind == Kind::Hardlink)
            archive_entry_set_hardlink(e, spec.target.c_str());
        if (spec.kind == Kind::CharDevice)
            archive_entry_set_rdev(e, makedev(1, 3));
        if (archive_write_header(w, e) < ARCHIVE_WARN)
            throw std::runtime_error(archive_error_string(w));
        if (spec.kind == Kind::File) {
            archive_write_data(w, spec.data.data(), spec.data.size());
            for (std::uint64_t left = spec.zeros; left > 0;) {
                size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, block.size()));
                archive_write_data(w, block.data(), n);
                left -= n;
            }
        }
        archive_entry_free(e);
    }
    archive_write_close(w);
    archive_write_free(w);
}

std::vector<Listed> list_archive(const std::string& path) {
    Utf8Thread utf8;
    archive* r = archive_read_new();
    archive_read_support_format_all(r);
    archive_read_support_filter_all(r);
    if (archive_read_open_filename(r, path.c_str(), 1 << 16) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(r));
    std::vector<Listed> out;
    archive_entry* e = nullptr;
    for (int rc; (rc = archive_read_next_header(r, &e)) != ARCHIVE_EOF;) {
        if (rc < ARCHIVE_WARN)
            throw std::runtime_error(archive_error_string(r));
        const char* link = archive_entry_symlink(e);
        out.push_back({archive_entry_pathname(e), archive_entry_filetype(e), link ? link : ""});
    }
    archive_read_free(r);
    return out;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

std::set<std::string> tree(const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

std::string read(const std::string& path) {
    auto bytes = kestrin::fs::read_file(path);
    return bytes ? *bytes : std::string("<unreadable>");
}

}  // namespace archives_test

// File operations behind the tab's commands (see operations.h).
#include "finder/menu/operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>

#include "archives/archives.h"
#include "archives/compress.h"
#include "fileops/fileops.h"
#include "finder/places.h"
#include "macos/files.h"

namespace finder::menu {

namespace {

std::string text_of(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString();
}

std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

Outcome failed(Outcome out, std::string text) {
    out.error = std::move(text);
    return out;
}

bool stopped(const fileops::Progress* progress) {
    return progress && progress->cancelled.load();
}

}  // namespace

// ---- background file commands ----

Outcome new_folder_op(const std::string& folder, fileops::Progress* progress) {
    Outcome out;
    out.op.what = "New Folder";
    if (stopped(progress))
        return failed(std::move(out), fileops::stopped_error().text);
    auto made = fileops::new_folder(folder);
    if (!made.ok())
        return failed(std::move(out), made.error().text);
    out.op.add_made(*made);
    return out;
}

Outcome new_folder_with_op(const std::string& folder, const Paths& items, fileops::Progress* stop) {
    Outcome out;
    out.op.what = "New Folder with Selection";
    if (stopped(stop))
        return failed(std::move(out), fileops::stopped_error().text);
    auto made = fileops::new_folder(folder);
    if (!made.ok())
        return failed(std::move(out), made.error().text);
    const std::string& dir = *made;
    std::vector<std::pair<std::string, std::string>> moves;
    std::optional<std::string> error;
    for (const auto& item : items) {
        const std::string name = last_component(item);
        const std::string dest = (name.empty() || name == "." || name == "..") ? dir : join(dir, name);
        fileops::Progress own;
        fileops::Progress& progress = stop ? *stop : own;
        bool placed = false;
        auto moved = fileops::move_tracked(item, dest, progress, &placed);
        if (placed)
            moves.emplace_back(item, dest);
        if (!moved.ok()) {
            error = moved.error().text;
            break;
        }
    }
    out.op = undo::Op::of(moves, {dir}).named("New Folder with Selection");
    out.error = std::move(error);
    return out;
}

Outcome duplicate_op(const Paths& items) {
    fileops::Progress progress;
    return duplicate_op(items, progress);
}

Outcome duplicate_op(const Paths& items, fileops::Progress& progress) {
    Outcome out;
    out.op.what = "Duplicate";
    for (const auto& item : items) {
        auto copies = fileops::duplicate({item}, progress);
        if (!copies.ok())
            return failed(std::move(out), fileops::failed_item_text(item, "duplicated", copies.error()));
        for (const auto& c : *copies)
            out.op.add_made(c);
    }
    out.op.subject = undo::subject_of(items);  // “report.pdf”, not the copy's name
    return out;
}

Outcome make_alias_op(const Paths& items, fileops::Progress* progress) {
    Outcome out;
    out.op.what = "Make Alias";
    for (const auto& item : items) {
        if (stopped(progress))
            return failed(std::move(out), fileops::stopped_error().text);
        const std::string name = text_of(last_component(item));
        auto folder = fileops::parent(item);
        if (!folder.ok())
            return failed(std::move(out), "no enclosing folder");
        if (item.find('\0') != std::string::npos)
            return failed(std::move(out), "bad path");
        std::optional<std::string> link_error;
        // The link is made exclusively: symlink(2) fails with EEXIST on a taken
        // name, and the next candidate is tried.
        auto alias = fileops::claim_free_name(*folder, name + " alias", {}, [&](const std::string& candidate) {
            if (candidate.find('\0') != std::string::npos)
                return EINVAL;
            if (auto err = macos::make_alias(item, candidate)) {
                if (fileops::identity_of(candidate))
                    return EEXIST;
                link_error = *err;
                return EIO;
            }
            return 0;
        });
        if (!alias.ok())
            return failed(std::move(out), link_error.value_or(alias.error().text));
        out.op.add_made(*alias);
    }
    return out;
}

Outcome compress_op(const Paths& items) {
    fileops::Progress progress;
    return compress_op(items, progress);
}

Outcome compress_op(const Paths& items, fileops::Progress& progress) {
    Outcome out;
    out.op.what = "Compress";
    archives::CompressOptions options;
    options.stopped = [&progress] { return progress.cancelled.load(); };
    auto archive = archives::compress(items, options);
    if (!archive.ok())
        return failed(std::move(out), archive.error().text);
    out.op.add_made(*archive);
    return out;
}

Outcome extract_op(const Paths& archive_paths, const std::optional<std::string>& dest) {
    fileops::Progress progress;
    return extract_op(archive_paths, dest, progress);
}

Outcome extract_op(const Paths& archive_paths, const std::optional<std::string>& dest, fileops::Progress& progress) {
    Outcome out;
    out.op.what = "Extract";
    archives::Extracted done =
        archives::extract_each(archive_paths, dest, [&progress] { return progress.cancelled.load(); });
    for (const auto& m : done.made)
        out.op.add_made(m);
    if (done.error) {
        // The archive after the ones unpacked is the one that failed.
        out.error = done.made.size() < archive_paths.size()
                        ? fileops::failed_item_text(archive_paths[done.made.size()], "unpacked", *done.error)
                        : done.error->text;
    }
    return out;
}

// ---- small helpers ----

std::optional<std::string> cloud_call(const std::string& path, bool download) {
    (void)path;
    (void)download;
    return std::string("iCloud isn't available here.");
}

// ---- inline rename ----

bool in_archive(const Paths& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return archives::of(p).has_value(); });
}

std::string name_taken_text(const std::string& name) {
    return "The name \u201c" + text_of(name) + "\u201d is already taken. Please choose a different name.";
}

std::optional<std::string> name_problem(const std::string& path, const std::string& name) {
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos)
        return std::string(bad_name_text);
    auto folder = parent_of(path);
    if (auto too_long = fileops::name_too_long(folder.value_or("/"), name))
        return too_long;
    const std::string target = folder ? join(*folder, name) : name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !fileops::same_file(path, target))
        return name_taken_text(name);
    return std::nullopt;
}

kestrin::Result<std::string> rename_item(const std::string& path, const std::string& name) {
    if (auto problem = name_problem(path, name))
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::move(*problem));
    auto folder = parent_of(path);
    const std::string target = folder ? join(*folder, name) : name;
    auto done = fileops::rename_noreplace(path, target);
    if (!done.ok()) {
        if (fileops::is_taken(done.error()))
            return kestrin::Error(kestrin::ErrorCode::InvalidInput, name_taken_text(name), EEXIST);
        return done.error();
    }
    return target;
}

std::optional<std::string> rename_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

bool asks_about_extension(const std::string& old_name, const std::string& new_name) {
    const auto old_ext = rename_extension(old_name);
    if (!old_ext)
        return false;
    return rename_extension(new_name) != old_ext;
}

// ---- tags ----

std::vector<std::string> edited_tags(const std::vector<std::string>& current, const std::string& tag, bool add) {
    std::vector<std::string> names;
    for (const auto& n : current) {
        if (n != tag)
            names.push_back(n);
    }
    if (add)
        names.push_back(tag);
    return names;
}

std::optional<std::string> tag_items(const Paths& paths, const std::string& tag, bool add) {
    for (const auto& p : paths) {
        std::vector<std::string> names;
        for (const auto& t : macos::tags(p))
            names.push_back(t.name);
        if (auto err = macos::set_tags(p, edited_tags(names, tag, add)))
            return err;
    }
    return std::nullopt;
}

// ---- opening ----

namespace {

// The first bytes of a regular file ("" when unreadable).
std::string head_of(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::array<char, 4> buf{};
    ssize_t n = ::read(fd, buf.data(), buf.size());
    ::close(fd);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

bool ends_with_ci(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

}  // namespace

OpenHow how_to_open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return OpenHow::Default;
    const bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    const bool entry = ends_with_ci(path, ".desktop");
    const std::string head = head_of(path);
    const bool script = head.rfind("#!", 0) == 0;
    const bool binary = head == std::string("\x7f" "ELF", 4);
    if (entry || script || binary) {
        if (executable)
            return OpenHow::Ask;
        return binary ? OpenHow::Ask : OpenHow::AsText;
    }
    if (executable)
        return OpenHow::Ask;
    return OpenHow::Default;
}

std::string run_question(const std::string& path) {
    return "\u201c" + text_of(last_component(path)) + "\u201d is a program. Run it?";
}

std::optional<std::string> safe_server_address(const std::string& address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    static const std::array<const char*, 9> allowed{"smb", "afp", "nfs", "sftp", "ftp", "dav", "davs", "http", "https"};
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* s) { return scheme == QLatin1String(s); }))
        return std::nullopt;
    QUrl out;
    out.setScheme(scheme);
    out.setHost(url.host());
    if (url.port() > 0)
        out.setPort(url.port());
    if (!out.isValid())
        return std::nullopt;
    return out.toString(QUrl::FullyEncoded).toStdString() + "/";
}

}  // namespace finder::menu

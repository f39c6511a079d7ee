#include "recent/recent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "kestrin/fs.h"
#include "kestrin/log.h"
#include "settings/store.h"

namespace recent {

namespace {

// The components of a path: empty and "." components dropped, a leading "/" kept as one.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/')
        out.push_back("/");
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && !(part == "." && !out.empty()))
            out.push_back(part);
        i = j + 1;
    }
    return out;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    return components(a) == components(b);
}

bool Chosen::same(const Chosen& other) const {
    if (kind != other.kind)
        return false;
    return kind == Kind::Path ? same_path(text, other.text) : text == other.text;
}

kestrin::Result<std::string> to_json(const std::vector<Chosen>& list) {
    if (list.empty())
        return std::string("[]");
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Chosen& c = list[i];
        if (!valid_utf8(c.text))
            return kestrin::Error(kestrin::ErrorCode::InvalidInput, "path contains invalid UTF-8 characters");
        out += i == 0 ? "\n  {\n    \"" : ",\n  {\n    \"";
        out += c.kind == Chosen::Kind::Path ? "path" : "command";
        out += "\": ";
        out += nlohmann::json(c.text).dump();
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

std::optional<std::vector<Chosen>> parse(std::string_view text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return std::nullopt;
    std::vector<Chosen> out;
    for (const auto& item : doc) {
        if (!item.is_object() || item.size() != 1)
            return std::nullopt;
        auto member = item.begin();
        if (!member.value().is_string())
            return std::nullopt;
        if (member.key() == "path")
            out.push_back(Chosen::path(member.value().get<std::string>()));
        else if (member.key() == "command")
            out.push_back(Chosen::command(member.value().get<std::string>()));
        else
            return std::nullopt;
    }
    return out;
}

kestrin::Status write_atomically(const std::string& file, std::string_view text) {
    std::filesystem::path path(file);
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return kestrin::Error(kestrin::ErrorCode::Io, ec.message(), ec.value());
    }
    std::filesystem::path temp = path;
    temp.replace_extension("new");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return kestrin::errno_error(errno, temp.string());
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return kestrin::errno_error(err, temp.string());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return kestrin::errno_error(err, temp.string());
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return kestrin::errno_error(err, path.string());
    }
    return kestrin::Ok{};
}

Store::Store(std::string file) : file_(std::move(file)) {}

void Store::load_locked() {
    if (list_)
        return;
    kestrin::Result<std::string> text = kestrin::fs::read_file(file_);
    std::vector<Chosen> loaded;
    if (text) {
        if (auto parsed = parse(*text))
            loaded = std::move(*parsed);
    } else if (const int err = text.error().sys_errno; err != ENOENT && err != ENOTDIR) {
        // There but unreadable (no permission, an I/O error): left alone, so
        // the next start can still read it.
        unreadable_ = true;
        kestrin::log_line("couldn't read Quick Open's Recent, new choices aren't saved: " + text.error().text);
    }
    list_ = std::move(loaded);
}

std::optional<std::size_t> Store::chose(Chosen choice) {
    std::lock_guard lock(mutex_);
    load_locked();
    auto& list = *list_;
    std::optional<std::size_t> was_at;
    if (auto it = std::find_if(list.begin(), list.end(), [&](const Chosen& c) { return c.same(choice); });
        it != list.end())
        was_at = static_cast<std::size_t>(it - list.begin());
    std::erase_if(list, [&](const Chosen& c) { return c.same(choice); });
    list.insert(list.begin(), std::move(choice));
    if (list.size() > kKeep)
        list.resize(kKeep);
    save_locked();
    return was_at;
}

void Store::take_back(const Chosen& choice, std::optional<std::size_t> was_at) {
    std::lock_guard lock(mutex_);
    load_locked();
    auto& list = *list_;
    std::erase_if(list, [&](const Chosen& c) { return c.same(choice); });
    if (was_at)
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(*was_at, list.size())), choice);
    save_locked();
}

void Store::save_locked() {
    if (unreadable_)
        return;
    const auto& list = *list_;
    // A path JSON can't hold (not UTF-8) stays in memory but is left out of
    // the file, so it never blocks saving the other choices.
    std::vector<Chosen> writable;
    for (const auto& c : list)
        if (valid_utf8(c.text))
            writable.push_back(c);
    if (writable.size() < list.size())
        kestrin::log_line("couldn't save a Quick Open Recent entry: path contains invalid UTF-8 characters");
    auto text = to_json(writable);
    kestrin::Status saved = text.ok() ? write_atomically(file_, *text) : kestrin::Status(text.error());
    if (!saved.ok())
        kestrin::log_line("couldn't save Quick Open's Recent: " + saved.error().text);
}

std::vector<Chosen> Store::list() {
    std::lock_guard lock(mutex_);
    load_locked();
    return *list_;
}

Store& store() {
    static Store global(settings::data_dir() + "/quick-open-recent.json");
    return global;
}

}  // namespace recent

#include "macos/files.h"

#include <stdlib.h>

#include <charconv>

#include "macos/bridge.h"
#include "native/tl_files.h"
#include "native/tl_text.h"

namespace macos {
namespace {

constexpr const char* kBadPath = "bad path";

// A returned text (not a path): invalid UTF-8 replaced.
std::optional<std::string> text(char* raw) {
    return take(raw);
}

bool sendable(const std::string& s) {
    return s.find('\0') == std::string::npos;
}

}  // namespace

namespace {

kestrin::Result<std::string> trash_in(tl_trash_run* run, const std::string& path) {
    if (!sendable(path))
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, kBadPath);
    char* moved_to = nullptr;
    if (auto err = text(tl_trash_in(run, path.c_str(), &moved_to))) {
        ::free(moved_to);
        return kestrin::Error(kestrin::ErrorCode::Io, *err);
    }
    if (auto where = take_path(moved_to))
        return *where;
    return kestrin::Error(kestrin::ErrorCode::NotFound,
                          std::string("it went missing on its way to the ") + trash_word());
}

}  // namespace

kestrin::Result<std::string> trash(const std::string& path) {
    return trash_in(nullptr, path);
}

TrashRun::TrashRun() : run_(tl_trash_run_new()) {}

TrashRun::~TrashRun() {
    tl_trash_run_free(run_);
}

kestrin::Result<std::string> TrashRun::put(const std::string& path) {
    return trash_in(run_, path);
}

std::optional<std::string> resolve_alias(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return take_path(tl_resolve_alias(path.c_str()));
}

std::optional<std::string> make_alias(const std::string& target, const std::string& alias_path) {
    if (!sendable(target) || !sendable(alias_path))
        return kBadPath;
    return text(tl_make_alias(target.c_str(), alias_path.c_str()));
}

std::vector<Tag> parse_tags(const std::string& lines) {
    std::vector<Tag> out;
    for (const std::string& line : tl_internal::split_lines(lines)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string_view num(line.c_str() + tab + 1, line.size() - tab - 1);
        if (!num.empty() && num[0] == '+')
            num.remove_prefix(1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
        if (ec != std::errc() || end != num.data() + num.size() || num.empty() || value > 255)
            value = 0;
        out.push_back({line.substr(0, tab), static_cast<std::uint8_t>(value)});
    }
    return out;
}

std::vector<Tag> tags(const std::string& path) {
    if (!sendable(path))
        return {};
    auto lines = text(tl_tags(path.c_str()));
    return lines ? parse_tags(*lines) : std::vector<Tag>();
}

std::optional<std::string> set_tags(const std::string& path, const std::vector<std::string>& names) {
    if (!sendable(path))
        return kBadPath;
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            joined += '\n';
        joined += names[i];
    }
    if (size_t nul = joined.find('\0'); nul != std::string::npos)
        return "nul byte found in provided data at position: " + std::to_string(nul);
    return text(tl_set_tags(path.c_str(), joined.c_str()));
}

std::optional<std::string> comment(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return text(tl_comment(path.c_str()));
}

std::optional<std::string> set_comment(const std::string& path, const std::string& comment) {
    if (!sendable(path) || !sendable(comment))
        return kBadPath;
    return text(tl_set_comment(path.c_str(), comment.c_str()));
}

bool is_locked(const std::string& path) {
    return sendable(path) && tl_is_locked(path.c_str());
}

std::optional<std::string> set_locked(const std::string& path, bool locked) {
    if (!sendable(path))
        return kBadPath;
    return text(tl_set_locked(path.c_str(), locked ? 1 : 0));
}

bool has_hidden_extension(const std::string& path) {
    return sendable(path) && tl_has_hidden_extension(path.c_str());
}

std::optional<std::string> set_hidden_extension(const std::string& path, bool hidden) {
    if (!sendable(path))
        return kBadPath;
    return text(tl_set_hidden_extension(path.c_str(), hidden ? 1 : 0));
}

int cloud_state(const std::string& path) {
    return sendable(path) ? tl_cloud_state(path.c_str()) : 0;
}

int volume_flags(const std::string& path) {
    return sendable(path) ? tl_volume_flags(path.c_str()) : 0;
}

std::optional<std::string> default_app(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return take_path(tl_default_app(path.c_str()));
}

std::vector<std::string> apps_for(const std::string& path) {
    if (!sendable(path))
        return {};
    std::vector<std::string> out;
    for (std::filesystem::path& app : lines(tl_apps_for(path.c_str())))
        out.push_back(std::move(app).native());
    return out;
}

bool open_with(const std::string& path, const std::string& app) {
    if (!sendable(path) || !sendable(app))
        return false;
    return tl_open_with(path.c_str(), app.c_str()) != 0;
}

std::optional<std::string> set_default_app(const std::string& path, const std::string& app) {
    if (!sendable(path) || !sendable(app))
        return kBadPath;
    return text(tl_set_default_app(path.c_str(), app.c_str()));
}

std::optional<std::string> saved_search(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return text(tl_saved_search(path.c_str()));
}

std::optional<std::string> write_saved_search(const std::string& path, const std::string& query,
                                              const std::string& scope) {
    if (!sendable(path) || !sendable(query) || !sendable(scope))
        return kBadPath;
    return text(tl_write_saved_search(path.c_str(), query.c_str(), scope.c_str()));
}

std::optional<std::string> eject(const std::string& path) {
    if (!sendable(path))
        return kBadPath;
    return text(tl_eject(path.c_str()));
}

std::optional<std::string> set_wallpaper(const std::string& path) {
    if (!sendable(path))
        return kBadPath;
    return text(tl_set_wallpaper(path.c_str()));
}

const char* trash_word() {
    return tl_trash_word();
}

}  // namespace macos

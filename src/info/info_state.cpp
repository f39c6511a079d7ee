#include "info/info_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "kestrin/fs.h"
#include "listing/format.h"
#include "macos/files.h"
#include "macos/icons.h"

namespace info {

std::optional<LoadRequest> InfoState::show_now(std::vector<listing::Entry> entries) {
    stop_->store(true);
    stop_ = std::make_shared<std::atomic<bool>>(false);
    if (entries.size() != 1 || entries_.size() != 1 || entries[0].path != entries_[0].path)
        refused_name_.reset();
    entries_ = std::move(entries);
    take_identities();
    size_.reset();
    more_info_.clear();
    message_.reset();
    chosen_app_.reset();
    default_changed_ = false;
    if (entries_.empty())
        return std::nullopt;
    if (entries_.size() == 1)
        facts_ = single_item_facts(entries_[0]);
    LoadRequest request;
    for (const listing::Entry& e : entries_)
        request.paths.push_back(e.path);
    request.measure = entries_.size() > 1 || entries_[0].is_dir;
    request.default_app = shows_default_app();
    request.stop = stop_;
    return request;
}

std::optional<LoadRequest> InfoState::reload() {
    return show_now(info::reload(entries_));
}

std::optional<InfoState::Identity> InfoState::identity_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void InfoState::take_identities() {
    identities_.clear();
    for (const listing::Entry& e : entries_)
        identities_.push_back(identity_of(e.path));
}

namespace {

// The path of the entry of `folder` that is the item `dev`/`ino`, if any.
std::optional<std::string> find_in(const std::string& folder, std::uint64_t dev, std::uint64_t ino) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            static_cast<std::uint64_t>(st.st_dev) == dev && static_cast<std::uint64_t>(st.st_ino) == ino) {
            found = folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::optional<LoadRequest> InfoState::follow_renames() {
    std::vector<listing::Entry> moved = entries_;
    bool changed = false;
    for (std::size_t i = 0; i < entries_.size() && i < identities_.size(); ++i) {
        const auto& was = identities_[i];
        if (!was)
            continue;
        const auto now = identity_of(entries_[i].path);
        if (now == was)
            continue;
        auto renamed = find_in(kestrin::fs::parent_of(entries_[i].path), was->dev, was->ino);
        std::optional<listing::Entry> entry;
        if (renamed)
            entry = listing::Entry::from_path(*renamed);
        if (entry) {
            moved[i] = std::move(*entry);
            changed = true;
        } else {
            // Gone from the folder, or another item now has the name: shown as it is.
            identities_[i] = now;
        }
    }
    if (!changed)
        return std::nullopt;
    return show_now(std::move(moved));
}

std::vector<std::string> InfoState::folders() const {
    std::set<std::string> out;
    for (const listing::Entry& e : entries_)
        out.insert(kestrin::fs::parent_of(e.path));
    return {out.begin(), out.end()};
}

bool InfoState::apply(Loaded result, const std::shared_ptr<std::atomic<bool>>& stop) {
    if (!stop || stop->load())
        return false;
    more_info_ = std::move(result.more_info);
    size_ = result.size;
    if (!default_changed_)
        facts_.default_app = std::move(result.default_app);
    return true;
}

bool InfoState::tag_on(std::string_view name) const {
    if (entries_.empty())
        return false;
    return std::all_of(entries_.begin(), entries_.end(), [&](const listing::Entry& e) {
        return std::any_of(e.tags.begin(), e.tags.end(), [&](const listing::EntryTag& t) { return t.name == name; });
    });
}

std::optional<LoadRequest> InfoState::toggle_tag(std::string_view name) {
    const bool on = tag_on(name);
    std::optional<std::string> first_error;
    for (const listing::Entry& e : entries_) {
        std::vector<std::string> names;
        for (const macos::Tag& t : macos::tags(e.path))
            if (t.name != name)
                names.push_back(t.name);
        if (!on)
            names.emplace_back(name);
        auto error = macos::set_tags(e.path, names);
        if (error && !first_error)
            first_error = e.name.str() + ": " + *error;
    }
    auto request = reload();
    message_ = first_error;  // after the reload, which clears the line
    return request;
}

void InfoState::toggle_locked() {
    if (entries_.size() != 1)
        return;
    if (auto error = macos::set_locked(entries_[0].path, !facts_.locked))
        message_ = *error;
    else
        facts_.locked = !facts_.locked;
}

void InfoState::toggle_hidden_extension() {
    if (entries_.size() != 1)
        return;
    if (auto error = macos::set_hidden_extension(entries_[0].path, !facts_.extension_hidden))
        message_ = *error;
    else
        facts_.extension_hidden = !facts_.extension_hidden;
}

void InfoState::commit_name(const std::string& text) {
    if (entries_.size() != 1)
        return;
    RenameResult r = rename_item(entries_[0], text);
    refused_name_.reset();
    if (r.message) {
        message_ = r.message;
        refused_name_ = text;
    }
    if (r.entry) {
        entries_ = {std::move(*r.entry)};
        take_identities();
        facts_.name = entries_[0].name.str();
    }
}

void InfoState::commit_comment(const std::string& text) {
    if (entries_.size() != 1)
        return;
    if (auto error = info::commit_comment(entries_[0].path, text))
        message_ = *error;
    else
        facts_.comment = text;
}

std::optional<LoadRequest> InfoState::custom_icon_changed(const std::optional<std::string>& error) {
    auto request = reload();
    message_ = error;
    return request;
}

void InfoState::choose(size_t index, const std::vector<std::string>& apps) {
    if (index < apps.size())
        chosen_app_ = apps[index];
    else
        chosen_app_.reset();
}

void InfoState::changed_all(const std::string& app, const std::optional<std::string>& error) {
    if (error) {
        message_ = *error;
        return;
    }
    facts_.default_app = app;
    default_changed_ = true;
    chosen_app_.reset();
    message_ = "Changed for all documents of this kind.";
}

void InfoState::default_app_read(std::optional<std::string> app) {
    facts_.default_app = std::move(app);
    default_changed_ = true;
}

std::string InfoState::kind_text() const {
    if (entries_.empty())
        return {};
    listing::SharedText first = entries_[0].kind_label();
    for (const listing::Entry& e : entries_)
        if (e.kind_label() != first)
            return "Multiple Kinds";
    return first.str();
}

std::string InfoState::title() const {
    if (entries_.size() == 1)
        return entries_[0].name.str() + (inspector_ ? " Inspector" : " Info");
    return window_title(entries_, inspector_);
}

std::vector<std::pair<std::string, std::string>> InfoState::general_rows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    if (entries_.empty())
        return rows;
    const listing::Entry& item = entries_[0];
    rows.emplace_back("Kind", kind_text());
    rows.emplace_back("Size", size_line());
    rows.emplace_back("Where", kestrin::fs::parent_of(item.path));
    if (entries_.size() != 1)
        return rows;
    rows.emplace_back("Created", facts_.created ? listing::date_label(static_cast<std::int64_t>(*facts_.created)).str()
                                                : std::string("--"));
    rows.emplace_back("Modified", listing::date_label(item.modified).str());
    if (item.is_alias) {
        if (auto target = macos::resolve_alias(item.path))
            rows.emplace_back("Original", *target);
    }
    if (item.is_dir && (macos::volume_flags(item.path) & 1)) {
        std::uint64_t free = macos::available_bytes(item.path);
        rows.emplace_back("Available", free ? listing::human_size(free) : std::string("--"));
    }
    return rows;
}

}  // namespace info

#pragma once
// info::InfoState: what one Get Info window (or the Inspector) shows and the
// edits it makes, without any widget: the shown entries, their facts, the
// running load's stop flag, the chosen application and the message line.
// The window draws from it and forwards clicks; the load work runs wherever
// the window's executor puts it and comes back through `apply`.
//
// Main thread only; the load (info::load) may run on any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "info/info_model.h"
#include "listing/entry.h"

namespace info {

// The fixed tag table of the window: name and colour number, in display order.
struct TagDot {
    const char* name;
    std::uint8_t color;
};
inline constexpr TagDot kTagDots[] = {{"Red", 6},  {"Orange", 7}, {"Yellow", 5}, {"Green", 2},
                                      {"Blue", 4}, {"Purple", 3}, {"Gray", 1}};

// One load to run: its inputs and its own stop flag.
struct LoadRequest {
    std::vector<std::string> paths;
    bool measure = false;
    bool default_app = false;  // one file: read the application that opens it
    std::shared_ptr<std::atomic<bool>> stop;
};

class InfoState {
public:
    explicit InfoState(bool inspector = false) : inspector_(inspector) {}
    ~InfoState() { stop_->store(true); }
    InfoState(const InfoState&) = delete;
    InfoState& operator=(const InfoState&) = delete;

    // Shows a new list: stops the running load, clears the loaded values,
    // reads the single-item facts, and gives the load to start (none when the
    // list is empty).
    std::optional<LoadRequest> show_now(std::vector<listing::Entry> entries);
    // Re-reads every entry from the disk (gone items are left out) and shows them.
    std::optional<LoadRequest> reload();
    // After a change in an entry's folder: an entry whose path no longer names
    // the item it showed is shown under the item's new name in that folder
    // (a rename done elsewhere). None when no entry moved.
    std::optional<LoadRequest> follow_renames();
    // The folders follow_renames looks in.
    std::vector<std::string> folders() const;
    // Stores a finished load unless it was stopped meanwhile.
    bool apply(Loaded result, const std::shared_ptr<std::atomic<bool>>& stop);

    // Whether every entry carries the tag.
    bool tag_on(std::string_view name) const;
    // Puts the tag on every entry, or takes it off all when every entry had
    // it; then reloads. The first write error is kept in the message line.
    std::optional<LoadRequest> toggle_tag(std::string_view name);
    void toggle_locked();
    void toggle_hidden_extension();
    // Name and comment commits (one entry only). A name that is refused
    // stays in the name field (name_text) with the message saying why.
    void commit_name(const std::string& text);
    void commit_comment(const std::string& text);
    // After pasting or removing the custom icon (done by the caller): reloads
    // the entries, then shows `error` in the message line (set after the
    // reload, which clears the line).
    std::optional<LoadRequest> custom_icon_changed(const std::optional<std::string>& error);
    // The chooser's pick: the index-th application, none outside the list.
    void choose(size_t index, const std::vector<std::string>& apps);
    void choose(const std::string& app) { chosen_app_ = app; }
    // The outcome of making `app` the default for the item's kind (done by the
    // caller off the main thread: it may block up to 10 s): none or the error.
    void changed_all(const std::string& app, const std::optional<std::string>& error);
    // Whether the default application is shown (one item that is not a folder).
    bool shows_default_app() const { return entries_.size() == 1 && !entries_[0].is_dir; }
    // The default application read again after it was changed elsewhere
    // (another window's Change All…); an older load's answer no longer counts.
    void default_app_read(std::optional<std::string> app);

    // "Kind", "Size", "Where", and for one item "Created", "Modified",
    // "Original", "Available".
    std::vector<std::pair<std::string, std::string>> general_rows() const;
    std::string kind_text() const;
    std::string size_line() const { return size_text(entries_, size_); }
    std::string title() const;

    const std::vector<listing::Entry>& entries() const { return entries_; }
    const Facts& facts() const { return facts_; }
    // What the name field shows: the refused name last typed, else the item's name.
    const std::string& name_text() const { return refused_name_ ? *refused_name_ : facts_.name; }
    const std::vector<std::pair<std::string, std::string>>& more_info() const { return more_info_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& chosen_app() const { return chosen_app_; }
    bool inspector() const { return inspector_; }
    bool close_requested() const { return close_requested_; }
    void request_close() { close_requested_ = true; }

private:
    struct Identity {
        std::uint64_t dev = 0, ino = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identity_of(const std::string& path);
    void take_identities();

    std::vector<listing::Entry> entries_;
    // The item each entry showed when it was read, by device and inode (none: unreadable).
    std::vector<std::optional<Identity>> identities_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    Facts facts_;
    std::optional<std::string> chosen_app_;
    std::vector<std::pair<std::string, std::string>> more_info_;
    std::optional<std::string> message_;
    // The name typed last when it was refused; kept until the item is renamed
    // or the window shows other items.
    std::optional<std::string> refused_name_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> size_;
    bool inspector_ = false;
    bool close_requested_ = false;
    bool default_changed_ = false;  // by Change All… since the load started: the load's answer is older
};

}  // namespace info

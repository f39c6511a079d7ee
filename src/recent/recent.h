#pragma once
// recent: what the user chose from the launcher, newest first (at most 40, no
// two equal), kept in quick-open-recent.json in the data folder. The launcher
// adds to it on the UI thread (recent::chose) and the result producer's
// Recent section reads it from its worker thread (recent::list); both take
// the same lock, and the file is written under it.
//
// The file is a JSON array of one-member objects, {"path": "..."} or
// {"command": "..."}, written pretty-printed with two-space indentation and
// replaced atomically (quick-open-recent.new, then one rename). A missing or
// malformed file reads as an empty list; it is left alone until the next save.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace recent {

struct Chosen {
    enum class Kind : unsigned char { Path, Command };
    Kind kind = Kind::Path;
    std::string text;  // the path (bytes), or the command's key

    static Chosen path(std::string p) { return {Kind::Path, std::move(p)}; }
    static Chosen command(std::string key) { return {Kind::Command, std::move(key)}; }

    // Paths compare component by component ("a//b/" equals "a/b"); command
    // keys byte for byte; a path never equals a command key.
    bool same(const Chosen& other) const;
    bool operator==(const Chosen&) const = default;
};

inline constexpr std::size_t kKeep = 40;

// The list and its file. One per process in the application (store());
// tests make their own.
class Store {
public:
    explicit Store(std::string file);

    // Puts `choice` first, drops its equals and what lies beyond kKeep, and
    // saves; a failed save writes one line to the log and keeps the change in
    // memory. Entries that are not UTF-8 stay in memory but are left out of
    // the file (the others are still written). Gives where its equal stood
    // before (none when there was none).
    std::optional<std::size_t> chose(Chosen choice);
    // Undoes a choice that didn't come to pass (an open that failed): drops
    // `choice` and, when it stood at `was_at` before (chose's answer), puts
    // it back there; saves.
    void take_back(const Chosen& choice, std::optional<std::size_t> was_at);
    // A copy of the list, newest first (loads the file on first use).
    std::vector<Chosen> list();

    const std::string& file() const { return file_; }

private:
    void load_locked();
    void save_locked();

    std::string file_;
    std::mutex mutex_;
    std::optional<std::vector<Chosen>> list_;
    bool unreadable_ = false;  // the file is there but couldn't be read: never saved over
};

// The application's list: quick-open-recent.json in settings::data_dir(),
// read from the data folder of the first use.
Store& store();
inline std::optional<std::size_t> chose(Chosen choice) {
    return store().chose(std::move(choice));
}
inline void take_back(const Chosen& choice, std::optional<std::size_t> was_at) {
    store().take_back(choice, was_at);
}
inline std::vector<Chosen> list() {
    return store().list();
}

// ---- pure helpers, public for tests

// Whether two paths are equal component by component.
bool same_path(std::string_view a, std::string_view b);
// The file text of a list; fails with "path contains invalid UTF-8 characters"
// when a text is not valid UTF-8.
kestrin::Result<std::string> to_json(const std::vector<Chosen>& list);
// The list of a file text; none when it is not exactly such an array.
std::optional<std::vector<Chosen>> parse(std::string_view text);
// Writes `text` to `file` through a sibling ".new" file and one rename,
// creating the missing folders first.
kestrin::Status write_atomically(const std::string& file, std::string_view text);

}  // namespace recent

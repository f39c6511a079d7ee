#pragma once
// The clipboard history: the list of clips kept in "Clipboard/history.json"
// of the data folder, with one PNG file per copied image beside it.
//
// A History loads its file on first use and saves the whole list after every
// change (fsync'd temporary "history.new", renamed over the file). One mutex
// guards the list, its loading and every save; any thread may call. A file
// that can't be read whole, or holds entries that can't be read, is kept as
// "history.json.bad-<unix time>" before the first save replaces it; readable
// entries are kept one by one. A file that is there but can't be read at all
// is never saved over: the list lives in memory until a start that reads it.
//
// Image files are deleted only when they are direct children of the Clipboard
// folder named as recorded ("<16 hex digits>.png") and no remaining clip uses
// them, so an edited file can never make the history delete other files.
//
// The free functions work on the process-wide history under settings::data_dir().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/clip.h"

namespace clips {

// Unix time in whole seconds; 0 before 1970.
using Clock = std::function<std::uint64_t()>;
std::uint64_t system_now();

// The history file's text for a list (compact, keys in field order).
std::string to_json(const std::vector<Clip>& list);
// Reads a history file's text. `complete` (when given) is set false when the
// text was unreadable as a whole or some entries were left out.
std::vector<Clip> from_json(std::string_view text, bool* complete = nullptr);

// Whether two contents are the same copy: equal payloads, file lists compared
// as paths component by component.
bool same_content(const What& a, const What& b);

// The image file of an image clip in `folder`: `file` joined to the folder,
// or `file` itself when it is absolute. None for the other kinds.
std::optional<std::filesystem::path> image_in(const std::filesystem::path& folder, const Clip& clip);

// "Just now", "{} min ago", "{} h ago", "Yesterday", "{} days ago".
std::string ago(std::uint64_t at, std::uint64_t now);

class History {
public:
    explicit History(std::filesystem::path folder, Clock now = system_now);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / "history.json"; }

    std::vector<Clip> list();
    void set_pinned(std::uint64_t id, bool pinned);
    // Removes the first clip with this id and its image file when no other clip uses it.
    void remove(std::uint64_t id);
    // Keeps the pinned clips, then deletes the PNG files in the folder that no kept clip uses.
    void clear();
    // Moves the first clip with this id to the top with `at` = now.
    void touch(std::uint64_t id);

    // Adds a recorded clip at the top: an earlier clip of the same content
    // goes (its pin passes to the new one), then unpinned clips beyond `keep`
    // go with their images. Images compare by hash only.
    void record(Clip clip, std::size_t keep);

    // Runs fn with the loaded list under the lock; saves when it returns true.
    void change(const std::function<bool(std::vector<Clip>&)>& fn);

private:
    std::vector<Clip>& loaded();  // lock held
    void save();                  // lock held
    // Deletes the image of `gone` unless it isn't ours or `list` still uses it.
    void drop_image(const Clip& gone, const std::vector<Clip>& list);

    std::filesystem::path folder_;
    Clock now_;
    std::mutex mutex_;
    std::optional<std::vector<Clip>> list_;
    bool keep_aside_ = false;  // the file on disk holds what the list lost
    bool unreadable_ = false;  // the file is there but couldn't be read: never saved over
};

// The process-wide history in settings::data_dir()/Clipboard.
History& history();
std::vector<Clip> list();
void set_pinned(std::uint64_t id, bool pinned);
void remove(std::uint64_t id);
void clear();
void touch(std::uint64_t id);
std::filesystem::path index();
std::optional<std::filesystem::path> image(const Clip& clip);
std::string ago(std::uint64_t at);

}  // namespace clips

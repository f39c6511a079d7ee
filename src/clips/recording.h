#pragma once
// Recording what the user copies: the snapshot of the clipboard (the JSON the
// platform layer's tl_pasteboard_take gives) becomes a clip at the top of the
// history. Pure steps plus `take`, which does the file work; the watcher that
// calls it lives in watch.h.
//
// The flags below are shared with every feature that puts temporary content
// on the clipboard (Pause protocol): set PAUSED, do the work and restore,
// then SEEN = count, PAUSED = false, SEEN = count again.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clips/clip.h"

namespace clips {

class History;

inline std::atomic<bool> ENABLED{false};
inline std::atomic<bool> PAUSED{false};
inline std::atomic<std::uint64_t> KEEP{200};
inline std::atomic<std::int64_t> SEEN{-1};  // no clipboard reports -1

// The fewest unpinned clips the history keeps, whatever the setting says.
inline constexpr std::uint64_t kKeepAtLeast = 10;
// Longest text recorded, in bytes.
inline constexpr std::size_t kTextCap = 2 * 1024 * 1024;
// Largest image file recorded, in bytes: larger ones are left out.
inline constexpr std::uintmax_t kImageCap = 64 * 1024 * 1024;

std::uint64_t fnv1a(std::string_view bytes);
// The text whose hash gives an id's low 16 bits, e.g. Text("a\tb") or
// Image { file: "….png", w: 2, h: 3, hash: 9 }.
std::string content_text(const What& what);
// Text or Link by the link rule; none for text that is empty after trimming
// or longer than kTextCap.
std::optional<What> text_content(const std::string& text);

// Reads a clipboard snapshot into a clip (the image, when it is one, already
// moved from "incoming.png" to its hash name in `folder`). None: nothing to record.
std::optional<Clip> clip_of(std::string_view snapshot, const std::filesystem::path& folder, std::uint64_t now);

// One recording: clears a left-over "incoming.png", asks `snapshot` for the
// clipboard (given the path to write an image to), and records what it holds.
// True when a clip was added.
using Snapshot = std::function<std::optional<std::string>(const std::string& image_path)>;
bool take(History& history, const Snapshot& snapshot, std::size_t keep, std::uint64_t now);

// Makes every file directly in the history's folder readable by its owner
// only (0600); links and folders are left alone. The watcher runs it once at
// start, for files written before.
void keep_private(const std::filesystem::path& folder);

}  // namespace clips

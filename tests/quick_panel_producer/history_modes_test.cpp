// The launcher's Clipboard History and Screenshots modes through the
// producer: filtering, pinned first, headers, and captures as image clips.
#include "quick_panel/history_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using Strings = std::vector<std::string>;

clips::Clip text_clip(std::uint64_t id, std::string text, bool pinned = false, std::optional<std::string> app = {}) {
    clips::Clip c;
    c.id = id;
    c.what.value = clips::What::Text{std::move(text)};
    c.pinned = pinned;
    c.app = std::move(app);
    return c;
}

clips::Clip image_clip(std::uint64_t id, std::string file) {
    clips::Clip c;
    c.id = id;
    c.what.value = clips::What::Image{std::move(file), 10, 10, 1};
    return c;
}

clips::Clip files_clip(std::uint64_t id, std::vector<std::string> paths) {
    clips::Clip c;
    c.id = id;
    c.what.value = clips::What::Files{std::move(paths)};
    return c;
}

std::vector<std::uint64_t> ids(const Output& out) {
    std::vector<std::uint64_t> v;
    for (const auto& item : out.items)
        v.push_back(std::get<Item::Clip>(item.value).clip.id);
    return v;
}

std::vector<std::pair<std::size_t, std::string>> headers(const Output& out) {
    std::vector<std::pair<std::size_t, std::string>> v;
    for (const auto& s : out.sections)
        v.emplace_back(s.start, s.title.str());
    return v;
}

void set_mtime(const std::string& path, time_t secs) {
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ClipboardMode, PinnedFirstThenTheRestFilteredByTheQuery) {
    Fixture f;
    const std::vector<clips::Clip> history = {
        text_clip(1, "an image of a cat"),
        image_clip(2, "/data/Clipboard/cat-photo.png"),
        text_clip(3, "Pinned note", true),
        text_clip(4, "unrelated", false, "Image Viewer"),
        files_clip(5, {"/home/u/report.pdf", std::string("/home/u/\xff-image.txt")}),
    };
    f.sources.clips = [&] { return history; };
    const struct {
        const char* query;
        std::vector<std::uint64_t> ids;
        std::vector<std::pair<std::size_t, std::string>> headers;
    } cases[] = {
        {"", {3, 1, 2, 4, 5}, {{0, "Pinned"}, {1, "Copied Lately"}}},
        // "image" keeps image clips, texts and apps that contain it, and paths.
        {"  IMAGE ", {1, 2, 4, 5}, {{0, "Found"}}},
        {"ima", {1, 2, 4, 5}, {{0, "Found"}}},
        // An image's file name never matches.
        {"cat-photo", {}, {}},
        {"note", {3}, {{0, "Pinned"}}},
        {"report", {5}, {{0, "Found"}}},
        {"nothing like it", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto out = produce(c.query, Mode::Clipboard, nullptr, {}, ui::StopFlag(), f.sources);
        EXPECT_EQ(ids(out), c.ids);
        EXPECT_EQ(headers(out), c.headers);
    }
}

TEST(ScreenshotsMode, CapturesNewestFirstAsImageClips) {
    Fixture f;
    const std::string dir = f.tmp.mkdir("Screenshots");
    f.sources.screenshots = dir;
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\x40\0\0\0\xf0", 24);
    set_mtime(f.tmp.write("Screenshots/Screenshot 1.png", png), 1000);
    set_mtime(f.tmp.write("Screenshots/Screenshot 2 (edited).png", png), 3000);
    set_mtime(f.tmp.write("Screenshots/Cut short.png", png.substr(0, 20)), 2000);
    set_mtime(f.tmp.write("Screenshots/Capital.PNG", png), 4000);

    auto out = produce("", Mode::Screenshots, nullptr, {}, ui::StopFlag(), f.sources);
    ASSERT_EQ(out.items.size(), 3u);
    EXPECT_EQ(headers(out), (std::vector<std::pair<std::size_t, std::string>>{{0, "Taken Lately"}}));
    const auto& edited = std::get<Item::Clip>(out.items[0].value).clip;
    const auto& image = std::get<clips::What::Image>(edited.what.value);
    EXPECT_EQ(image.file, dir + "/Screenshot 2 (edited).png");
    EXPECT_EQ(edited.app, std::optional<std::string>("Edited Screenshot"));
    EXPECT_EQ(edited.at, 3000u);
    EXPECT_EQ(image.w, 320u);
    EXPECT_EQ(image.h, 240u);
    EXPECT_EQ(edited.id, fnv1a64(image.file));
    EXPECT_EQ(image.hash, edited.id);
    EXPECT_FALSE(edited.pinned);
    const auto& cut = std::get<Item::Clip>(out.items[1].value).clip;
    EXPECT_EQ(cut.app, std::optional<std::string>("Screenshot"));
    EXPECT_EQ(std::get<clips::What::Image>(cut.what.value).w, 0u) << "a truncated PNG has no size";

    out = produce("screenshot 1", Mode::Screenshots, nullptr, {}, ui::StopFlag(), f.sources);
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(headers(out), (std::vector<std::pair<std::size_t, std::string>>{{0, "Found"}}));
    out = produce("zzz", Mode::Screenshots, nullptr, {}, ui::StopFlag(), f.sources);
    EXPECT_TRUE(out.items.empty());
    EXPECT_TRUE(out.sections.empty());
}

TEST(ScreenshotsMode, Fnv1aMatchesThePublishedVectors) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

}  // namespace
}  // namespace quick_panel

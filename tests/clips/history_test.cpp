#include "clips/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "kestrin/fs.h"
#include "support/temp_dir.h"
#include "support/unreadable.h"

namespace {

namespace fs = std::filesystem;
using clips::Clip;
using clips::History;
using clips::What;

Clip text_clip(std::uint64_t id, std::string text, bool pinned = false) {
    Clip c;
    c.id = id;
    c.what = What{What::Text{std::move(text)}};
    c.at = id;
    c.pinned = pinned;
    return c;
}

Clip image_clip(std::uint64_t id, std::string file, bool pinned = false) {
    Clip c;
    c.id = id;
    c.what = What{What::Image{std::move(file), 4, 3, id}};
    c.at = id;
    c.pinned = pinned;
    return c;
}

std::string read(const fs::path& p) {
    auto r = kestrin::fs::read_file(p.string());
    return r.ok() ? *r : std::string("<missing>");
}

TEST(ClipsFile, WritesCompactKeysInFieldOrderAndReadsItBack) {
    Clip files;
    files.id = 7;
    files.what = What{What::Files{{"/a b/c", "/d\"e"}}};
    files.app = "Files";
    files.app_path = "/usr/share/applications/org.gnome.Nautilus.desktop";
    files.at = 9;
    files.pinned = true;
    std::vector<Clip> list = {text_clip(1, "line\n\ttab"), files, image_clip(3, "00000000000000ff.png")};
    list.push_back(text_clip(18446744073709551615ull, "max"));
    list.back().what = What{What::Link{"https://example.org/"}};

    const std::string text = clips::to_json(list);
    EXPECT_EQ(text.find(' '), text.find("/a b/c") + 2) << "no space outside strings";
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"({"id":7,"what":{"files":["/a b/c","/d\"e"]},"app":"Files","app_path":)"), std::string::npos);
    EXPECT_NE(text.find(R"({"image":{"file":"00000000000000ff.png","w":4,"h":3,"hash":3}})"), std::string::npos);
    EXPECT_NE(text.find(R"("app":null,"app_path":null,"at":1,"pinned":false)"), std::string::npos);
    EXPECT_EQ(clips::to_json({}), "[]");

    bool complete = false;
    EXPECT_EQ(clips::from_json(text, &complete), list);
    EXPECT_TRUE(complete);
}

TEST(ClipsFile, ReadingRules) {
    const std::string good = R"({"id":1,"what":{"text":"a"},"at":2})";
    const struct {
        const char* name;
        std::string text;
        std::size_t clips;
        bool complete;
    } cases[] = {
        {"empty array", "[]", 0, true},
        {"white space around", " \n[" + good + "]\n ", 1, true},
        {"text after the array", "[" + good + "]x", 0, false},
        {"not an array", good, 0, false},
        {"not JSON", "[{", 0, false},
        {"missing app, app_path and pinned", "[" + good + "]", 1, true},
        {"null app", R"([{"id":1,"what":{"text":"a"},"app":null,"app_path":null,"at":2,"pinned":true}])", 1, true},
        {"unknown keys ignored", R"([{"id":1,"x":[1,{"y":2}],"what":{"text":"a"},"at":2}])", 1, true},
        {"one entry without at is left out alone", R"([{"id":1,"what":{"text":"a"}},)" + good + "]", 1, false},
        {"a repeated key leaves its entry out", R"([{"id":1,"id":1,"what":{"text":"a"},"at":2},)" + good + "]", 1,
         false},
        {"a repeated key deep inside",
         R"([)" + good + R"(,{"id":1,"what":{"image":{"file":"f","w":1,"w":1,"h":1,"hash":1}},"at":2}])", 1, false},
        {"same key in two entries is fine", "[" + good + "," + good + "]", 2, true},
        {"array form with five values", R"([[1,{"link":"http://x"},null,null,5]])", 1, true},
        {"array form with six values", R"([[1,{"files":["/a"]},"A","/p",5,true]])", 1, true},
        {"array form too short", R"([[1,{"text":"a"},null,null]])", 0, false},
        {"largest u64", R"([{"id":18446744073709551615,"what":{"text":"a"},"at":18446744073709551615}])", 1, true},
        {"above u64", R"([{"id":18446744073709551616,"what":{"text":"a"},"at":2}])", 0, false},
        {"negative id", R"([{"id":-1,"what":{"text":"a"},"at":2}])", 0, false},
        {"fractional at", R"([{"id":1,"what":{"text":"a"},"at":2.5}])", 0, false},
        {"width above u32", R"([{"id":1,"what":{"image":{"file":"f","w":4294967296,"h":1,"hash":1}},"at":2}])", 0,
         false},
        {"largest u32 width", R"([{"id":1,"what":{"image":{"file":"f","w":4294967295,"h":1,"hash":1}},"at":2}])", 1,
         true},
        {"image without hash", R"([{"id":1,"what":{"image":{"file":"f","w":1,"h":1}},"at":2}])", 0, false},
        {"unknown kind", R"([{"id":1,"what":{"sound":"a"},"at":2}])", 0, false},
        {"two kinds", R"([{"id":1,"what":{"text":"a","link":"b"},"at":2}])", 0, false},
        {"pinned not a bool", R"([{"id":1,"what":{"text":"a"},"at":2,"pinned":1}])", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool complete = !c.complete;
        EXPECT_EQ(clips::from_json(c.text, &complete).size(), c.clips);
        EXPECT_EQ(complete, c.complete);
    }
}

TEST(ClipsHistory, MissingFileStartsEmptyAndTheFirstChangeCreatesIt) {
    testing_support::TempDir tmp;
    History h(fs::path(tmp.path()) / "data" / "Clipboard", [] { return 100; });
    EXPECT_TRUE(h.list().empty());
    EXPECT_FALSE(fs::exists(h.folder())) << "reading creates nothing";
    h.set_pinned(1, true);
    h.remove(1);
    h.touch(1);
    EXPECT_FALSE(fs::exists(h.file())) << "changes of unknown ids save nothing";
    h.record(text_clip(5, "a"), 200);
    EXPECT_EQ(read(h.file()), clips::to_json({text_clip(5, "a")}));
    struct stat st {};
    ASSERT_EQ(::stat(h.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(h.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(h.folder() / "history.new"));
}

TEST(ClipsHistory, ABadEntryLosesOnlyItselfAndTheFileIsKeptAside) {
    testing_support::TempDir tmp;
    const std::string original =
        R"([{"id":1,"what":{"text":"pinned"},"at":1,"pinned":true},{"id":2,"what":{"text":"no time"}}])";
    tmp.write("Clipboard/history.json", original);
    History h(fs::path(tmp.path()) / "Clipboard", [] { return 4242; });
    ASSERT_EQ(h.list(), std::vector<Clip>{text_clip(1, "pinned", true)});
    h.record(text_clip(3, "new"), 200);
    EXPECT_EQ(read(h.folder() / "history.json.bad-4242"), original);
    EXPECT_EQ(clips::from_json(read(h.file())).size(), 2u);
    h.record(text_clip(4, "newer"), 200);
    EXPECT_FALSE(fs::exists(h.folder() / "history.json.bad-4242.1"));
    EXPECT_EQ(read(h.folder() / "history.json.bad-4242"), original) << "kept once, not overwritten";

    testing_support::TempDir other;
    other.write("Clipboard/history.json", "not json at all");
    History broken(fs::path(other.path()) / "Clipboard", [] { return 7; });
    EXPECT_TRUE(broken.list().empty());
    broken.clear();
    EXPECT_EQ(read(broken.folder() / "history.json.bad-7"), "not json at all");
    EXPECT_EQ(read(broken.file()), "[]");
}

// In a child: loads the history where its file can't be read, records a clip
// and clears; exits 0 when the history started empty as it should.
int record_where_unreadable(const fs::path& folder, const testing_support::Unreadable& how) {
    if (!testing_support::read_as(how))
        return 2;
    History h(folder, [] { return 99; });
    if (!h.list().empty())
        return 3;
    h.record(text_clip(5, "copied meanwhile"), 200);
    h.clear();
    return h.list().size() == 0 ? 0 : 4;
}

TEST(ClipsHistory, AFileThatCantBeReadIsNeverSavedOver) {
    // Forked, not run afresh: the child must see this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string original = clips::to_json({text_clip(1, "pinned", true), text_clip(2, "older")});
    for (const auto& how : testing_support::kUnreadable) {
        SCOPED_TRACE(how.name);
        testing_support::TempDir tmp;
        tmp.write("Clipboard/history.json", original);
        const fs::path folder = fs::path(tmp.path()) / "Clipboard";
        ASSERT_TRUE(testing_support::make_unreadable(how, tmp.path(), folder, folder / "history.json"));
        EXPECT_EXIT(_exit(record_where_unreadable(folder, how)), ::testing::ExitedWithCode(0), "");
        ::chmod((folder / "history.json").c_str(), 0600);
        EXPECT_EQ(read(folder / "history.json"), original);
        EXPECT_FALSE(fs::exists(folder / "history.new"));
        // Once it can be read again, the next start has every clip.
        History next(folder);
        EXPECT_EQ(next.list().size(), 2u);
    }
}

TEST(ClipsHistory, OperationsActOnTheFirstClipWithTheId) {
    testing_support::TempDir tmp;
    std::uint64_t now = 1000;
    History h(fs::path(tmp.path()) / "Clipboard", [&] { return now; });
    // Recorded newest first; two clips share id 9.
    h.record(text_clip(9, "older twin"), 200);
    h.record(text_clip(8, "middle"), 200);
    h.record(text_clip(9, "newer twin", true), 200);
    h.set_pinned(9, false);
    auto list = h.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].pinned);
    h.set_pinned(8, true);
    now = 2000;
    h.touch(8);
    list = h.list();
    EXPECT_EQ(list[0].id, 8u);
    EXPECT_TRUE(list[0].pinned) << "touch keeps the pin";
    EXPECT_EQ(list[0].at, 2000u);
    EXPECT_EQ(std::get<What::Text>(list[1].what.value).text, "newer twin");
    h.remove(9);
    list = h.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::get<What::Text>(list[1].what.value).text, "older twin");
    EXPECT_EQ(clips::from_json(read(h.file())), list) << "every change is saved";
}

TEST(ClipsHistory, DeletingAClipDeletesOnlyItsOwnUnsharedImage) {
    testing_support::TempDir tmp;
    const std::string victim = tmp.write("victim.png", "keep me");
    const std::string outside = tmp.write("outside/abcdefabcdefabcd.png", "keep me too");
    const std::string own = tmp.write("Clipboard/00000000000000aa.png", "png");
    const std::string shared = tmp.write("Clipboard/00000000000000bb.png", "png");
    const std::string mine_named = tmp.write("Clipboard/shot.png", "png");
    tmp.write("Clipboard/history.json",
              clips::to_json({image_clip(1, "../victim.png"), image_clip(2, victim), image_clip(3, outside),
                              image_clip(4, "00000000000000aa.png"), image_clip(5, "00000000000000bb.png"),
                              image_clip(6, "00000000000000bb.png"), image_clip(7, "shot.png")}));
    History h(fs::path(tmp.path()) / "Clipboard");
    for (std::uint64_t id : {1, 2, 3, 4, 5, 7})
        h.remove(id);
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(shared)) << "clip 6 still uses it";
    EXPECT_TRUE(fs::exists(mine_named)) << "not a name the history gives";
    h.remove(6);
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_EQ(h.list().size(), 0u);
}

TEST(ClipsHistory, ClearKeepsPinnedClipsAndTheirImagesAndSweepsOtherPngs) {
    testing_support::TempDir tmp;
    for (const char* name : {"00000000000000aa.png", "00000000000000bb.png", "incoming.png", "stray.png", "UPPER.PNG",
                             ".png", "notes.txt"})
        tmp.write(std::string("Clipboard/") + name, "x");
    const std::string elsewhere = tmp.write("Pictures/shot.png", "x");
    tmp.write("Clipboard/history.json",
              clips::to_json({text_clip(1, "a"), image_clip(2, "00000000000000aa.png", true), text_clip(3, "b", true),
                              image_clip(4, "00000000000000bb.png"), image_clip(5, elsewhere)}));
    History h(fs::path(tmp.path()) / "Clipboard");
    h.clear();
    auto list = h.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 2u);
    EXPECT_EQ(list[1].id, 3u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(h.folder()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"00000000000000aa.png", "UPPER.PNG", ".png", "notes.txt", "history.json"}));
    EXPECT_TRUE(fs::exists(elsewhere)) << "only the Clipboard folder is swept";
}

TEST(ClipsHistory, RecordMergesCopiesInheritsPinsAndTrims) {
    testing_support::TempDir tmp;
    tmp.write("Clipboard/00000000000000aa.png", "x");
    tmp.write("Clipboard/0000000000000001.png", "x");
    History h(fs::path(tmp.path()) / "Clipboard");
    Clip pinned_image = image_clip(1, "0000000000000001.png", true);
    h.record(pinned_image, 10);
    // The same hash under another size is the same image: one clip, still pinned.
    Clip again = image_clip(50, "0000000000000001.png");
    std::get<What::Image>(again.what.value).hash = 1;
    std::get<What::Image>(again.what.value).w = 99;
    h.record(again, 10);
    for (std::uint64_t i = 2; i <= 13; ++i)
        h.record(text_clip(i, "t" + std::to_string(i), i == 3), 10);
    h.record(image_clip(0xaa, "00000000000000aa.png"), 10);
    auto list = h.list();
    // 2 pinned + 10 unpinned; the oldest unpinned texts went.
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().id, 0xaau);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Clip& c) { return c.pinned; }), 2);
    EXPECT_EQ(list.back().id, 50u) << "the pinned image, pushed down by newer copies";
    EXPECT_EQ(std::get<What::Image>(list.back().what.value).w, 99u);
    EXPECT_TRUE(fs::exists(h.folder() / "0000000000000001.png")) << "a merged duplicate keeps its file";
    // Ten newer copies trim the image, and its file goes with it.
    for (std::uint64_t i = 20; i < 30; ++i)
        h.record(text_clip(i, "u" + std::to_string(i)), 10);
    EXPECT_FALSE(fs::exists(h.folder() / "00000000000000aa.png"));
    // The same files in another spelling are the same copy.
    Clip f1, f2;
    f1.id = 40, f2.id = 41;
    f1.what = What{What::Files{{"/a//b/", "/c/./d"}}};
    f2.what = What{What::Files{{"/a/b", "/c/d"}}};
    h.record(f1, 10);
    h.record(f2, 10);
    list = h.list();
    EXPECT_EQ(list[0].id, 41u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const Clip& c) { return std::holds_alternative<What::Files>(c.what.value); }),
              1);
}

TEST(ClipsHistory, AgeTexts) {
    const std::uint64_t now = 1'000'000;
    const struct {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "Just now"},         {59, "Just now"},         {60, "1 min ago"},     {3'599, "59 min ago"},
        {3'600, "1 h ago"},      {86'399, "23 h ago"},     {86'400, "Yesterday"}, {172'799, "Yesterday"},
        {172'800, "2 days ago"}, {950'400, "11 days ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(clips::ago(now - c.seconds, now), c.text);
    }
    EXPECT_EQ(clips::ago(now + 500, now), "Just now") << "a time in the future";
}

TEST(ClipsHistory, ImagePaths) {
    const fs::path folder = "/data/Clipboard";
    EXPECT_EQ(clips::image_in(folder, image_clip(1, "00000000000000aa.png")), folder / "00000000000000aa.png");
    EXPECT_EQ(clips::image_in(folder, image_clip(1, "/home/u/Shots/a.png")), fs::path("/home/u/Shots/a.png"));
    EXPECT_EQ(clips::image_in(folder, text_clip(1, "a")), std::nullopt);
}

}  // namespace

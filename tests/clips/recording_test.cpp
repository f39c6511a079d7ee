#include "clips/recording.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "clips/history.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using clips::Clip;
using clips::History;
using clips::What;

TEST(ClipsRecording, Fnv1aTestVectors) {
    EXPECT_EQ(clips::fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(clips::fnv1a("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(clips::fnv1a("foobar"), 0x85944171f73967e8ull);
}

TEST(ClipsRecording, TextOrLink) {
    const std::string big(clips::kTextCap, 'x');
    const struct {
        const char* name;
        std::string text;
        std::optional<What> what;
    } cases[] = {
        {"plain", "hello", What{What::Text{"hello"}}},
        {"text keeps its spaces", "  two words \n", What{What::Text{"  two words \n"}}},
        {"only white space", " \n\t\u3000 ", std::nullopt},
        {"empty", "", std::nullopt},
        {"link trimmed", "  https://example.org/a?b \n", What{What::Link{"https://example.org/a?b"}}},
        {"scheme alone", "http://", What{What::Link{"http://"}}},
        {"link and a word", "https://example.org more", What{What::Text{"https://example.org more"}}},
        {"other scheme", "ftp://example.org", What{What::Text{"ftp://example.org"}}},
        {"upper-case scheme", "HTTPS://example.org", What{What::Text{"HTTPS://example.org"}}},
        {"at the cap", big, What{What::Text{big}}},
        {"one byte over", big + "y", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clips::text_content(c.text), c.what);
    }
}

TEST(ClipsRecording, ContentTextQuotesLikeADebugString) {
    const struct {
        What what;
        const char* text;
    } cases[] = {
        {What{What::Text{"a\"b\\c\td\re\nf"}}, R"(Text("a\"b\\c\td\re\nf"))"},
        {What{What::Text{std::string("nul\0bell\x07", 9)}}, R"(Text("nul\0bell\u{7}"))"},
        {What{What::Text{"é ü"}}, "Text(\"é ü\")"},
        {What{What::Link{"https://x"}}, R"(Link("https://x"))"},
        {What{What::Files{{"/a", "/b c"}}}, R"(Files(["/a", "/b c"]))"},
        {What{What::Files{}}, "Files([])"},
        {What{What::Image{"00000000000000ff.png", 2, 3, 255}},
         R"(Image { file: "00000000000000ff.png", w: 2, h: 3, hash: 255 })"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clips::content_text(c.what), c.text);
    }
}

struct Fixture {
    testing_support::TempDir tmp;
    History history{fs::path(tmp.path()) / "Clipboard"};
    std::string snapshot;
    std::string image_bytes;  // written to the given path when not empty

    bool take(std::uint64_t now = 1'700'000'000, std::size_t keep = 200) {
        return clips::take(
            history,
            [&](const std::string& path) -> std::optional<std::string> {
                if (!image_bytes.empty())
                    tmp.write(fs::relative(path, tmp.path()).string(), image_bytes);
                return snapshot;
            },
            keep, now);
    }
};

TEST(ClipsRecording, SnapshotPrecedenceAndSkips) {
    const std::string png = "\x89PNG fake bytes";
    const struct {
        const char* name;
        std::string snapshot;
        bool image_written;
        std::optional<What> what;
    } cases[] = {
        {"files win over text", R"({"count":1,"files":["/a","/b"],"text":"x"})", false,
         What{What::Files{{"/a", "/b"}}}},
        {"files keep only strings", R"({"files":["/a",3,null]})", false, What{What::Files{{"/a"}}}},
        {"image wins over text", R"({"image":true,"w":7,"h":3,"text":"x"})", true,
         What{What::Image{"", 7, 3, clips::fnv1a(png)}}},
        {"negative size reads as 0", R"({"image":true,"w":-7,"h":"3"})", true,
         What{What::Image{"", 0, 0, clips::fnv1a(png)}}},
        {"unreadable image records nothing", R"({"image":true,"w":7,"h":3,"text":"x"})", false, std::nullopt},
        {"text", R"({"text":" https://x.org "})", false, What{What::Link{"https://x.org"}}},
        {"secret", R"({"skip":true,"text":"hunter2"})", false, std::nullopt},
        {"nothing", R"({"count":3})", false, std::nullopt},
        {"not an object", R"([1,2])", false, std::nullopt},
        {"not JSON", "{", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.snapshot = c.snapshot;
        f.image_bytes = c.image_written ? png : "";
        EXPECT_EQ(f.take(), c.what.has_value());
        auto list = f.history.list();
        if (!c.what) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        What expected = *c.what;
        if (auto* image = std::get_if<What::Image>(&expected.value)) {
            char name[32];
            std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(image->hash));
            image->file = name;
            EXPECT_TRUE(fs::exists(f.history.folder() / name));
            EXPECT_FALSE(fs::exists(f.history.folder() / "incoming.png"));
        }
        EXPECT_EQ(list[0].what, expected);
        EXPECT_EQ(list[0].at, 1'700'000'000u);
        EXPECT_EQ(list[0].id, (1'700'000'000ull << 16) | (clips::fnv1a(clips::content_text(expected)) & 0xFFFF));
    }
}

TEST(ClipsRecording, ApplicationAndLeftOverIncomingImage) {
    Fixture f;
    f.tmp.write("Clipboard/incoming.png", "left over");
    f.snapshot = R"({"app":"Text Editor","app_path":"/usr/share/applications/t.desktop","text":"x"})";
    ASSERT_TRUE(f.take());
    EXPECT_FALSE(fs::exists(f.history.folder() / "incoming.png"));
    auto list = f.history.list();
    EXPECT_EQ(list[0].app, "Text Editor");
    EXPECT_EQ(list[0].app_path, "/usr/share/applications/t.desktop");
    f.snapshot = R"({"app":5,"text":"y"})";
    ASSERT_TRUE(f.take());
    EXPECT_EQ(f.history.list()[0].app, std::nullopt);
}

TEST(ClipsRecording, RepeatedCopiesMergeAndKeepTheirPin) {
    Fixture f;
    f.snapshot = R"({"text":"same"})";
    ASSERT_TRUE(f.take(100));
    f.history.set_pinned(f.history.list()[0].id, true);
    f.snapshot = R"({"text":"other"})";
    ASSERT_TRUE(f.take(200));
    f.snapshot = R"({"text":"same"})";
    ASSERT_TRUE(f.take(300));
    auto list = f.history.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at, 300u);
    EXPECT_EQ(list[0].id >> 16, 300u) << "a new id";
    EXPECT_TRUE(list[0].pinned);
}

TEST(ClipsRecording, KeepLimitCountsOnlyUnpinnedClips) {
    Fixture f;
    for (int i = 0; i < 40; ++i) {
        f.snapshot = R"({"text":"copy )" + std::to_string(i) + R"("})";
        ASSERT_TRUE(f.take(1000 + i, 10));
        if (i % 10 == 0)
            f.history.set_pinned(f.history.list()[0].id, true);
    }
    auto list = f.history.list();
    EXPECT_EQ(list.size(), 14u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Clip& c) { return c.pinned; }), 4);
}

}  // namespace

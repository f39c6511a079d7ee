// The QR Code card, the half-typed question hint, the Maps rows and the
// Website row, through the result producer.
#include "quick_panel/hint_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "support/env_guard.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::section_of;
using testing::titles;

// Points the data folder at a private one for the test's lifetime.
struct DataFolder : testing_support::EnvGuard {
    explicit DataFolder(const std::string& dir) : EnvGuard("TOLVANE_SETTINGS", dir) {}
};

const Item::Card* card_in(const Output& out, std::string_view section) {
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == section)
            if (const auto* c = out.items[i].as<Item::Card>())
                return c;
    return nullptr;
}

const Item::Unfinished* hint_in(const Output& out) {
    for (const auto& item : out.items)
        if (const auto* u = item.as<Item::Unfinished>())
            return u;
    return nullptr;
}

TEST(QrHash, MatchesSipHash13WithZeroKeys) {
    const struct {
        std::string text;
        std::uint64_t want;
    } cases[] = {
        {"", 0x30406ea523c53defULL},
        {"Hello World", 0x6ec8f3d824bb8003ULL},
        {"https://example.com/a?b=c", 0xefb6a8b7eb78c180ULL},
        {"0123456", 0x73aba660808c83e2ULL},  // with the end byte, exactly one block
        {"日本語のテキストです", 0x0d73bedbbf46194cULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr_hash(c.text), c.want) << c.text;
}

TEST(QrSection, ReadsTheTextAfterThePrefix) {
    const struct {
        std::string query;
        std::optional<std::optional<std::string>> want;
    } cases[] = {
        {"QR Code", std::optional<std::string>{}},
        {"qrcode", std::optional<std::string>{}},
        {"qr", std::optional<std::string>{}},
        {"QR code for Hello World", std::optional<std::string>{"Hello World"}},
        {"qr code of  a b ", std::optional<std::string>{"a b"}},
        {"qr code https://x.org", std::optional<std::string>{"https://x.org"}},
        {"qr for Tea", std::optional<std::string>{"Tea"}},
        {"qr of Tea", std::optional<std::string>{"Tea"}},
        {"Qr Tea", std::optional<std::string>{"Tea"}},
        {"qrs", std::nullopt},
        {"qrcodes", std::nullopt},
        {"a qr code", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr_asked(c.query), c.want) << c.query;
}

TEST(QrSection, CardOfTheTypedOrLatestCopiedText) {
    Fixture fx;
    // A folder name that a plain "file://" join would break.
    const std::string data = fx.tmp / "data #1 50%";
    DataFolder folder(data);

    const Output typed = fx.run("QR code for Hello World");
    const auto* card = card_in(typed, "QR Code");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->card.title, "Hello World");
    EXPECT_EQ(card->card.copy, std::optional<std::string>("Hello World"));
    EXPECT_EQ(card->card.copy_label, "Copy QR Code");
    EXPECT_EQ(card->card.under, "Scan it with a phone's camera.");
    const std::string png = data + "/QR/6ec8f3d824bb8003.png";
    EXPECT_EQ(card->card.image, std::optional<std::string>(png));
    EXPECT_TRUE(std::filesystem::file_size(png) > 0);
    EXPECT_EQ(card->card.link, std::optional<std::string>("file://" + (fx.tmp / "data%20%231%2050%25") +
                                                          "/QR/6ec8f3d824bb8003.png"));
    EXPECT_EQ(card->card.link_label, "Open in Preview");

    // The same text reuses the file as it is.
    std::filesystem::resize_file(png, 3);
    fx.run("qr Hello World");
    EXPECT_EQ(std::filesystem::file_size(png), 3u);

    // Without a text: the newest text or link clip; an image clip is passed over.
    fx.sources.clips = [] {
        auto clip = [](std::uint64_t id, clips::What what) {
            clips::Clip c;
            c.id = id;
            c.what = std::move(what);
            return c;
        };
        return std::vector<clips::Clip>{
            clip(1, clips::What{clips::What::Image{"a.png", 1, 1, 7}}),
            clip(2, clips::What{clips::What::Link{"https://example.com"}}),
            clip(3, clips::What{clips::What::Text{"older"}}),
        };
    };
    for (const std::string query : {"qr", "qr   ", "QR Code", "qrcode"}) {
        SCOPED_TRACE(query);
        const Output out = fx.run(query);
        const auto* latest = card_in(out, "QR Code");
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->card.title, "https://example.com");
    }

    // Nothing to encode: the command that asks for a text.
    fx.sources.clips = [] { return std::vector<clips::Clip>{}; };
    const Output none = fx.run("qr");
    EXPECT_EQ(rows_of(none, "QR Code"), std::vector<std::string>{"QR Code"});
    const auto* ask = none.items.at(0).as<Item::Command>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->command.run, commands::Run{commands::Run::Ask{"qr "}});
    EXPECT_EQ(ask->command.subtitle, "Type what it's of: a link, some text");

    const auto no_qr = titles(fx.run("qrs"));
    EXPECT_EQ(std::count(no_qr.begin(), no_qr.end(), "QR Code"), 0);
}

TEST(QrSection, AFolderThatCannotBeMadeGivesTheAskCommand) {
    Fixture fx;
    DataFolder folder(fx.tmp.write("plain-file", "x"));  // a file where the folder should be
    const Output out = fx.run("qr some text");
    EXPECT_EQ(card_in(out, "QR Code"), nullptr);
    EXPECT_EQ(rows_of(out, "QR Code"), std::vector<std::string>{"QR Code"});
}

TEST(HalfTypedSection, ShowsAHintOnlyWhenNothingElseWasFound) {
    Fixture fx;
    const struct {
        std::string query;
        std::string section;  // empty: no hint row
        std::string hint;
        std::string symbol;
        std::uint32_t tint;
    } cases[] = {
        {"12 +", "Calculator", "Type a number to work it out", "equal", 0xFF9F0A},
        {"tip", "Bill", "Type the bill: “tip 18% on 84”", "percent", 0xFF9F0A},
        {"pick", "Pick", "Type the choices: “pick sushi, pizza or tacos”", "hand.point.right.fill", 0xFF9F0A},
        {"days until", "Date", "Type a day: “days until christmas”", "calendar", 0xFF3B30},
        {"time in", "World Clock", "Type a city: “time in tokyo”", "clock.fill", 0x34aadc},
        {"track", "Track Package", "Paste a tracking number", "shippingbox.fill", 0xa2845e},
        // Complete questions are answered by their own sections.
        {"12 + 3", "", "", "", 0},
        {"time in tokyo", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = fx.run(c.query);
        const auto* hint = hint_in(out);
        if (c.section.empty()) {
            EXPECT_EQ(hint, nullptr);
            continue;
        }
        ASSERT_NE(hint, nullptr);
        ASSERT_FALSE(out.items.empty());
        EXPECT_EQ(out.items.front().as<Item::Unfinished>(), hint);
        EXPECT_EQ(section_of(out, 0), c.section);
        EXPECT_EQ(hint->typed, c.query);
        EXPECT_EQ(hint->hint, c.hint);
        EXPECT_EQ(hint->symbol, c.symbol);
        EXPECT_EQ(hint->tint, c.tint);
    }
}

struct MapCase {
    std::string query;
    std::vector<std::string> rows;  // titles; empty: no Maps section
    std::string detail = {};
};

void expect_maps(Fixture& fx, const std::vector<MapCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = fx.run(c.query);
        EXPECT_EQ(rows_of(out, "Maps"), c.rows);
        for (std::size_t i = 0; i < out.items.size(); ++i) {
            if (section_of(out, i) != "Maps")
                continue;
            const auto* row = out.items[i].as<Item::Command>();
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->command.subtitle, c.detail);
            EXPECT_EQ(row->command.kind, "Maps");
            EXPECT_TRUE(std::holds_alternative<commands::Run::OpenUrl>(row->command.run.value));
        }
    }
}

TEST(MapsSection, ReadsDirectionsAndPlaceSearches) {
    Fixture fx;
    fx.sources.region = std::optional<std::string>("US");
    fx.sources.maps_app = std::optional<std::string>();
    auto both = [](const std::string& heading) {
        return std::vector<std::string>{heading + " in OpenStreetMap", heading + " in Google Maps"};
    };
    expect_maps(fx, {
        {"directions to Paris", both("Directions to Paris"), "From where you are"},
        {"Directions To Paris?", both("Directions to Paris"), "From where you are"},
        {"walk to the station from Home", both("Directions to the station"), "From Home · walking"},
        {"transit directions to Bergen", both("Directions to Bergen"), "From where you are · by transit"},
        {"directions from Oslo to Bergen", both("Directions to Bergen"), "From Oslo"},
        {"how do i get from here to there and to the park", both("Directions to the park"),
         "From here to there and"},
        {"drive to Lyon from Paris", both("Directions to Lyon"), "From Paris · driving"},
        {"directions from Oslo", {}},
        {"directions to", {}},
        {"coffee near me", both("Find “coffee” Nearby"), "Near where you are"},
        {"nearby coffee", both("Find “coffee” Nearby"), "Near where you are"},
        {"closest coffee", both("Find “coffee” Nearby"), "Near where you are"},
        {"near me", {}},
        {"map of Tokyo", both("Show “Tokyo”"), "On the map"},
        {"maps tokyo", both("Show “tokyo”"), "On the map"},
        {"tokyo tower on the map", both("Show “tokyo tower”"), "On the map"},
        {"one two three four five on a map", {}},
    });
    // With a map application installed for "maps:" links, it leads.
    fx.sources.maps_app = std::optional<std::string>("Maps");
    expect_maps(fx, {{"map of Tokyo", {"Show “Tokyo” in Maps", "Show “Tokyo” in Google Maps"}, "On the map"}});
}

TEST(MapsSection, KoreanRegionAddsTheKoreanSitesWithTheirTints) {
    Fixture fx;
    fx.sources.region = std::optional<std::string>("KR");
    fx.sources.maps_app = std::optional<std::string>();
    const Output out = fx.run("directions to Seoul Station");
    const auto rows = rows_of(out, "Maps");
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::uint32_t> tints;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == "Maps")
            tints.push_back(std::get<commands::Icon::Symbol>(out.items[i].as<Item::Command>()->command.icon.value).tint);
    const std::vector<std::string> want_rows = {
        "Directions to Seoul Station in Kakao Map", "Directions to Seoul Station in Naver Map",
        "Directions to Seoul Station in OpenStreetMap", "Directions to Seoul Station in Google Maps"};
    EXPECT_EQ(rows, want_rows);
    EXPECT_EQ(tints, (std::vector<std::uint32_t>{0xFFCD00, 0x03C75A, 0x7EBC6F, 0x4285F4}));
}

TEST(WebsiteSection, OffersToOpenAnAddress) {
    Fixture fx;
    EXPECT_EQ(rows_of(fx.run("example.org"), "Website"), std::vector<std::string>{"Open example.org"});
    const auto plain = titles(fx.run("example"));
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "Website"), 0);
    // A typed file name is not a website; a local server with its port is.
    for (const char* typed : {"red.png", "notes.txt", "holiday.jpeg", "notes.md", "main.rs", "setup.py", "run.sh"}) {
        const auto file = titles(fx.run(typed));
        EXPECT_EQ(std::count(file.begin(), file.end(), "Website"), 0) << typed;
    }
    EXPECT_EQ(rows_of(fx.run("localhost:8080"), "Website"), std::vector<std::string>{"Open localhost:8080"});
    EXPECT_EQ(rows_of(fx.run("www.example.md"), "Website"), std::vector<std::string>{"Open www.example.md"});
}

}  // namespace
}  // namespace quick_panel

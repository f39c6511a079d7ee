// The device and media sections of the launcher with stand-in devices,
// levels and players: Sound & Screen, Battery, Sound Output, Bluetooth, Now
// Playing and Music, and the now-playing card.
#include <gtest/gtest.h>

#include <map>

#include "quick_panel/device_rows.h"
#include "quick_panel_producer/fixture.h"
#include "timers/timers.h"

namespace quick_panel::testing {
namespace {

using music::Player;

struct Devices {
    std::optional<devices::Power> power;
    std::vector<devices::Paired> paired;
    std::string outputs;
    float volume = 0.45f;
    std::int32_t muted = 0;
    float brightness = 0.4f;
    std::vector<Player> players;
    std::map<Player, music::Reading> readings;
    std::vector<std::string> asked;  // buses read
    bool spotify_installed = false;

    DeviceReads reads() {
        DeviceReads r;
        r.power = [this] { return power; };
        r.paired = [this] { return paired; };
        r.outputs = [this] { return outputs; };
        r.levels = {[this](float) { return volume; }, [this](std::int32_t) { return muted; },
                    [this](float) { return brightness; }};
        r.players = [this] { return players; };
        r.app = [this](Player p) -> std::optional<std::string> {
            if (p == Player::Spotify && spotify_installed)
                return "/usr/share/applications/spotify.desktop";
            return std::nullopt;
        };
        r.bus = [](Player p) -> std::optional<std::string> {
            return p == Player::Spotify ? "org.mpris.MediaPlayer2.spotify" : "org.mpris.MediaPlayer2.vlc";
        };
        r.read = [this](const std::string& bus) -> std::optional<music::Reading> {
            asked.push_back(bus);
            const Player p = bus.ends_with("spotify") ? Player::Spotify : Player::Music;
            if (!readings.count(p))
                return std::nullopt;
            return readings[p];
        };
        r.artwork = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
        return r;
    }
};

devices::Paired dev(std::string name, std::string kind, bool connected, std::vector<devices::Level> levels,
                    std::string address = "00:11") {
    return {std::move(name), std::move(address), std::move(kind), std::move(levels), connected};
}

struct DeviceSections : ::testing::Test {
    Fixture f;
    Devices d;
    Output run(std::string_view query) {
        f.sources.devices = d.reads();
        return f.run(query);
    }
    const commands::Command* first_command(const Output& out, std::string_view section) {
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (section_of(out, i) == section)
                if (auto* c = out.items[i].as<Item::Command>())
                    return &c->command;
        return nullptr;
    }
};

TEST_F(DeviceSections, BatteryRowsByQualifier) {
    d.power = devices::Power{87, false, false, 125};
    d.paired = {dev("AirPods Pro", "Headphones", true, {{"", 80}}), dev("Desk Keys", "Keyboard", true, {{"", 40}}),
                dev("Mouse", "Mouse", false, {{"", 10}}), dev("Speaker", "Speaker", true, {})};
    const std::vector<std::string> all = {"This Computer: 87%", "AirPods Pro", "Desk Keys"};
    const struct {
        const char* query;
        std::vector<std::string> rows;
    } cases[] = {
        {"battery", all},
        {"battery?", all},
        {"battery??", all},
        {"how much battery", all},
        {"my battery", all},
        {"airpods battery", {"AirPods Pro"}},
        {"keyboard battery", {"Desk Keys"}},
        {"mac battery", {"This Computer: 87%"}},
        {"Mac Battery?", {"This Computer: 87%"}},
        {"zebra battery", {"No Batteries to Show"}},
        {"what is left on my keyboard battery", {}},
        {"batteryx", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(run(c.query), "Battery"), c.rows) << c.query;

    const auto out = run("battery");
    const auto* computer = first_command(out, "Battery");
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->subtitle, "On battery · 2 h 5 min left");
    EXPECT_EQ(computer->run, commands::Run(commands::Run::OpenSettingsPane{"power"}));

    d.power.reset();
    d.paired.clear();
    EXPECT_EQ(rows_of(run("battery"), "Battery"), std::vector<std::string>{"No Batteries to Show"});
}

TEST_F(DeviceSections, SoundOutputs) {
    d.outputs =
        "4\tLiving Room TV\tdisplay\t0\n7\tBuilt-in Speakers\tbuiltin\t1\n9\tDesk DAC\tusb\t0\n12a\tBad\tusb\t0";
    const struct {
        const char* query;
        std::vector<std::string> rows;
    } cases[] = {
        {"speakers", {"Play Sound on Built-in Speakers", "Play Sound on Living Room TV", "Play Sound on Desk DAC"}},
        {"play sound on tv", {"Play Sound on Living Room TV"}},
        {"tv", {}},
        {"built-in speakers", {}},
        {"sound on built-in speakers", {"Play Sound on Built-in Speakers"}},
        {"living room", {"Play Sound on Living Room TV"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(run(c.query), "Sound Output"), c.rows) << c.query;
    const auto out = run("speakers");
    const auto* top = first_command(out, "Sound Output");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->subtitle, "Built-in · playing now");
    EXPECT_EQ(top->run, commands::Run(commands::Run::SetSoundOutput{7, "Built-in Speakers"}));
}

TEST_F(DeviceSections, BluetoothConnectRows) {
    d.paired = {dev("Desk Keys", "Keyboard", false, {}, "K"), dev("Room Speaker", "Speaker", false, {}, "S"),
                dev("Studio Phones", "Headphones", false, {{"", 70}}, "P"), dev("Mystery", "", false, {}, "M"),
                dev("Work Mouse", "Mouse", true, {}, "W")};
    const struct {
        const char* query;
        std::vector<std::string> rows;
    } cases[] = {
        {"connect", {"Connect Studio Phones", "Connect Room Speaker", "Connect Desk Keys"}},
        {"connect to my phones", {"Connect Studio Phones"}},
        {"connect phones", {"Connect Studio Phones"}},
        {"connection", {}},
        {"connected", {}},
        {"disconnected", {}},
        {"disconnect", {"Disconnect Work Mouse"}},
        {"disconnect keyboard", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(run(c.query), "Bluetooth"), c.rows) << c.query;
    const auto out = run("connect phones");
    const auto* row = first_command(out, "Bluetooth");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subtitle, "70%");
    EXPECT_EQ(row->run, commands::Run(commands::Run::ConnectDevice{true, "P", "Studio Phones"}));
}

TEST_F(DeviceSections, NowPlayingQuestions) {
    for (const char* q : {"What's playing?!", "whats playing", "what’s playing", "Now Playing."}) {
        const auto out = run(q);
        const auto titles_seen = titles(out);
        ASSERT_NE(std::find(titles_seen.begin(), titles_seen.end(), "Now Playing"), titles_seen.end()) << q;
        bool pending = false;
        for (const auto& item : out.items)
            if (auto* p = item.as<Item::Pending>())
                pending = std::holds_alternative<Fetch::NowPlaying>(p->fetch.value);
        EXPECT_TRUE(pending) << q;
    }
    const auto none = titles(run("what is playing now"));
    EXPECT_EQ(std::find(none.begin(), none.end(), "Now Playing"), none.end());
}

TEST_F(DeviceSections, MusicPlayAndResume) {
    d.spotify_installed = true;
    d.players = {Player::Spotify};
    EXPECT_EQ(rows_of(run("play blue in green"), "Music"),
              (std::vector<std::string>{"Search Spotify for “blue in green”", "Play “blue in green”",
                                        "Search Apple Music for “blue in green”"}))
        << "only Spotify runs: its row leads";
    d.players = {Player::Music, Player::Spotify};
    const auto out = run("play Blue in Green in Apple Music");
    EXPECT_EQ(rows_of(out, "Music"),
              (std::vector<std::string>{"Play “Blue in Green”", "Search Apple Music for “Blue in Green”",
                                        "Search Spotify for “Blue in Green”"}));
    const auto* play = first_command(out, "Music");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->run, commands::Run(commands::Run::Music{Player::Music, {music::Do::PlayNamed{"Blue in Green"}}}));
    EXPECT_EQ(rows_of(run("play blue on spotify"), "Music").front(), "Search Spotify for “blue”");

    d.spotify_installed = false;
    EXPECT_EQ(rows_of(run("play jazz"), "Music").size(), 2u) << "no Spotify row without Spotify";
    EXPECT_EQ(rows_of(run("play something"), "Music"), std::vector<std::string>{"Play in Music"});
    d.players = {Player::Spotify};
    EXPECT_EQ(rows_of(run("play music"), "Music"), std::vector<std::string>{"Play in Spotify"});
    EXPECT_TRUE(rows_of(run("play next"), "Music").empty());
    EXPECT_TRUE(rows_of(run("play"), "Music").empty());
    EXPECT_TRUE(rows_of(run("play " + std::string(61, 'x')), "Music").empty());
}

TEST_F(DeviceSections, CleaningModeForTheAskedWhile) {
    const struct {
        const char* query;
        std::uint32_t seconds;  // 0: no section
    } cases[] = {
        {"cleaning mode", 30}, {"Clean my keyboard for 2 minutes", 120}, {"wipe keyboard 1 hour", 300},
        {"clean keyboard 5", 0}, {"cleaning", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto out = run(c.query);
        const auto* clean = first_command(out, "Cleaning Mode");
        if (c.seconds == 0) {
            EXPECT_EQ(clean, nullptr);
            continue;
        }
        ASSERT_TRUE(clean);
        EXPECT_EQ(clean->title, "Clean Keyboard");
        EXPECT_EQ(clean->subtitle, "Keys and clicks off for " + timers::spoken(c.seconds) + ", to wipe it");
        EXPECT_EQ(clean->run, commands::Run(commands::Run::CleanKeyboard{c.seconds}));
    }
}

TEST_F(DeviceSections, SoundAndScreenRows) {
    struct Row {
        std::string title, subtitle;
    };
    auto rows = [&](std::string_view q) {
        std::vector<Row> v;
        const auto out = run(q);
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (section_of(out, i) == "Sound & Screen")
                if (auto* c = out.items[i].as<Item::Command>())
                    v.push_back({c->command.title, c->command.subtitle});
        return v;
    };
    auto check = [&](std::string_view q, std::vector<Row> want) {
        const auto got = rows(q);
        ASSERT_EQ(got.size(), want.size()) << q;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, want[i].title) << q;
            EXPECT_EQ(got[i].subtitle, want[i].subtitle) << q;
        }
    };
    check("volume up", {{"Turn the Volume Up", "Now 45%, then 55%"}});
    d.volume = 0.95f;
    check("louder", {{"Turn the Volume Up", "Now 95%, then 100%"}});
    d.volume = 0.05f;
    check("quieter", {{"Turn the Volume Down", "Now 5%, then 0%"}});
    d.volume = 0.3f;
    d.muted = 1;
    check("volume 50", {{"Set the Volume to 50%", "Now 30% (muted)"}});
    check("volume", {{"Turn the Volume Up", "Now 30%, then 40%"},
                     {"Turn the Volume Down", "Now 30%, then 20%"},
                     {"Unmute", "Now 30% (muted)"}});
    d.muted = 0;
    EXPECT_EQ(rows("volume")[2].title, "Mute");
    d.volume = -1;
    check("volume up", {{"Turn the Volume Up", ""}});
    check("brightness 70", {{"Set the Brightness to 70%", "Now 40%, then 70%"}});
    check("brightness",
          {{"Turn the Brightness Up", "Now 40%, then 50%"}, {"Turn the Brightness Down", "Now 40%, then 30%"}});
    d.brightness = -1;
    check("brightness up", {{"Brightness", "A laptop's own screen's: there's none here"}});

    d.volume = 0.45f;
    const auto out = run("mute");
    ASSERT_FALSE(out.items.empty());
    const auto* mute = out.items.front().as<Item::Command>();
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->command.run, commands::Run(commands::Run::SetSound{media::Change::muting(true)}));
}

// The switch is the catalogue's command, listed once.
TEST_F(DeviceSections, DoNotDisturbRow) {
    for (const char* query : {"do not disturb", "Do Not", "dnd", "turn off do not disturb", "dnd on"}) {
        const auto out = run(query);
        const auto toggles = std::count_if(out.items.begin(), out.items.end(), [](const Item& item) {
            const auto* command = item.as<Item::Command>();
            return command && command->command.run.as<commands::Run::ToggleDoNotDisturb>();
        });
        EXPECT_EQ(toggles, 1) << query;
    }
}

music::Reading reading(std::string status, std::string title, std::int64_t length_s = 200, std::int64_t pos_s = 10) {
    return {std::move(status), std::move(title), "Artist", "Album", length_s * 1000000, pos_s * 1000000, ""};
}

std::vector<std::string> row_titles(const Items& rows) {
    std::vector<std::string> v;
    for (const auto& r : rows) {
        if (auto* c = r.as<Item::Card>())
            v.push_back("card:" + c->card.heading + ":" + c->card.title);
        else if (auto* m = r.as<Item::Command>())
            v.push_back(m->command.title);
    }
    return v;
}

TEST(NowPlayingRows, WhichPlayerWins) {
    {
        Devices d;
        EXPECT_EQ(row_titles(now_playing_rows(d.reads())), std::vector<std::string>{"Nothing's Playing"});
    }
    {
        Devices d;
        d.players = {Player::Music, Player::Spotify};
        d.readings[Player::Music] = reading("Paused", "Old Song");
        d.readings[Player::Spotify] = reading("Playing", "New Song");
        EXPECT_EQ(row_titles(now_playing_rows(d.reads())),
                  (std::vector<std::string>{"card:Playing · Spotify:New Song", "Pause", "Next Track", "Previous Track",
                                            "Lyrics"}));
    }
    {
        Devices d;
        d.players = {Player::Music, Player::Spotify};
        d.readings[Player::Music] = reading("Playing", "First");
        d.readings[Player::Spotify] = reading("Playing", "Second");
        EXPECT_EQ(row_titles(now_playing_rows(d.reads())).front(), "card:Playing · Music:First");
        EXPECT_EQ(d.asked, std::vector<std::string>{"org.mpris.MediaPlayer2.vlc"}) << "Spotify isn't asked";
    }
    {
        Devices d;
        d.players = {Player::Music, Player::Spotify};
        d.readings[Player::Music] = reading("Stopped", "");
        d.readings[Player::Spotify] = reading("Stopped", "");
        const auto rows = now_playing_rows(d.reads());
        ASSERT_EQ(rows.size(), 1u);
        const auto* row = rows[0].as<Item::Command>();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->command.subtitle, "Music is open: Return plays");
        EXPECT_EQ(row->command.run, commands::Run(commands::Run::Music{Player::Music, {music::Do::Play{}}}));
    }
    {
        Devices d;
        d.players = {Player::Spotify};
        d.readings[Player::Spotify] = reading("Paused", "Held");
        EXPECT_EQ(row_titles(now_playing_rows(d.reads()))[1], "Play");
    }
}

TEST(NowPlayingRows, CardTexts) {
    Devices d;
    d.players = {Player::Music};
    d.readings[Player::Music] = reading("Playing", "Long One", 3725, 83);
    auto rows = now_playing_rows(d.reads());
    const auto* card = rows.front().as<Item::Card>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card.under, "Artist\nAlbum\n1:23 of 1:02:05");
    EXPECT_EQ(card->card.copy, "Long One — Artist");

    d.readings[Player::Music] = reading("Playing", "Stream", 0, 5);
    d.readings[Player::Music].album.clear();
    rows = now_playing_rows(d.reads());
    card = rows.front().as<Item::Card>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card.under, "Artist") << "no time line for a stream";
    const auto* lyrics = rows.back().as<Item::Command>();
    ASSERT_TRUE(lyrics);
    const auto* url = lyrics->command.run.as<commands::Run::OpenUrl>();
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->address.ends_with("Stream%20Artist%20lyrics")) << url->address;
}

}  // namespace
}  // namespace quick_panel::testing

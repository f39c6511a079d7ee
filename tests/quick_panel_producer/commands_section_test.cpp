// The Commands section: catalogue matches and their cap, the application
// verbs, titles that say what a switch will do, answers not repeated, the
// repository's actions, and its place against the Applications section.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>

#include "commands/catalog.h"
#include "fixture.h"
#include "quick_panel/command_rows.h"
#include "shots/record.h"
#include "style/texts.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;
using Strings = std::vector<std::string>;
namespace cmd = commands;

struct Reads {
    std::int32_t wifi = -1, bt_allowed = -1, bt = -1;
    std::vector<std::string> inputs;
    std::vector<apps::Running> running;
    float volume = -1, brightness = -1;
    std::int32_t muted = -1;
    std::optional<std::uint64_t> recording;
    std::vector<apps::App> installed;
    std::set<std::string> refused;  // desktop entries the uninstaller won't take

    CommandReads reads() {
        CommandReads r;
        r.wifi = [this] { return wifi; };
        r.bluetooth_allowed = [this] { return bt_allowed; };
        r.bluetooth = [this] { return bt; };
        r.bluetooth_inputs = [this] { return inputs; };
        r.running = [this] { return running; };
        r.recording = [this] { return recording; };
        r.installed = [this] { return std::make_shared<const std::vector<apps::App>>(installed); };
        r.uninstallable = [this](const std::string& entry) { return !refused.count(entry); };
        return r;
    }
    media::Levels levels() {
        media::Levels l;
        l.volume = [this](float) { return volume; };
        l.brightness = [this](float) { return brightness; };
        l.muted = [this](std::int32_t) { return muted; };
        return l;
    }
    std::vector<ScoredCommand> list(std::string_view q, const std::optional<dev::Repo>& repo = std::nullopt) {
        return command_list(q, cmd::catalog({"Trash", "/home/ann"}), reads(), levels(), repo);
    }
};

Strings titles_of(const std::vector<ScoredCommand>& list) {
    Strings out;
    for (const auto& c : list)
        out.push_back(c.command.title);
    return out;
}

const std::vector<apps::Running> kRunning = {
    {"Mail", 10, "/apps/mail.desktop"}, {"Music", 11, "/apps/music.desktop"}, {"Maps", 12, "/apps/maps.desktop"}};

TEST(CommandsSection, CatalogueMatchesAreCappedAndWeakOnesKeepTheirNearTies) {
    Reads r;
    const auto lock = r.list("lock screen");
    ASSERT_FALSE(lock.empty());
    EXPECT_EQ(lock.front().command.title, "Lock Screen");
    EXPECT_EQ(lock.front().score, 100);
    for (std::string_view q : {"s", "t", "screen", "o"}) {
        SCOPED_TRACE(std::string(q));
        const auto list = r.list(q);
        EXPECT_LE(list.size(), 4u);
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_GE(list[i - 1].score, list[i].score);
            EXPECT_TRUE(list[i].score >= 40 || list[i].score >= list.front().score - 1);
        }
    }
    EXPECT_TRUE(r.list("zzqqxx").empty());
    // Restart rows after their verb: up to nine.
    for (int i = 0; i < 12; ++i)
        r.running.push_back({"App " + std::to_string(i), static_cast<std::uint32_t>(100 + i), "/apps/a.desktop"});
    EXPECT_EQ(r.list("restart app").size(), 9u);
}

TEST(CommandsSection, TheCommandANameAsksForComesFirst) {
    Reads r;
    const struct {
        std::string_view query, first;
    } cases[] = {
        {"screenshots", "Screenshot History"},
        {"screenshot", "Screenshot History"},
        {"tidy", "Tidy Up Desktop"},
        {"tidy downloads", "Tidy Up Downloads"},
        {"breaks", "Break Reminders"},
        {"clipboard", "Clipboard History"},
        {"emoji", "Emoji & Symbols"},
        {"disk usage", "Disk Usage"},
        {"lock", "Lock Screen"},
    };
    for (const auto& c : cases) {
        const auto list = r.list(c.query);
        ASSERT_FALSE(list.empty()) << c.query;
        EXPECT_EQ(list.front().command.title, c.first) << c.query;
    }
}

TEST(CommandsSection, QuitAndRestartListTheRunningApplications) {
    Reads r;
    r.running = kRunning;
    const struct {
        const char* query;
        Strings titles;
    } cases[] = {
        {"quit", {"Quit All Apps", "Quit Mail", "Quit Music", "Quit Maps"}},
        {"Quit ", {"Quit All Apps", "Quit Mail", "Quit Music", "Quit Maps"}},
        {"force quit", {"Force Quit Mail", "Force Quit Music", "Force Quit Maps"}},
        {"quit all", {"Quit All Apps"}},
        {"quit ma", {"Quit Mail", "Quit Maps"}},
        {"quit safari", {}},
        {"restart mus", {"Restart Music"}},
        {"reopen mail", {"Restart Mail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto list = r.list(c.query);
        EXPECT_EQ(titles_of(list), c.titles);
        for (const auto& s : list)
            EXPECT_EQ(s.score, 100);
    }
    const auto quit = r.list("quit");
    EXPECT_EQ(*quit[0].command.confirm, "Quit all 3 apps (they may ask to save)? Return again to quit them.");
    EXPECT_EQ(quit[0].command.subtitle, "3 running");
    EXPECT_EQ(quit[0].command.run, cmd::Run(cmd::Run::QuitApps{{10, 11, 12}}));
    EXPECT_EQ(quit[1].command.run, cmd::Run(cmd::Run::QuitApp{10, false}));
    EXPECT_EQ(r.list("force quit music")[0].command.run, cmd::Run(cmd::Run::QuitApp{11, true}));
    EXPECT_EQ(r.list("restart maps")[0].command.run, cmd::Run(cmd::Run::RestartApp{12, "/apps/maps.desktop", "Maps"}));
    // Nothing running: no Quit All Apps either. "quitx" is no quit request.
    Reads none;
    EXPECT_TRUE(none.list("quit").empty());
    EXPECT_EQ(titles_of(r.list("quitx")).size(), r.list("quitx").size());
    for (const auto& s : r.list("quitx"))
        EXPECT_EQ(s.command.run.as<cmd::Run::QuitApp>(), nullptr);
}

// "uninstall" lists the installed applications the uninstaller would take:
// up to 4 for the word alone, up to 9 with a name after it.
TEST(CommandsSection, UninstallListsTheApplicationsTheUninstallerTakes) {
    Reads r;
    auto app = [](std::string name, std::string path) {
        apps::App a;
        a.name = std::move(name);
        a.path = std::move(path);
        return a;
    };
    for (int i = 1; i <= 11; ++i)
        r.installed.push_back(app("Note " + std::to_string(i), "/apps/note" + std::to_string(i) + ".desktop"));
    r.installed.push_back(app("Terminal", "/usr/share/applications/terminal.desktop"));
    r.refused = {"/apps/note2.desktop", "/usr/share/applications/terminal.desktop"};
    const struct {
        const char* query;
        std::size_t count;
    } cases[] = {{"uninstall", 4}, {"uninstall note", 9}, {"uninstall term", 0}, {"uninstallnote", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto list = r.list(c.query);
        std::size_t uninstalls = 0;
        for (const auto& s : list)
            if (const auto* u = s.command.run.as<cmd::Run::Uninstall>()) {
                ++uninstalls;
                EXPECT_NE(u->app, "/apps/note2.desktop") << "refused by the uninstaller";
                EXPECT_EQ(s.score, 100);
                EXPECT_EQ(s.command.subtitle, "Its app and what it leaves");
            }
        EXPECT_EQ(uninstalls, c.count);
    }
    const auto one = r.list("uninstall note 7");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0].command.title, "Uninstall Note 7");
    EXPECT_EQ(one[0].command.run, cmd::Run(cmd::Run::Uninstall{"/apps/note7.desktop"}));
}

TEST(CommandsSection, SwitchesSayWhatChoosingThemWillDo) {
    Reads r;
    EXPECT_EQ(r.list("toggle wi-fi").front().command.title, "Toggle Wi-Fi");  // no Wi-Fi: as catalogued
    r.wifi = 1;
    auto wifi = r.list("toggle wi-fi").front().command;
    EXPECT_EQ(wifi.title, "Turn Wi-Fi Off");
    EXPECT_EQ(wifi.subtitle, "Wi-Fi is on");
    r.wifi = 0;
    EXPECT_EQ(r.list("toggle wi-fi").front().command.title, "Turn Wi-Fi On");

    // Bluetooth without an adapter keeps its title and its unforced action.
    auto bt = r.list("toggle bluetooth").front().command;
    EXPECT_EQ(bt.title, "Toggle Bluetooth");
    EXPECT_EQ(bt.run, cmd::Run(cmd::Run::ToggleBluetooth{false}));
    r.bt_allowed = 1;
    r.bt = 1;
    r.inputs = {"Keyboard", "Mouse"};
    bt = r.list("toggle bluetooth").front().command;
    EXPECT_EQ(bt.title, "Turn Bluetooth Off");
    EXPECT_EQ(bt.subtitle, "Bluetooth is on");
    EXPECT_EQ(*bt.confirm, "Keyboard and Mouse would stop working: Return again to turn it off.");
    EXPECT_EQ(bt.run, cmd::Run(cmd::Run::ToggleBluetooth{true}));
    r.inputs.clear();
    EXPECT_FALSE(r.list("toggle bluetooth").front().command.confirm.has_value());

    r.volume = 0.456f;
    EXPECT_EQ(r.list("volume up").size(), 0u);  // the sound answer already says it
    EXPECT_EQ(r.list("louder").size(), 0u);
    auto row = [&](std::string_view q, std::string_view key) -> std::optional<cmd::Command> {
        for (const auto& c : r.list(q))
            if (c.command.key == key)
                return c.command;
        return std::nullopt;
    };
    const auto up = row("volume u", "sound:up");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->subtitle, "Now 46%");
    r.brightness = 0.25f;
    ASSERT_TRUE(row("brightness u", "screen:up"));
    EXPECT_EQ(row("brightness u", "screen:up")->subtitle, "Now 25%");
    EXPECT_EQ(row("mut", "sound:mute")->title, "Mute");
    r.muted = 1;
    const auto mute = row("mut", "sound:mute");
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->title, "Unmute");
    EXPECT_EQ(mute->run, cmd::Run(cmd::Run::SetSound{media::Change::muting(false)}));
}

TEST(CommandsSection, RecordingCommandsOfferToStopARunningRecording) {
    struct Case {
        std::optional<std::uint64_t> seconds;
        std::string_view query, title, subtitle;
        shots::Action action;
    };
    using shots::Action;
    const Case cases[] = {
        {std::nullopt, "record screen", "Record Screen", "Screen Recording", Action::RecordScreen},
        {std::nullopt, "record area", "Record Area", "Screen Recording", Action::RecordArea},
        {0, "record screen", "Stop Recording", "Recording for 0:00", Action::RecordScreen},
        {61, "record area", "Stop Recording", "Recording for 1:01", Action::RecordArea},
        {3599, "record screen", "Stop Recording", "Recording for 59:59", Action::RecordScreen},
        {3723, "record area", "Stop Recording", "Recording for 1:02:03", Action::RecordArea},
        {61, "capture screen", "Capture Screen", "Screenshot", Action::Screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " at " + (c.seconds ? std::to_string(*c.seconds) : "none"));
        Reads r;
        r.recording = c.seconds;
        const auto list = r.list(c.query);
        ASSERT_FALSE(list.empty());
        const auto& row = list.front().command;
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
        // The action stays: choosing it stops the running recording.
        EXPECT_EQ(row.run, cmd::Run(cmd::Run::Screenshot{c.action}));
    }
    // Both recording commands match "stop"; while recording they would say
    // the same, so one row stays.
    Reads r;
    auto stops = [&] {
        int n = 0;
        for (const auto& c : r.list("stop"))
            n += c.command.run.as<cmd::Run::Screenshot>() != nullptr;
        return n;
    };
    EXPECT_EQ(stops(), 2);
    r.recording = 5;
    EXPECT_EQ(stops(), 1);
}

TEST(CommandsSection, TheApplicationsRecordingShowsInItsCommands) {
    auto& recorder = shots::record::recorder();
    ASSERT_FALSE(recorder.running());
    const auto reads = CommandReads::system();
    auto first = [&] { return command_list("record screen", cmd::catalog({"Trash", "/home/ann"}), reads, {}, {}); };
    ASSERT_FALSE(first().empty());
    EXPECT_EQ(first().front().command.title, "Record Screen");
    // A recorder that never reports progress stands for one setting up.
    ASSERT_FALSE(recorder.start({"sleep", "30"}, "/nonexistent/movie.mkv", std::tm{}));
    const auto going = first();
    recorder.stop();
    while (!recorder.poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(going.empty());
    EXPECT_EQ(going.front().command.title, "Stop Recording");
    EXPECT_EQ(going.front().command.subtitle, "Recording for 0:00");
    EXPECT_EQ(first().front().command.title, "Record Screen");
}

TEST(CommandsSection, PromptsThatEqualTheQueryAreLeftOut) {
    Reads r;
    auto asks = [&](std::string_view q, std::string_view prompt) {
        for (const auto& c : r.list(q))
            if (const auto* ask = c.command.run.as<cmd::Run::Ask>(); ask && ask->prompt == prompt)
                return true;
        return false;
    };
    EXPECT_TRUE(asks("weath", "weather"));
    EXPECT_FALSE(asks("weather", "weather"));
    EXPECT_FALSE(asks("  WEATHER ", "weather"));
    EXPECT_TRUE(asks("now play", "now playing"));
    EXPECT_FALSE(asks("Now Playing", "now playing"));
}

TEST(CommandsSection, RepositoryActionsCompeteForFivePlaces) {
    Reads r;
    dev::Repo repo{"/src/tolvane", "tolvane", "main", "https://github.com/ann/tolvane"};
    const auto pr = r.list("pull", repo);
    ASSERT_FALSE(pr.empty());
    EXPECT_EQ(pr.front().command.title, "Open Pull Requests");
    EXPECT_EQ(pr.front().command.subtitle, "tolvane · main");
    EXPECT_EQ(pr.front().command.run, cmd::Run(cmd::Run::OpenUrl{"https://github.com/ann/tolvane/pulls"}));
    EXPECT_LE(r.list("o", repo).size(), 5u);

    repo.web.reset();
    const auto branch = r.list("branch", repo);
    ASSERT_FALSE(branch.empty());
    EXPECT_EQ(branch.front().command.title, "Copy Branch Name");
    EXPECT_EQ(branch.front().command.run, cmd::Run(cmd::Run::Copy{"main"}));
    for (const auto& c : r.list("github", repo))
        EXPECT_EQ(c.command.title.find("GitHub"), std::string::npos);
    // Not after an application verb.
    repo.web = "https://github.com/ann/tolvane";
    for (const auto& c : r.list("quitting pull", repo))
        EXPECT_NE(c.command.title, "Open Pull Requests");
}

TEST(CommandsSection, ComesBeforeApplicationsOnlyWithTheBetterMatch) {
    Fixture f;
    f.app("screenlock.desktop", "Lock Screen Saver");
    // The application's name prefix (80) loses to the command's full title (100).
    EXPECT_EQ(titles(f.run("lock screen")), (Strings{"Commands", "Applications", "Web"}));
    // Equal scores: applications first.
    EXPECT_EQ(titles(f.run("lock")), (Strings{"Applications", "Commands", "Web"}));
    // A verb shows only the commands.
    f.running = kRunning;
    EXPECT_EQ(titles(f.run("quit mail")), Strings{"Commands"});
    EXPECT_EQ(rows_of(f.run("quit mail"), "Commands"), Strings{"Quit Mail"});
}

TEST(CommandsSection, RecentCommandsComeBackByTheirKeys) {
    Fixture f;
    f.recents = {recent::Chosen::command("Lock Screen"), recent::Chosen::command("no-such-command"),
                 recent::Chosen::command("url:a.co")};
    EXPECT_EQ(rows_of(f.run(""), "Recent"), (Strings{"Lock Screen", "Open a.co"}));
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

TEST(ThisMacSections, AnswerQuestionsAboutThisComputerInItsOwnWords) {
    testing::Fixture f;
    MacReads mac;
    mac.about = [] { return this_mac::About{"XPS 13", "0A08", "Intel i7", "16 GB", "ABC123"}; };
    mac.os_version = [] { return std::string("Debian GNU/Linux 12"); };
    mac.storage = [] { return std::optional<this_mac::Storage>({{50'000'000'000, 200'000'000'000}}); };
    f.sources.mac = mac;
    const std::string title = style::local_text("This Mac");
    for (const char* q : {"specs", "About This Mac?", "serial number"}) {
        SCOPED_TRACE(q);
        const auto out = f.run(q);
        ASSERT_FALSE(testing::titles(out).empty());
        EXPECT_EQ(testing::titles(out).front(), title);
        const auto rows = testing::rows_of(out, title);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], "XPS 13");
        EXPECT_EQ(rows[1], "ABC123");
        EXPECT_EQ(rows[2], style::local_text("About This Mac"));
        const auto* answer = out.items[out.sections.front().start].as<Item::Answer>();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->detail, "Intel i7 · 16 GB · Debian GNU/Linux 12");
        EXPECT_EQ(answer->copy, "XPS 13 (0A08) · Intel i7 · 16 GB · Debian GNU/Linux 12 · Serial ABC123");
        EXPECT_EQ(answer->kind.find("Mac"), std::string_view::npos);
    }
    // No serial number: no serial row.
    mac.about = [] { return this_mac::About{"XPS 13", "0A08", "", "", ""}; };
    f.sources.mac = mac;
    EXPECT_EQ(testing::rows_of(f.run("specs"), title).size(), 2u);
    // Firmware that names neither the machine nor its model (a virtual
    // machine): the row is still titled, and its copy leaves out the gaps.
    struct Unnamed {
        this_mac::About about;
        std::string shown, copy;
    };
    const Unnamed unnamed[] = {
        {{"", "", "AMD EPYC", "8 GB", ""}, title, title + " · AMD EPYC · 8 GB · Debian GNU/Linux 12"},
        {{"", "", "", "", "S1"}, title, title + " · Debian GNU/Linux 12 · Serial S1"},
        {{"QEMU PC", "", "AMD EPYC", "", ""}, "QEMU PC", "QEMU PC · AMD EPYC · Debian GNU/Linux 12"},
    };
    for (const auto& c : unnamed) {
        mac.about = [&c] { return c.about; };
        f.sources.mac = mac;
        const auto out = f.run("specs");
        ASSERT_FALSE(out.sections.empty());
        const auto* answer = out.items[out.sections.front().start].as<Item::Answer>();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->title, c.shown);
        EXPECT_EQ(answer->copy, c.copy);
        if (!c.about.serial.empty()) {
            const auto* serial = out.items[out.sections.front().start + 1].as<Item::Answer>();
            ASSERT_NE(serial, nullptr);
            EXPECT_EQ(serial->detail, "Serial number");
        }
    }

    for (const char* q : {"storage", "Storage?", "STORAGE"}) {
        SCOPED_TRACE(q);
        const auto out = f.run(q);
        ASSERT_FALSE(out.sections.empty());
        const auto* free = out.items[out.sections.front().start].as<Item::Answer>();
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->detail, style::local_text("Macintosh HD") + " · 75% used");
        EXPECT_EQ(testing::rows_of(out, "Storage").size(), 3u);
    }
    EXPECT_TRUE(testing::rows_of(f.run("storage space"), "Storage").empty());
    mac.storage = [] { return std::optional<this_mac::Storage>(); };
    f.sources.mac = mac;
    EXPECT_TRUE(testing::rows_of(f.run("storage"), "Storage").empty());
}

TEST(ThisMacSections, AddressesAndTheInternetCheckAreAskedByTheirCommands) {
    testing::Fixture f;
    MacReads mac;
    mac.about = [] { return this_mac::About{}; };
    mac.local_ips = [] {
        return std::vector<this_mac::Address>{{"eth0", "192.168.1.20"}, {"wlan0", "10.0.0.7"}, {"wlan1", "10.0.0.8"}};
    };
    f.sources.mac = mac;
    // The rows of a section, waiting ones included.
    auto shown = [](const Output& out, std::string_view section) {
        Strings v = rows_of(out, section);
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* p = out.items[i].as<Item::Pending>(); p && testing::section_of(out, i) == section)
                v.push_back(p->title);
        return v;
    };
    // The catalogue's commands ask what their sections answer.
    auto asked = [](std::string_view key) {
        for (const auto& entry : cmd::catalog())
            if (entry.command.key == std::string(key))
                return entry.command.run.as<cmd::Run::Ask>()->prompt;
        return std::string();
    };
    for (const std::string& q : {asked("ask:ip"), std::string("What's my IP?"), std::string("IP")}) {
        SCOPED_TRACE(q);
        const auto out = f.run(q);
        EXPECT_EQ(shown(out, "IP Address"), (Strings{"192.168.1.20", "10.0.0.7", "To the internet"}));
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* p = out.items[i].as<Item::Pending>(); p && testing::section_of(out, i) == "IP Address") {
                EXPECT_TRUE(std::holds_alternative<Fetch::PublicIp>(p->fetch.value));
            }
    }
    // No local address: the public row alone; a trailing "!" is no question.
    mac.local_ips = [] { return std::vector<this_mac::Address>{}; };
    f.sources.mac = mac;
    EXPECT_EQ(shown(f.run("my ip"), "IP Address"), Strings{"To the internet"});
    EXPECT_TRUE(shown(f.run("my ip!"), "IP Address").empty());

    for (const std::string& q : {asked("ask:online"), std::string("Am I online?!"), std::string("wifi not working.")}) {
        SCOPED_TRACE(q);
        const auto out = f.run(q);
        ASSERT_EQ(shown(out, "Internet"), Strings{"Checking Wi-Fi, the router and the internet"});
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* p = out.items[i].as<Item::Pending>(); p && testing::section_of(out, i) == "Internet") {
                EXPECT_TRUE(std::holds_alternative<Fetch::Online>(p->fetch.value));
            }
    }
    EXPECT_TRUE(shown(f.run("internet"), "Internet").empty());
}

}  // namespace
}  // namespace quick_panel

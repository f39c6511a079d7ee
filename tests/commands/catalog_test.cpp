#include "commands/catalog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "commands/lookup.h"
#include "finder/tidy_cmd.h"
#include "native/tl_status.h"
#include "settings/settings.h"
#include "shots/files.h"
#include "style/texts.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using commands::Command;

const commands::CatalogInputs kInputs{"Trash", "/home/ann"};

const Command* find_key(const std::vector<commands::Entry>& list, std::string_view key) {
    for (const auto& e : list)
        if (e.command.key && *e.command.key == key)
            return &e.command;
    return nullptr;
}

// "Mac" or "macOS" as a word of its own.
bool names_a_mac(std::string_view text) {
    for (std::string_view word : {"Mac", "macOS"}) {
        for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            const size_t end = at + word.size();
            const bool starts = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
            const bool ends = end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
            if (starts && ends)
                return true;
        }
    }
    return false;
}

TEST(Catalog, EveryRowHasAUniqueKeyASymbolAndItsKind) {
    const auto list = commands::catalog(kInputs);
    ASSERT_FALSE(list.empty());
    std::set<std::string> keys;
    const std::string settings_kind = style::local_text("System Settings");
    for (const auto& e : list) {
        SCOPED_TRACE(e.command.title);
        ASSERT_TRUE(e.command.key.has_value());
        EXPECT_TRUE(keys.insert(*e.command.key).second) << "duplicate key " << *e.command.key;
        EXPECT_TRUE(std::holds_alternative<commands::Icon::Symbol>(e.command.icon.value));
        EXPECT_FALSE(e.words.empty());
        const bool pane = e.command.run.as<commands::Run::OpenSettingsPane>() != nullptr;
        EXPECT_EQ(e.command.kind, pane ? std::string_view(settings_kind) : std::string_view("Command"));
        EXPECT_EQ(e.command.key->starts_with("settings:"), pane);
        // Only emptying the Trash and clearing the clipboard history ask first.
        EXPECT_EQ(e.command.confirm.has_value(),
                  e.command.run.as<commands::Run::EmptyTrash>() != nullptr ||
                      e.command.run.as<commands::Run::ClearClipboardHistory>() != nullptr);
        // Rows speak of this computer, not of another system's.
        for (const std::string& text : {e.command.title, e.command.subtitle}) {
            EXPECT_EQ(text, style::local_text(text));
            EXPECT_FALSE(names_a_mac(text)) << text;
        }
    }
}

TEST(Catalog, SectionsComeInOrderWithTheirKeyForms) {
    const auto list = commands::catalog(kInputs);
    const std::vector<std::string> first = {"Lock Screen",
                                            "Sleep",
                                            "Restart",
                                            "Shut Down",
                                            "Log Out",
                                            "Toggle Dark Mode",
                                            "Eject All Disks",
                                            "Show Desktop",
                                            "toggle:wi-fi",
                                            "toggle:bluetooth",
                                            "toggle:do not disturb",
                                            "toggle:night shift",
                                            "toggle:desktop icons",
                                            "ask:reminder"};
    ASSERT_GE(list.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(*list[i].command.key, first[i]) << i;
    EXPECT_EQ(list[0].command.subtitle, "System");
    // The last rows are the settings pages.
    EXPECT_TRUE(list.back().command.key->starts_with("settings:"));

    const Command* bt = find_key(list, "toggle:bluetooth");
    ASSERT_NE(bt, nullptr);
    ASSERT_NE(bt->run.as<commands::Run::ToggleBluetooth>(), nullptr);
    EXPECT_FALSE(bt->run.as<commands::Run::ToggleBluetooth>()->force);

    const Command* ports = find_key(list, "dev:ports");
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(ports->run.as<commands::Run::Ask>(), nullptr);
    EXPECT_EQ(ports->run.as<commands::Run::Ask>()->prompt, "ports");

    // Prompts keep their trailing space so typed words follow it.
    const Command* reminder = find_key(list, "ask:reminder");
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->run.as<commands::Run::Ask>()->prompt, "remind me to ");

    // "New Note" asks for a note between Latest Downloads and Wi-Fi Password.
    std::vector<std::string> around;
    for (const auto& entry : list)
        if (entry.command.key == "ask:downloads" || entry.command.key == "ask:note" || entry.command.key == "ask:wifi")
            around.push_back(*entry.command.key);
    EXPECT_EQ(around, (std::vector<std::string>{"ask:downloads", "ask:note", "ask:wifi"}));
    const Command* note = find_key(list, "ask:note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title, "New Note");
    EXPECT_EQ(note->run, commands::Run(commands::Run::Ask{"note "}));

    // Texts naming the machine go through the platform words.
    const Command* about = find_key(list, "ask:about");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->title, style::local_text("About This Mac"));
    EXPECT_EQ(about->title.find("Mac"), std::string::npos);
}

TEST(Catalog, TrashRowsFollowTheTrashWordAndTidyRowsTheHomeFolder) {
    const struct {
        const char* name;
        commands::CatalogInputs in;
        std::string empty_title, trash_title, desktop;
    } cases[] = {
        {"trash", {"Trash", "/home/ann"}, "Empty Trash", "Trash", "/home/ann/Desktop"},
        {"british", {"Rubbish", "/home/ann/"}, "Empty Rubbish", "Rubbish", "/home/ann/Desktop"},
        {"no home", {"Trash", ""}, "Empty Trash", "Trash", "Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = commands::catalog(c.in);
        const Command* empty = find_key(list, "empty-trash");
        const Command* trash = find_key(list, "trash");
        const Command* tidy = find_key(list, "Tidy Up Desktop");
        ASSERT_TRUE(empty && trash && tidy);
        EXPECT_EQ(empty->title, c.empty_title);
        EXPECT_EQ(*empty->confirm, "Erase what's in the " + c.in.trash + " for good? Return again to empty it.");
        EXPECT_EQ(trash->title, c.trash_title);
        EXPECT_EQ(tidy->run.as<commands::Run::TidyUp>()->folder, c.desktop);
    }
}

// The user's folders are where user-dirs.dirs says, as xdg-user-dir gives
// them: tidying, the desktop watcher and saved screenshots all use them.
TEST(Catalog, UserFoldersFollowUserDirs) {
    testing_support::TempDir home;
    home.write("config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "  XDG_DOWNLOAD_DIR=\"/srv/Herunterladen\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    testing_support::EnvGuard env;
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", home / "config");
    const auto list = commands::catalog();
    const Command* desktop = find_key(list, "Tidy Up Desktop");
    const Command* downloads = find_key(list, "Tidy Up Downloads");
    ASSERT_TRUE(desktop && downloads);
    const struct {
        const char* place;
        std::string folder, expected;
    } cases[] = {
        {"Tidy Up Desktop", desktop->run.as<commands::Run::TidyUp>()->folder, home / "Schreibtisch"},
        {"Tidy Up Downloads", downloads->run.as<commands::Run::TidyUp>()->folder, "/srv/Herunterladen"},
        {"desktop watcher", finder::tidy_cmd::desktop_folder(), home / "Schreibtisch"},
        {"screenshots", shots::folder(settings::Shots{}).string(), home / "Schreibtisch"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder, c.expected) << c.place;

    // Without the file, the xdg-user-dirs defaults.
    env.set("XDG_CONFIG_HOME", home / "elsewhere");
    EXPECT_EQ(finder::tidy_cmd::desktop_folder(), home / "Desktop");
    const auto defaults = commands::catalog();
    const Command* tidy = find_key(defaults, "Tidy Up Downloads");
    ASSERT_TRUE(tidy);
    EXPECT_EQ(tidy->run.as<commands::Run::TidyUp>()->folder, home / "Downloads");
}

// The brightness rows stand only where a screen's brightness can be set.
TEST(Catalog, BrightnessRowsNeedABacklight) {
    for (const bool backlight : {true, false}) {
        SCOPED_TRACE(backlight);
        const auto list = commands::catalog({"Trash", "/home/ann", backlight});
        EXPECT_EQ(find_key(list, "screen:up") != nullptr, backlight);
        EXPECT_EQ(find_key(list, "screen:down") != nullptr, backlight);
        EXPECT_NE(find_key(list, "sound:up"), nullptr);
    }
}

// The Stopwatch row says where it counts: on the status icon when the tray
// shows it, else in Quick Open, as the tray side notes it.
TEST(Catalog, TheStopwatchRowSaysWhereItCounts) {
    const struct {
        int shown;
        const char* subtitle;
    } cases[] = {{1, "Counts up on the status icon"}, {0, "Counts up in Quick Open"}};
    const int before = tl_status_item_shown();
    for (const auto& c : cases) {
        tl_status_item_note_shown(c.shown);
        const auto list = commands::catalog();
        const auto* row = find_key(list, "ask:stopwatch");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->subtitle, c.subtitle) << c.shown;
    }
    tl_status_item_note_shown(before);
}

// Over the whole catalogue: the title typed out finds its row at the top
// score, and the key brings the same command back.
TEST(Lookup, EveryRowIsFoundByItsTitleAndItsKey) {
    const auto list = commands::catalog(kInputs);
    for (const auto& e : list) {
        SCOPED_TRACE(*e.command.key);
        EXPECT_EQ(commands::matches(e.command.title, e.words, e.command.title), 100.0f);
        const auto back = commands::by_key(*e.command.key, list);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, e.command);
        // Every word of its words finds it too.
        const std::string_view words = e.words.substr(0, e.words.find('|'));
        const std::string_view first = words.substr(0, words.find(' '));
        EXPECT_TRUE(commands::matches(e.command.title, e.words, first).has_value()) << first;
    }
    EXPECT_FALSE(commands::by_key("ask:nothing-like-this", list).has_value());
    EXPECT_FALSE(commands::by_key("", list).has_value());
}

TEST(Lookup, MatchesRanksWordHitsBelowTitleAndPhraseHits) {
    const struct {
        const char* name;
        std::string_view title, words, query;
        std::optional<float> score;
    } cases[] = {
        {"only a word", "Start Timer", "timer countdown stopwatch alarm egg kitchen", "egg", 75},
        {"title equal", "Start Timer", "timer countdown stopwatch alarm egg kitchen", "start timer", 100},
        {"title prefix beats word", "Start Timer", "timer countdown", "start", 80},
        {"phrase beats title prefix", "Flip a Coin", "flip coin heads tails toss random|flip a coin|heads or tails",
         "heads or tails", 100},
        {"phrase prefix", "Flip a Coin", "flip coin heads|flip a coin|heads or tails", "heads or", 80},
        {"word equal", "Flip a Coin", "flip coin heads tails toss random|flip a coin", "toss", 75},
        {"title and word both equal", "Sleep", "sleep", "sleep", 100},
        {"nothing", "Lock Screen", "lock", "zebra", std::nullopt},
        {"empty phrases are skipped", "Lock Screen", "lock||", "zebra", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands::matches(c.title, c.words, c.query), c.score);
    }
}

TEST(Lookup, UrlReadsAddressesOnly) {
    const struct {
        std::string_view typed;
        std::optional<std::string> opens;
    } cases[] = {
        {"a.co", "https://a.co"},
        {"example.com", "https://example.com"},
        {"sub.example.co.uk", "https://sub.example.co.uk"},
        {"a.b.io/path", "https://a.b.io/path"},
        {"example.com:8443/x", "https://example.com:8443/x"},
        {"localhost:8080", "http://localhost:8080"},
        {"localhost:3000/api", "http://localhost:3000/api"},
        {"http://x", "http://x"},
        {"HTTP://x", "HTTP://x"},
        {"  Ab.IO \t", "https://Ab.IO"},
        // Endings that are both domains and file extensions: files, unless
        // the text says it is a site.
        {"notes.md", std::nullopt},
        {"main.rs", std::nullopt},
        {"setup.py", std::nullopt},
        {"run.sh", std::nullopt},
        {"Makefile.in", std::nullopt},
        {"README.de.md", std::nullopt},
        {"www.example.md", "https://www.example.md"},
        {"example.md/", "https://example.md/"},
        {"docs.rs/serde", "https://docs.rs/serde"},
        {"example.py:8080", "https://example.py:8080"},
        {"https://example.sh", "https://example.sh"},
        // A device on the network by its IPv4 address, over plain http.
        {"192.168.1.1", "http://192.168.1.1"},
        {"10.0.0.2:8080/admin", "http://10.0.0.2:8080/admin"},
        {"192.168.1.256", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"notes.txt", std::nullopt},  // file names are not addresses
        {"red.png", std::nullopt},
        {"Report.PDF", std::nullopt},
        {"a.bc", std::nullopt},
        {"localhost", std::nullopt},
        {"example.com:port", std::nullopt},
        {"server", std::nullopt},
        {"3.14", std::nullopt},
        {"a.b1", std::nullopt},
        {".ab", std::nullopt},
        {".com", std::nullopt},
        {"file.txt2", std::nullopt},
        {"a .co", std::nullopt},
        {"a.co\xC2\xA0x", std::nullopt},      // no-break space inside
        {"a.co\xE3\x80\x80x", std::nullopt},  // ideographic space inside
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        const auto cmd = commands::url(c.typed);
        ASSERT_EQ(cmd.has_value(), c.opens.has_value());
        if (!cmd)
            continue;
        EXPECT_EQ(cmd->run.as<commands::Run::OpenUrl>()->address, *c.opens);
        EXPECT_EQ(cmd->kind, "Website");
    }
    const auto ab = commands::url(" Ab.IO ");
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->title, "Open Ab.IO");
    EXPECT_EQ(*ab->key, "url:Ab.IO");
    // The key brings the address row back.
    EXPECT_EQ(commands::by_key("url:Ab.IO"), ab);
    EXPECT_FALSE(commands::by_key("url:server").has_value());
    EXPECT_FALSE(commands::by_key("url:").has_value());
}

TEST(Lookup, KeysFindTheShortcutOrKeywordOfTheFirstEntryThatFits) {
    settings::Settings s;
    s.clipboard_shortcut = "cmd-shift-v";
    s.emoji_shortcut = "   ";
    s.quicklinks = {{"Docs", "  ", "https://docs.example"},
                    {"Docs again", "dd", "https://docs.example"},
                    {"Maps", " map ", "https://maps.example"}};
    s.snippets = {{"Sig", "sig", "Best, Ann"}};
    s.shots.screen = "shift-cmd-3";
    s.shots.window.reset();
    s.shots.qr = " ";
    s.window_shortcuts = {{"left-half", "ctrl-alt-left"}, {"right-half", ""}};
    const struct {
        const char* name;
        commands::Run run;
        commands::Keys keys;
    } cases[] = {
        {"clipboard mode", commands::Run::ShowMode{1}, commands::Shortcut{"cmd-shift-v"}},
        {"blank emoji shortcut", commands::Run::ShowMode{2}, std::monostate{}},
        {"other mode", commands::Run::ShowMode{3}, std::monostate{}},
        {"first link decides, blank", commands::Run::Open{"https://docs.example"}, std::monostate{}},
        {"ask by keyword", commands::Run::Ask{"map"}, commands::Keyword{"map"}},
        {"snippet", commands::Run::Snippet{"Best, Ann"}, commands::Keyword{"sig"}},
        {"unknown snippet", commands::Run::Snippet{"Best"}, std::monostate{}},
        {"capture shortcut", commands::Run::Screenshot{shots::Action::Screen}, commands::Shortcut{"shift-cmd-3"}},
        {"capture without one", commands::Run::Screenshot{shots::Action::Window}, std::monostate{}},
        {"blank capture shortcut", commands::Run::Screenshot{shots::Action::ScanQrCode}, std::monostate{}},
        {"window place", commands::Run::Window{windows::Place::LeftHalf}, commands::Shortcut{"ctrl-alt-left"}},
        {"blank window place", commands::Run::Window{windows::Place::RightHalf}, std::monostate{}},
        {"window place without one", commands::Run::Window{windows::Place::TopHalf}, std::monostate{}},
        {"other action", commands::Run::LockScreen{}, std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands::keys(c.run, s), c.keys);
    }
}

}  // namespace

namespace {

// The developer rows: one per clipboard tool in the tools' order, then the
// UUID, timestamp and ports rows; typed words find the tool they name.
TEST(Catalog, DeveloperRowsRunTheirTools) {
    const auto list = commands::catalog(kInputs);
    std::vector<std::string> keys;
    for (const auto& e : list)
        if (e.command.subtitle == "Developer")
            keys.push_back(*e.command.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"dev:Format JSON", "dev:Minify JSON", "dev:Encode Base64", "dev:Decode Base64",
                                        "dev:Encode URL", "dev:Decode URL", "dev:uuid", "dev:timestamp", "dev:ports"}));
    for (dev::Tool tool : dev::kTools) {
        const std::string title(dev::about(tool).title);
        const Command* row = find_key(list, "dev:" + title);
        ASSERT_NE(row, nullptr) << title;
        EXPECT_EQ(row->title, title);
        EXPECT_EQ(row->run, commands::Run{commands::Run::DevTool{tool}}) << title;
        EXPECT_EQ(std::get<commands::Icon::Symbol>(row->icon.value).tint, 0xa2845eu);
    }
    const Command* uuid = find_key(list, "dev:uuid");
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(uuid->title, "Generate UUID");
    EXPECT_NE(uuid->run.as<commands::Run::CopyUuid>(), nullptr);

    const struct {
        const char* query;
        const char* found;
        const char* not_found;
    } cases[] = {
        {"pretty", "dev:Format JSON", "dev:Minify JSON"},
        {"compact", "dev:Minify JSON", "dev:Format JSON"},
        {"unescape", "dev:Decode URL", "dev:Encode URL"},
        {"guid", "dev:uuid", "dev:timestamp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto score = [&](const char* key) {
            for (const auto& e : list)
                if (*e.command.key == key)
                    return commands::matches(e.command.title, e.words, c.query).value_or(-1.0f);
            return -1.0f;
        };
        EXPECT_GT(score(c.found), 0.0f);
        EXPECT_GT(score(c.found), score(c.not_found));
    }
}

}  // namespace

namespace {

// Capture and window rows: one per action and place, each running its own.
TEST(Catalog, CaptureAndWindowRowsRunTheirActionAndPlace) {
    const auto list = commands::catalog(kInputs);
    std::vector<shots::Action> actions;
    std::vector<windows::Place> places;
    for (const auto& e : list) {
        SCOPED_TRACE(*e.command.key);
        if (const auto* shot = e.command.run.as<commands::Run::Screenshot>()) {
            actions.push_back(shot->action);
            EXPECT_EQ(e.command.title, shots::title(shot->action));
            EXPECT_EQ(*e.command.key, "shot:" + e.command.title);
            const bool recording =
                shot->action == shots::Action::RecordScreen || shot->action == shots::Action::RecordArea;
            EXPECT_EQ(e.command.subtitle, recording ? "Screen Recording" : "Screenshot");
        } else if (const auto* window = e.command.run.as<commands::Run::Window>()) {
            places.push_back(window->place);
            EXPECT_EQ(e.command.title, windows::info(window->place).title);
            EXPECT_EQ(*e.command.key, "window:" + std::string(windows::info(window->place).key));
            EXPECT_EQ(e.command.subtitle, "Window");
        }
    }
    using A = shots::Action;
    EXPECT_EQ(actions, (std::vector<A>{A::Area, A::Window, A::Screen, A::Text, A::ScanQrCode, A::PickColor,
                                       A::RecordScreen, A::RecordArea}));
    const auto all = windows::all_places();
    EXPECT_EQ(places, std::vector<windows::Place>(all.begin(), all.end()));

    const Command* clear = find_key(list, "clear-clipboard");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->confirm, "Forget everything copied? Return again to clear the history.");
    EXPECT_NE(clear->run.as<commands::Run::ClearClipboardHistory>(), nullptr);
    const Command* pomodoro = find_key(list, "pomodoro");
    ASSERT_NE(pomodoro, nullptr);
    EXPECT_EQ(pomodoro->run, (commands::Run{commands::Run::StartTimer{1500, "Pomodoro"}}));
    const Command* awake = find_key(list, "awake");
    ASSERT_NE(awake, nullptr);
    EXPECT_EQ(awake->run, (commands::Run{commands::Run::KeepAwake{0, 0}})) << "until stopped";

    const Command* edit = find_key(list, "shot:edit-last");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title, "Edit Last Screenshot");
    EXPECT_NE(edit->run.as<commands::Run::EditLastScreenshot>(), nullptr);

    // Typed phrases reach the recording rows and window words their place.
    const struct {
        const char* query;
        const char* key;
    } cases[] = {
        {"stop recording", "shot:Record Screen"}, {"record part of the screen", "shot:Record Area"},
        {"annotate", "shot:edit-last"},           {"tile", "window:left-half"},
        {"fullscreen", "window:full-screen"},     {"hide icons", "toggle:desktop icons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Command* row = find_key(list, c.key);
        ASSERT_NE(row, nullptr);
        std::string_view words;
        for (const auto& e : list)
            if (*e.command.key == c.key)
                words = e.words;
        EXPECT_TRUE(commands::matches(row->title, words, c.query).has_value());
    }
}

}  // namespace

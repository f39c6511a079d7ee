#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "commands/catalog.h"
#include "commands/run.h"
#include "style/texts.h"
#include "support/temp_dir.h"

namespace {

using commands::Notice;

using commands::Session;

// Stand-in services that write down every call; jobs, threads and queued
// calls run at once.
struct Fake {
    std::vector<std::string> calls;
    std::vector<Notice> notes;
    std::string ending;  // "give back", "activate" or empty
    std::int32_t wifi = 1;
    bool wifi_refuses = false;
    std::optional<std::string> open_fails;  // why the default application didn't open it
    std::int32_t bt_allowed = 1;
    std::int32_t bt = 1;
    bool bt_refuses = false;
    std::vector<std::string> inputs;
    int sleeps = 0;
    int alive_for = 0;  // probes that still find the process running
    bool launches = true;
    bool session_taken = true;
    std::int32_t night = 0;
    std::int32_t dark = 0;
    bool copies = true;
    std::int64_t now = 1700000000;
    std::optional<std::string> trash_error;
    int locked = 1;
    std::vector<std::string> volumes{"/media/ann/STICK", "/mnt/share"};
    std::string busy_volume = "/mnt/share";
    bool trusted = true;
    bool grabs = true;
    std::int32_t desktop = 1;
    Notice stop_says{"Stopped node", "What was listening on port 3000 (pid 700)."};

    commands::System system() {
        commands::System s;
        s.lock_screen = [this] {
            calls.push_back("lock");
            return locked;
        };
        s.end_session = [this](Session what) {
            calls.push_back("session " + std::to_string(static_cast<int>(what)));
            return session_taken;
        };
        s.erase_trash = [this] {
            calls.push_back("erase trash");
            return trash_error;
        };
        s.dark_mode = [this](std::int32_t r) {
            if (r >= 0 && dark != -1)
                dark = r;
            return dark;
        };
        s.night_light = [this](std::int32_t r) {
            if (r >= 0 && night != -1) {
                calls.push_back("night " + std::to_string(r));
                night = r;
            }
            return night;
        };
        s.wifi = [this](std::int32_t r) {
            if (r >= 0 && wifi != -1) {
                calls.push_back("wifi " + std::to_string(r));
                if (!wifi_refuses)
                    wifi = r;
            }
            return wifi;
        };
        s.bluetooth_allowed = [this] { return bt_allowed; };
        s.bluetooth = [this](std::int32_t r) {
            if (r >= 0) {
                calls.push_back("bluetooth " + std::to_string(r));
                if (!bt_refuses)
                    bt = r;
            }
            return bt;
        };
        s.bluetooth_inputs = [this] { return inputs; };
        s.show_desktop = [this] {
            calls.push_back("show desktop");
            return 1;
        };
        s.quit_app = [this](std::int32_t pid, bool force) {
            calls.push_back("quit " + std::to_string(pid) + (force ? " force" : ""));
            return 1;
        };
        s.watch = [this](std::int32_t pid) {
            calls.push_back("watch " + std::to_string(pid));
            return std::function<bool()>([this] { return alive_for-- > 0; });
        };
        s.launch = [this](const std::string& app) -> std::optional<std::string> {
            calls.push_back("launch " + app);
            if (launches)
                return std::nullopt;
            return "Ed didn't start: its program can't be found.";
        };
        s.ejectable = [this] { return volumes; };
        s.eject = [this](const std::string& path) -> std::optional<std::string> {
            calls.push_back("eject " + path);
            if (path == busy_volume)
                return "busy";
            return std::nullopt;
        };
        s.copy_text = [this](const std::string& text) {
            calls.push_back("copy " + text);
            return copies;
        };
        s.copy_secret = [this](const std::string& text, double seconds) {
            calls.push_back("secret " + text + " " + std::to_string(static_cast<int>(seconds)));
            return copies;
        };
        s.stop_listener = [this](const commands::Run::StopListener& l) {
            calls.push_back("stop " + l.name + " " + std::to_string(l.pid) + " :" + std::to_string(l.port));
            return stop_says;
        };
        s.dev_tool = [this](dev::Tool tool) {
            calls.push_back("dev tool " + std::string(dev::about(tool).title));
            return Notice{std::string(dev::about(tool).title) + ": Copied", "YWJj"};
        };
        s.uuid = [] { return std::string("0b5e1c2a-7f3d-4e8a-9c21-5d6f7a8b9c0d"); };
        s.place_window = [this](windows::Place place) {
            calls.push_back("place " + std::string(windows::info(place).key));
        };
        s.capture = [this](shots::Action action) { calls.push_back("capture " + std::string(shots::title(action))); };
        s.edit_last_capture = [this] { calls.push_back("edit last"); };
        s.clear_clips = [this] { calls.push_back("clear clips"); };
        s.desktop_icons = [this](std::int32_t r) {
            if (r >= 0 && desktop != -1) {
                calls.push_back("desktop icons " + std::to_string(r));
                desktop = r;
            }
            return desktop;
        };
        s.trusted = [this] { return trusted; };
        s.clean_keyboard = [this](std::uint32_t seconds) {
            calls.push_back("clean " + std::to_string(seconds));
            return grabs;
        };
        s.now = [this] { return now; };
        s.sleep = [this](std::chrono::milliseconds) { ++sleeps; };
        s.spawn = [this](const std::vector<std::string>& argv) {
            std::string line = "spawn";
            for (const auto& a : argv)
                line += " " + a;
            calls.push_back(line);
            return true;
        };
        s.open_default = [this](const std::string& target, std::function<void(const std::string&)> failed) {
            calls.push_back("open " + target);
            if (open_fails)
                failed(*open_fails);
        };
        s.settings_argv = [](const std::string& pane) -> std::optional<std::vector<std::string>> {
            if (pane == "sound")
                return std::vector<std::string>{"pavucontrol"};
            return std::nullopt;
        };
        return s;
    }

    commands::Exec exec() {
        commands::Exec e;
        e.background = [](std::function<void()> fn) { fn(); };
        e.main = [](std::function<void()> fn) { fn(); };
        e.thread = [](std::function<void()> fn) { fn(); };
        e.after = [this](int ms, std::function<void()> fn) {
            calls.push_back("after " + std::to_string(ms));
            fn();
        };
        e.note = [this](const Notice& n) { notes.push_back(n); };
        e.give_back = [this] { ending = "give back"; };
        e.activate = [this] { ending = "activate"; };
        return e;
    }

    commands::Windows windows() {
        commands::Windows w;
        w.new_window = [this](const std::string& folder) { calls.push_back("window " + folder); };
        w.new_window_folder = [] { return std::string("/home/ann"); };
        w.show_trash = [this] { calls.push_back("show trash"); };
        w.disk_usage = [this](int page) { calls.push_back("disk usage " + std::to_string(page)); };
        w.about = [this] { calls.push_back("about"); };
        w.tidy_up = [this](const std::string& folder) { calls.push_back("tidy " + folder); };
        return w;
    }

    void run(commands::Run r, const commands::Windows& w) { commands::run(std::move(r), system(), w, exec()); }
    void run(commands::Run r) { run(std::move(r), windows()); }
};

using Calls = std::vector<std::string>;

// Each action reaches its service, says what it should, and ends as it should.
TEST(Runner, EachActionReachesItsService) {
    const struct {
        const char* name;
        commands::Run run;
        Calls calls;
        std::vector<Notice> notes;
        std::string ending;
    } cases[] = {
        {"lock", commands::Run::LockScreen{}, {"lock"}, {}, "give back"},
        {"log out", commands::Run::LogOut{}, {"session 0"}, {}, "give back"},
        {"restart", commands::Run::Restart{}, {"session 1"}, {}, "give back"},
        {"shut down", commands::Run::ShutDown{}, {"session 2"}, {}, "give back"},
        {"sleep", commands::Run::Sleep{}, {"session 3"}, {}, "give back"},
        {"empty trash", commands::Run::EmptyTrash{}, {"erase trash"}, {}, "give back"},
        {"show desktop", commands::Run::ShowDesktop{}, {"show desktop"}, {}, "give back"},
        {"quit", commands::Run::QuitApp{42, false}, {"quit 42"}, {}, "give back"},
        {"force quit", commands::Run::QuitApp{42, true}, {"quit 42 force"}, {}, "give back"},
        {"quit several, never forcing",
         commands::Run::QuitApps{{3, 1, 2}},
         {"quit 3", "quit 1", "quit 2"},
         {},
         "give back"},
        {"quit none", commands::Run::QuitApps{}, {}, {}, "give back"},
        {"eject every ejectable volume",
         commands::Run::EjectAll{},
         {"eject /media/ann/STICK", "eject /mnt/share"},
         {{"Couldn't Eject share", "busy"}},
         "give back"},
        {"copy", commands::Run::Copy{"hello"}, {"copy hello"}, {{"Copied hello", ""}}, "give back"},
        {"unix time",
         commands::Run::CopyUnixTime{},
         {"copy 1700000000"},
         {{"Copied the Unix Time", "1700000000"}},
         "give back"},
        {"password, never shown",
         commands::Run::CopyPassword{"s3cr3t"},
         {"secret s3cr3t 90"},
         {{"Password Copied", "Kept out of clipboard history, and off the clipboard in 90 seconds."}},
         "give back"},
        {"stop a listener",
         commands::Run::StopListener{3000, 700, "node"},
         {"stop node 700 :3000"},
         {{"Stopped node", "What was listening on port 3000 (pid 700)."}},
         "give back"},
        {"clipboard tool",
         commands::Run::DevTool{dev::Tool::EncodeBase64},
         {"dev tool Encode Base64"},
         {{"Encode Base64: Copied", "YWJj"}},
         "give back"},
        {"uuid",
         commands::Run::CopyUuid{},
         {"copy 0b5e1c2a-7f3d-4e8a-9c21-5d6f7a8b9c0d"},
         {{"Copied a UUID", "0b5e1c2a-7f3d-4e8a-9c21-5d6f7a8b9c0d"}},
         "give back"},
        {"window place, after the focus went back",
         commands::Run::Window{windows::Place::RightTwoThirds},
         {"after 150", "place right-two-thirds"},
         {},
         "give back"},
        {"capture, once the panel is gone",
         commands::Run::Screenshot{shots::Action::ScanQrCode},
         {"after 250", "capture Scan QR Code"},
         {},
         "give back"},
        {"edit the last capture", commands::Run::EditLastScreenshot{}, {"edit last"}, {}, ""},
        {"clear the clipboard history", commands::Run::ClearClipboardHistory{}, {"clear clips"}, {}, "give back"},
        {"desktop icons",
         commands::Run::ToggleDesktopIcons{},
         {"desktop icons 0"},
         {{"Desktop Icons Hidden", ""}},
         "give back"},
        {"url", commands::Run::OpenUrl{"https://a.bc"}, {"open https://a.bc"}, {}, "give back"},
        {"open an address", commands::Run::Open{"zz://anything"}, {"open zz://anything"}, {}, "give back"},
        {"settings page", commands::Run::OpenSettingsPane{"sound"}, {"spawn pavucontrol"}, {}, "give back"},
        {"settings page nobody opens",
         commands::Run::OpenSettingsPane{"users"},
         {},
         {{"No Settings App", "Tolvane doesn't know how to open this desktop's settings."}},
         "give back"},
        {"disk usage", commands::Run::DiskUsage{}, {"disk usage 7"}, {}, ""},
        {"free up space", commands::Run::FreeUpSpace{}, {"disk usage 4"}, {}, ""},
        {"show trash", commands::Run::ShowTrash{}, {"show trash"}, {}, ""},
        {"new window", commands::Run::NewWindow{}, {"window /home/ann"}, {}, "activate"},
        {"about", commands::Run::About{}, {"about"}, {}, ""},
        {"a window this build lacks",
         commands::Run::DualPane{},
         {},
         {{"Not Available", "This build of Tolvane has no such window."}},
         "give back"},
        {"restart an app",
         commands::Run::RestartApp{7, "/apps/ed.desktop", "Ed"},
         {"watch 7", "quit 7", "launch /apps/ed.desktop"},
         {{"Restarted Ed", ""}},
         "give back"},
        {"wifi", commands::Run::ToggleWifi{}, {"wifi 0"}, {{"Wi-Fi Off", ""}}, "give back"},
        {"night light", commands::Run::ToggleNightShift{}, {"night 1"}, {{"Night Shift On", ""}}, "give back"},
        {"clean the keyboard", commands::Run::CleanKeyboard{30}, {"after 400", "clean 30"}, {}, "give back"},
        {"cleaning is capped", commands::Run::CleanKeyboard{3600}, {"after 400", "clean 600"}, {}, "give back"},
        {"panel's own action", commands::Run::Ask{"x"}, {}, {}, ""},
        {"device action", commands::Run::MediaKey{16}, {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        testing::internal::CaptureStderr();
        f.run(c.run);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.calls, c.calls);
        EXPECT_EQ(f.notes, c.notes);
        EXPECT_EQ(f.ending, c.ending);
        EXPECT_EQ(commands::handles(c.run), !(c.run.in_panel() || c.run.as<commands::Run::MediaKey>()));
    }
}

// Whether a locker took the screen shows only after a moment: the lock is
// tried on the background pool, the focus goes back at once, and a lock that
// didn't happen is told on the main thread.
TEST(Runner, LockScreenWaitsOffTheMainThread) {
    Fake f;
    f.locked = 0;
    std::vector<std::function<void()>> pool, main;
    commands::Exec e = f.exec();
    e.background = [&](std::function<void()> fn) { pool.push_back(std::move(fn)); };
    e.main = [&](std::function<void()> fn) { main.push_back(std::move(fn)); };
    commands::run(commands::Run::LockScreen{}, f.system(), f.windows(), e);
    EXPECT_TRUE(f.calls.empty()) << "locked on the caller's thread";
    EXPECT_EQ(f.ending, "give back");
    ASSERT_EQ(pool.size(), 1u);
    testing::internal::CaptureStderr();
    pool[0]();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't lock the screen\n");
    EXPECT_EQ(f.calls, Calls{"lock"});
    EXPECT_TRUE(f.notes.empty()) << "told off the main thread";
    ASSERT_EQ(main.size(), 1u);
    main[0]();
    EXPECT_EQ(f.notes, (std::vector<Notice>{{"Couldn't Lock the Screen", "No screen locker here took the request."}}));
}

TEST(Runner, FailuresAreToldNeverHidden) {
    for (commands::Run open :
         {commands::Run{commands::Run::OpenUrl{"https://a.bc"}}, commands::Run{commands::Run::Open{"zz://anything"}}}) {
        Fake f;
        f.open_fails = "No web browser is set to open links.";
        f.run(open);
        EXPECT_EQ(f.notes, (std::vector<Notice>{{"Couldn't Open It", "No web browser is set to open links."}}));
    }
    {
        Fake f;
        f.locked = 0;
        testing::internal::CaptureStderr();
        f.run(commands::Run::LockScreen{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't lock the screen\n");
        EXPECT_EQ(f.notes,
                  (std::vector<Notice>{{"Couldn't Lock the Screen", "No screen locker here took the request."}}));
    }
    {
        Fake f;
        f.trash_error = "permission denied";
        testing::internal::CaptureStderr();
        f.run(commands::Run::EmptyTrash{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't empty the Trash: permission denied\n");
        ASSERT_EQ(f.notes.size(), 1u);
        EXPECT_TRUE(f.notes[0].title.starts_with("Couldn't Empty the ")) << f.notes[0].title;
        EXPECT_EQ(f.notes[0].detail, "permission denied");
    }
    // Ejecting: every volume is tried; the first failure is what the card
    // tells, all going well says they can be unplugged, and none to eject
    // says so instead of nothing.
    const struct {
        const char* name;
        std::vector<std::string> volumes;
        std::string busy;
        Calls calls;
        std::vector<Notice> notes;
        std::string log;
    } ejects[] = {
        {"one busy",
         {"/media/ann/STICK", "/mnt/share/"},
         "/mnt/share/",
         {"eject /media/ann/STICK", "eject /mnt/share/"},
         {{"Couldn't Eject share", "busy"}},
         "couldn't eject /mnt/share/: busy\n"},
        {"all ejected",
         {"/media/ann/STICK", "/media/ann/CARD"},
         "",
         {"eject /media/ann/STICK", "eject /media/ann/CARD"},
         {{"Ejected STICK and CARD", "Safe to unplug."}},
         ""},
        {"none to eject", {}, "", {}, {{"Nothing to Eject", "No disk here can be ejected."}}, ""},
    };
    for (const auto& c : ejects) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.volumes = c.volumes;
        f.busy_volume = c.busy;
        testing::internal::CaptureStderr();
        f.run(commands::Run::EjectAll{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(f.calls, c.calls);
        EXPECT_EQ(f.notes, c.notes);
        EXPECT_EQ(f.ending, "give back");
    }
    {
        Fake f;
        f.copies = false;
        f.run(commands::Run::Copy{"x"});
        f.run(commands::Run::CopyUnixTime{});
        const Notice failed{"Couldn't Copy", "The clipboard didn't take the text."};
        EXPECT_EQ(f.notes, (std::vector<Notice>{failed, failed}));
        f.notes.clear();
        f.run(commands::Run::CopyUuid{});
        EXPECT_EQ(f.notes, std::vector<Notice>{failed});
        f.notes.clear();
        f.run(commands::Run::CopyPassword{"s3cr3t"});
        EXPECT_EQ(f.notes, (std::vector<Notice>{{"Couldn't Copy", "The clipboard didn't take it."}}));
    }
    {
        // No switch on this desktop: nothing is set, and it says so.
        Fake f;
        f.desktop = -1;
        f.run(commands::Run::ToggleDesktopIcons{});
        EXPECT_TRUE(f.calls.empty());
        ASSERT_EQ(f.notes.size(), 1u);
        EXPECT_EQ(f.notes[0].title, "No Desktop Icons Here");
        Fake g;
        g.desktop = 0;
        g.run(commands::Run::ToggleDesktopIcons{});
        EXPECT_EQ(g.calls, Calls{"desktop icons 1"});
        EXPECT_EQ(g.notes, (std::vector<Notice>{{"Desktop Icons Shown", ""}}));
    }
    {
        // The listener's own answer is shown as it is, a refusal included.
        Fake f;
        f.stop_says = {"Not Stopped", "node no longer listens on port 3000 (pid 700)."};
        f.run(commands::Run::StopListener{3000, 700, "node"});
        EXPECT_EQ(f.notes, std::vector<Notice>{f.stop_says});
        // Without the service nothing claims a stop.
        Fake g;
        auto s = g.system();
        s.stop_listener = nullptr;
        commands::run(commands::Run::StopListener{3000, 700, "node"}, s, g.windows(), g.exec());
        ASSERT_EQ(g.notes.size(), 1u);
        EXPECT_EQ(g.notes[0].title, "Not Stopped");
    }
    {
        Fake f;
        f.session_taken = false;
        f.run(commands::Run::Restart{});
        f.run(commands::Run::Sleep{});
        ASSERT_EQ(f.notes.size(), 2u);
        EXPECT_EQ(f.notes[0].title, "Couldn't Restart");
        EXPECT_EQ(f.notes[1].title, "Couldn't Sleep");
    }
    {
        Fake f;
        f.grabs = false;
        f.run(commands::Run::CleanKeyboard{0});
        ASSERT_EQ(f.notes.size(), 1u);
        EXPECT_EQ(f.notes[0].title, "Couldn't Turn the Keyboard Off");
        Fake g;
        g.trusted = false;  // no X11: nothing is grabbed
        g.run(commands::Run::CleanKeyboard{30});
        EXPECT_TRUE(g.calls.empty());
        ASSERT_EQ(g.notes.size(), 1u);
        EXPECT_EQ(g.notes[0].title, "Can't Turn the Keyboard Off Here");
    }
    {
        Fake f;
        f.now = -5;  // a clock before 1970
        f.run(commands::Run::CopyUnixTime{});
        EXPECT_EQ(f.calls, Calls{"copy 0"});
    }
}

TEST(Runner, OpenTellsFoldersFromFiles) {
    testing_support::TempDir dir;
    const std::filesystem::path folder = dir / "Documents";
    const std::string notes = dir / "notes.txt";
    std::filesystem::create_directories(folder);
    std::ofstream(notes) << "x";
    const struct {
        const char* name;
        std::string target;
        Calls calls;
        std::string ending;
    } cases[] = {
        {"folder", folder.string(), {"window " + folder.string()}, "activate"},
        {"file", notes, {"open " + notes}, "give back"},
        {"desktop entry",
         "/usr/share/applications/ed.desktop",
         {"launch /usr/share/applications/ed.desktop"},
         "give back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.run(commands::Run::Open{c.target});
        EXPECT_EQ(f.calls, c.calls);
        EXPECT_EQ(f.ending, c.ending);
        EXPECT_TRUE(f.notes.empty());
    }
    // An entry whose program doesn't start: the card names the app and why.
    Fake f;
    f.launches = false;
    f.run(commands::Run::Open{"/usr/share/applications/ed.desktop"});
    EXPECT_EQ(f.notes, (std::vector<Notice>{{"Couldn't Open It", "Ed didn't start: its program can't be found."}}));
}

TEST(Jobs, WifiSaysWhatHappened) {
    const struct {
        const char* name;
        std::int32_t state;
        bool refuses;
        Notice said;
    } cases[] = {
        {"no wifi", -1, false, {"No Wi-Fi", style::local_text("This Mac has no Wi-Fi.")}},
        {"on to off", 1, false, {"Wi-Fi Off", ""}},
        {"off to on", 0, false, {"Wi-Fi On", ""}},
        {"refused",
         1,
         true,
         {"Wi-Fi Is Still On", style::local_text("The system didn't let it change: System Settings > Wi-Fi can.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.wifi = c.state;
        f.wifi_refuses = c.refuses;
        EXPECT_EQ(commands::wifi_toggle_job(f.system()), c.said);
        EXPECT_EQ(f.calls.empty(), c.state == -1);
    }
    EXPECT_EQ(commands::wifi_toggle_job(Fake{}.system()).detail.find("Mac"), std::string::npos);
}

TEST(Jobs, BluetoothWarnsAboutInputDevicesUnlessForced) {
    const struct {
        const char* name;
        std::int32_t allowed, state;
        bool refuses, force;
        std::vector<std::string> inputs;
        std::string title, detail;
        bool switched;
    } cases[] = {
        {"no adapter", -1, 0, false, false, {}, "No Bluetooth", style::local_text("This Mac has no Bluetooth."), false},
        {"two inputs",
         1,
         1,
         false,
         false,
         {"Keyboard", "Mouse"},
         "Bluetooth Is Still On",
         "Keyboard and Mouse would stop working. Turn it off again to go ahead.",
         false},
        {"three inputs",
         1,
         1,
         false,
         false,
         {"A", "B", "C"},
         "Bluetooth Is Still On",
         "A, B and C would stop working. Turn it off again to go ahead.",
         false},
        {"forced off", 1, 1, false, true, {"Keyboard"}, "Bluetooth Off", "", true},
        {"on, nothing connected", 0 + 1, 0, false, false, {"Keyboard"}, "Bluetooth On", "", true},
        {"never settles",
         1,
         1,
         true,
         false,
         {},
         "Bluetooth Is Still On",
         style::local_text("The system didn't let it change: Control Center can."),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.bt_allowed = c.allowed;
        f.bt = c.state;
        f.bt_refuses = c.refuses;
        f.inputs = c.inputs;
        EXPECT_EQ(commands::bluetooth_toggle_job(c.force, f.system()), (Notice{c.title, c.detail}));
        EXPECT_EQ(!f.calls.empty(), c.switched);
        EXPECT_LE(f.sleeps, 20);  // the settle loop is bounded
    }
}

// Tidy Up Desktop where there is no Desktop folder says so instead of
// opening a window on a folder that isn't there.
TEST(Runner, TidyUpNeedsItsFolder) {
    testing_support::TempDir dir;
    const std::string downloads = dir.mkdir("Downloads");
    const struct {
        std::string folder;
        Calls calls;
        std::vector<Notice> notes;
    } cases[] = {
        {downloads, {"tidy " + downloads}, {}},
        {dir / "Desktop", {}, {{"Couldn't Tidy Up", "There's no Desktop folder to tidy."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Fake f;
        f.run(commands::Run::TidyUp{c.folder});
        EXPECT_EQ(f.calls, c.calls);
        EXPECT_EQ(f.notes, c.notes);
    }
}

TEST(Jobs, RestartWaitsForTheAppToQuitAndGivesUpAfterTheLimit) {
    const commands::Run::RestartApp ed{7, "/apps/ed.desktop", "Ed"};
    {
        Fake f;
        f.alive_for = 3;  // quits after three probes
        EXPECT_EQ(commands::restart_app_job(ed, f.system()), (Notice{"Restarted Ed", ""}));
        EXPECT_EQ(f.sleeps, 3);
        EXPECT_EQ(f.calls.back(), "launch /apps/ed.desktop");
    }
    {
        Fake f;
        f.alive_for = 1 << 20;  // asks about unsaved work and stays
        EXPECT_EQ(commands::restart_app_job(ed, f.system(), std::chrono::seconds(20)),
                  (Notice{"Ed Didn't Quit", "It may be asking about something unsaved."}));
        EXPECT_EQ(f.sleeps, 101);  // 20 s in 200 ms steps, then one more look
        for (const auto& call : f.calls)
            EXPECT_FALSE(call.starts_with("launch")) << call;
    }
    {
        Fake f;
        f.launches = false;
        EXPECT_EQ(commands::restart_app_job(ed, f.system()).title, "Couldn't Open Ed Again");
    }
}

TEST(Jobs, DesktopSwitchesWithoutAServiceSaySo) {
    Fake f;
    f.night = -1;
    f.dark = -1;
    EXPECT_EQ(commands::night_light_job(f.system()),
              (Notice{"No Night Shift Here", style::local_text("This Mac's screen hasn't it.")}));
    EXPECT_EQ(commands::dark_mode_job(f.system())->title, "No Dark Mode Here");
    Fake g;
    g.dark = 0;
    EXPECT_EQ(commands::dark_mode_job(g.system()), std::nullopt);
    EXPECT_EQ(g.dark, 1);
    g.night = 1;
    EXPECT_EQ(commands::night_light_job(g.system()), (Notice{"Night Shift Off", ""}));
    EXPECT_EQ(g.night, 0);
}

TEST(Jobs, SettingsPagesOpenWithTheDesktopsOwnTool) {
    const struct {
        const char* name;
        std::string pane, desktop;
        std::set<std::string> installed;
        std::optional<std::vector<std::string>> argv;
    } cases[] = {
        {"gnome",
         "wifi",
         "ubuntu:GNOME",
         {"gnome-control-center"},
         std::vector<std::string>{"gnome-control-center", "wifi"}},
        {"kde", "sound", "KDE", {"systemsettings"}, std::vector<std::string>{"systemsettings", "kcm_pulseaudio"}},
        {"gnome without its tool", "sound", "GNOME", {"pavucontrol"}, std::vector<std::string>{"pavucontrol"}},
        {"any desktop",
         "printers",
         "openbox",
         {"system-config-printer"},
         std::vector<std::string>{"system-config-printer"}},
        {"nothing installed", "sound", "openbox", {}, std::nullopt},
        {"unknown page", "siri", "GNOME", {"gnome-control-center"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            commands::settings_argv(c.pane, c.desktop, [&](const std::string& p) { return c.installed.count(p) > 0; }),
            c.argv);
    }
}

// Every settings page the catalogue offers opens on GNOME and on KDE.
TEST(Jobs, EveryCataloguePageHasItsToolOnTheMainDesktops) {
    auto all = [](const std::string&) { return true; };
    std::vector<std::string> ids;
    for (const auto& p : commands::panes())
        ids.emplace_back(p.id);
    ids.emplace_back(commands::kAboutPane);
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const auto gnome = commands::settings_argv(id, "GNOME", all);
        ASSERT_TRUE(gnome);
        EXPECT_EQ(gnome->front(), "gnome-control-center");
        const auto kde = commands::settings_argv(id, "KDE", all);
        ASSERT_TRUE(kde);
        EXPECT_EQ(kde->front(), "systemsettings");
    }
}

TEST(Jobs, JoinedNames) {
    const struct {
        std::vector<std::string> names;
        std::string text;
    } cases[] = {{{}, ""}, {{"A"}, "A"}, {{"A", "B"}, "A and B"}, {{"A", "B", "C"}, "A, B and C"}};
    for (const auto& c : cases)
        EXPECT_EQ(commands::joined(c.names), c.text);
}

}  // namespace

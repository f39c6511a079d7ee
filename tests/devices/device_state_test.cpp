// The pure steps of the device services: Bluetooth lines, battery facts,
// audio kinds and the choice of backlight.
#include "native/device_state.h"

#include <gtest/gtest.h>

#include "macos/devices.h"
#include "native/read_only_images.h"
#include "native/tl_calendar.h"
#include "native/tl_continuity.h"
#include "native/tl_devices.h"
#include "support/temp_dir.h"

namespace {

using tl_internal::BluetoothDevice;

BluetoothDevice device(const char* address, const char* name, const char* alias, bool paired, bool connected,
                       uint32_t cls, const char* icon = "") {
    BluetoothDevice d;
    d.address = address;
    d.name = name;
    d.alias = alias;
    d.paired = paired;
    d.connected = connected;
    d.device_class = cls;
    d.icon = icon;
    return d;
}

TEST(BluetoothLines, DevicesAndInputs) {
    const std::vector<BluetoothDevice> devices = {
        device("A1", "kbd", "Office\tKeyboard", true, true, 0x002540),  // alias wins, tab becomes a space
        device("A2", "Phones", "", true, false, 0x240404),              // name when no alias
        device("A3", "Stranger", "Stranger", false, true, 0x002540),    // not paired: left out of both
        device("A4", "", "", true, true, 0x002580),                     // nameless mouse
        device("", "No address", "No address", true, true, 0),          // no address
        device("A6", "Pen", "Pen", true, true, 0, "input-tablet"),      // a peripheral by its icon
        device("A7", "Speaker", "Speaker", true, true, 0x240414),       // connected, but audio
    };
    EXPECT_EQ(tl_internal::bluetooth_device_lines(devices),
              (std::vector<std::string>{"A1\tOffice Keyboard\t1", "A2\tPhones\t0", "A6\tPen\t1", "A7\tSpeaker\t1"}));
    EXPECT_EQ(tl_internal::bluetooth_input_names(devices),
              (std::vector<std::string>{"Office\tKeyboard", "A Bluetooth device", "Pen"}));
}

TEST(BluetoothLines, PairedWithKindAndBattery) {
    auto with = [](BluetoothDevice d, int battery) {
        d.battery = battery;
        return d;
    };
    const std::vector<BluetoothDevice> devices = {
        with(device("B1", "Phones", "Studio\tPhones", true, true, 0, "audio-headphones"), 54),
        with(device("B2", "Keys", "", true, false, 0, "input-keyboard"), -1),
        with(device("B3", "Gadget", "", true, false, 0, "camera-video"), 20),  // an icon without a kind
        with(device("B4", "Stranger", "", false, true, 0, "audio-headset"), 70),  // not paired
    };
    EXPECT_EQ(tl_internal::bluetooth_paired_lines(devices),
              (std::vector<std::string>{"B1\tStudio Phones\t1\tHeadphones\t54", "B2\tKeys\t0\tKeyboard\t-1",
                                        "B3\tGadget\t0\t\t20"}));
}

TEST(BatteryFacts, FromUpower) {
    const struct {
        const char* what;
        tl_internal::Battery battery;
        int32_t percent;
        uint8_t charging, on_mains;
        int32_t minutes;
    } cases[] = {
        {"discharging", {true, 42.5, 2, 5400, 0, true}, 43, 0, 0, 90},
        {"charging counts time to full", {true, 80, 1, 999, 1799, false}, 80, 1, 1, 29},
        {"no estimate", {true, 50, 2, 0, 0, true}, 50, 0, 0, -1},
        {"full", {true, 100, 4, 0, 0, false}, 100, 0, 1, -1},
        {"out-of-range percentage", {true, 104, 4, 0, 0, false}, 100, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t percent = -9, minutes = -9;
        uint8_t charging = 9, on_mains = 9;
        ASSERT_TRUE(tl_internal::battery_facts(c.battery, &percent, &charging, &on_mains, &minutes));
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(charging, c.charging);
        EXPECT_EQ(on_mains, c.on_mains);
        EXPECT_EQ(minutes, c.minutes);
    }
    int32_t untouched = 7;
    EXPECT_FALSE(tl_internal::battery_facts({}, &untouched, nullptr, nullptr, nullptr));
    EXPECT_EQ(untouched, 7);
}

TEST(AudioKind, FromDeviceFacts) {
    const struct {
        const char *bus, *api, *driver, *port, *kind;
    } cases[] = {
        {"pci", "alsa", "module-alsa-card.c", "analog-output-speaker", "builtin"},
        {"pci", "alsa", "module-alsa-card.c", "hdmi-output-0", "display"},
        {"pci", "alsa", "module-alsa-card.c", "[Out] displayport-1", "display"},
        {"usb", "alsa", "module-alsa-card.c", "analog-output", "usb"},
        {"bluetooth", "", "module-bluez5-device.c", "headset-output", "bluetooth"},
        {"", "bluez", "PipeWire", "", "bluetooth"},
        {"", "", "module-raop-sink.c", "", "airplay"},
        {"platform", "alsa", "", "", "builtin"},
        {"", "", "module-null-sink.c", "", "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tl_internal::audio_kind(c.bus, c.api, c.driver, c.port), c.kind) << c.driver << " " << c.port;
}

TEST(Backlight, FirmwareBeforePlatformBeforeRaw) {
    testing_support::TempDir dir;
    auto light = [&](const std::string& name, const char* type, const char* level, const char* max) {
        dir.write(name + "/type", type);
        dir.write(name + "/brightness", level);
        dir.write(name + "/max_brightness", max);
    };
    EXPECT_FALSE(tl_internal::first_backlight(dir / "missing"));
    EXPECT_FALSE(tl_internal::first_backlight(dir.path()));
    light("acpi_video0", "firmware", "3\n", "0\n");  // no range: unusable
    light("amdgpu_bl0", "raw", "100\n", "255\n");
    auto chosen = tl_internal::first_backlight(dir.path());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "amdgpu_bl0");
    light("intel_backlight", "platform", "500\n", "1000\n");
    chosen = tl_internal::first_backlight(dir.path());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "intel_backlight");
    EXPECT_EQ(chosen->level, 500);
    EXPECT_EQ(chosen->max, 1000);
    light("thinkpad_screen", "firmware", "4\n", "15\n");
    EXPECT_EQ(tl_internal::first_backlight(dir.path())->name, "thinkpad_screen");
}

}  // namespace

namespace {

// Read-only disk images: loop devices whose sysfs "ro" flag is 1, each mount
// point listed (an image mounted twice gives both); writable images, other
// devices and odd sources are left out.
TEST(ReadOnlyImages, LoopDevicesFlaggedReadOnly) {
    testing_support::TempDir sys;
    sys.write("loop0/ro", "1\n");
    sys.write("loop1/ro", "0\n");
    sys.write("loop2/ro", "1\n");
    const std::vector<tl_internal::Mount> mounts = {
        {"/", "ext4", "/dev/sda1"},
        {"/media/u/Installer", "iso9660", "/dev/loop0"},
        {"/media/u/Scratch", "ext4", "/dev/loop1"},
        {"/media/u/Disk \"1\"", "vfat", "/dev/loop2p1"},
        {"/mnt/again", "iso9660", "/dev/loop0"},
        {"/mnt/odd", "ext4", "/dev/loop/../sda1"},
        {"/mnt/gone", "ext4", "/dev/loop9"},
    };
    EXPECT_EQ(tl_internal::read_only_image_points(mounts, sys.path()),
              (std::vector<std::string>{"/media/u/Installer", "/media/u/Disk \"1\"", "/mnt/again"}));
}

}  // namespace

namespace {

// Nothing to import from and no other file manager to ask on Linux: the
// answers say so rather than pretending.
TEST(ContinuityBridge, UnavailableAnswers) {
    tl_continuity_setup();
    EXPECT_EQ(tl_continuity_available(), 0);
    int32_t numbers[4] = {7, 7, 7, 7};
    EXPECT_EQ(tl_front_finder_windows(numbers, 4), -1);
    EXPECT_EQ(numbers[0], 7) << "nothing written";
    char* volumes = tl_read_only_image_volumes();
    ASSERT_NE(volumes, nullptr);
    std::free(volumes);
}

}  // namespace

namespace {

std::string taken(char* s) {
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

TEST(MeetingLink, HostsAndCandidateOrder) {
    const struct {
        const char *url, *location, *notes, *want;
    } cases[] = {
        {"https://us02web.zoom.us/j/123", nullptr, nullptr, "https://us02web.zoom.us/j/123"},  // sub-domain
        {"https://notzoom.us/j/1", nullptr, nullptr, "(null)"},                                // same letters, no dot
        {nullptr, "Room 4 / https://meet.google.com/abc-defg-hij.", nullptr, "https://meet.google.com/abc-defg-hij"},
        {"https://example.com/agenda", "Office", "Join: https://teams.microsoft.com/l/meetup-join/x\nor call",
         "https://teams.microsoft.com/l/meetup-join/x"},
        // The notes count only when URL and location hold no meeting link.
        {nullptr, "https://acme.webex.com/meet/bob", "https://zoom.us/j/9", "https://acme.webex.com/meet/bob"},
        {nullptr, "see www.whereby.com/team", nullptr, "https://www.whereby.com/team"},
        {"", "", "no links here", "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taken(tl_meeting_link(c.url, c.location, c.notes)), c.want)
            << (c.url ? c.url : "") << " | " << (c.location ? c.location : "");
}

// Without a calendar service: adding is refused as "denied", lists are none.
TEST(CalendarBridge, NotAvailable) {
    EXPECT_EQ(taken(tl_add_reminder("Call Ann", 1, 1.7e9)), "denied");
    EXPECT_EQ(taken(tl_add_event("Lunch", 0, 1.7e9, 1.7e9 + 3600)), "denied");
    EXPECT_EQ(taken(tl_reminder_done("x")), "It's no longer in Reminders.");
    EXPECT_EQ(taken(tl_reminders_due(10)), "(null)");
    EXPECT_EQ(taken(tl_events(0, 1e10)), "(null)");
    EXPECT_EQ(taken(tl_contacts_find("Ann", 5)), "(null)");
}

}  // namespace

namespace {

TEST(RunningApps, LinesParsedAndBadOnesSkipped) {
    const std::string text =
        "42\tFiles\t/usr/share/applications/org.gnome.Nautilus.desktop\n"
        "x7\tBad\t/p\n"
        "-3\tNegative\t/n.desktop\textra\n"
        "+8\tPlus\t/p.desktop\n"
        "+-8\tBoth signs\t/p\n"
        "99999999999\tToo big\t/p\n"
        "12\tTwo fields\n"
        "\n"
        "5\t\t/nameless.desktop\n";
    EXPECT_EQ(macos::parse_running_apps(text),
              (std::vector<macos::RunningApp>{{42, "Files", "/usr/share/applications/org.gnome.Nautilus.desktop"},
                                              {-3, "Negative", "/n.desktop"},
                                              {8, "Plus", "/p.desktop"},
                                              {5, "", "/nameless.desktop"}}));
    EXPECT_TRUE(macos::parse_running_apps("").empty());
}

// The display name, then each requested language's name once; a language
// without its own name adds nothing, a name equal to one listed adds nothing.
TEST(AppNames, DisplayNameThenLanguages) {
    testing_support::TempDir dir;
    const std::string path = dir.write("org.example.Viewer.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n"
                                       "Name[pt]=Visualizador\nName[en_GB]=Viewer\nExec=viewer\n");
    const struct {
        const char *languages, *want;
    } cases[] = {
        {"de,fr", "Viewer\nBetrachter"},   {"fr", "Viewer"}, {"en-GB,de,de", "Viewer\nBetrachter"},
        {"pt-BR", "Viewer\nVisualizador"}, {"", "Viewer"},   {",,de,", "Viewer\nBetrachter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taken(tl_app_names(path.c_str(), c.languages)), c.want) << c.languages;
    EXPECT_EQ(taken(tl_app_names((dir / "missing.desktop").c_str(), "de")), "");
    EXPECT_EQ(taken(tl_app_names(nullptr, nullptr)), "");
}

}  // namespace

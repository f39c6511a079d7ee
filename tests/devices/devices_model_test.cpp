// Paired devices, batteries and audio outputs as the launcher shows them,
// and the device commands against stand-ins.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "devices/devices.h"
#include "devices/run.h"
#include "support/temp_dir.h"

namespace {

using devices::Level;
using devices::Paired;

Paired dev(std::string name, std::string kind, bool connected = false, std::vector<Level> levels = {},
           std::string address = "AA") {
    return Paired{std::move(name), std::move(address), std::move(kind), std::move(levels), connected};
}

TEST(PairedDevices, ChargeText) {
    EXPECT_EQ(Paired::charge({{"Left", 80}, {"Right", 75}}), "Left 80% · Right 75%");
    EXPECT_EQ(Paired::charge({{"", 40}}), "40%");
    EXPECT_EQ(Paired::charge({}), "");
}

TEST(PairedDevices, SymbolsAndWords) {
    const struct {
        Paired device;
        const char* symbol;
        const char* words;
    } cases[] = {
        {dev("Office AirPods Max", "Headphones"), "airpodsmax", "headphones bluetooth airpods headphones earbuds"},
        {dev("Buds", "Headphones", false, {{"Case", 50}}), "airpodspro",
         "headphones bluetooth airpods headphones earbuds"},
        {dev("Studio", "Headphones"), "headphones", "headphones bluetooth headphones earbuds"},
        {dev("Call", "Headset"), "headphones", "headset bluetooth"},
        {dev("Keys", "Keyboard"), "keyboard.fill", "keyboard bluetooth"},
        {dev("Point", "Mouse"), "computermouse.fill", "mouse bluetooth"},
        {dev("Boom", "Speaker"), "hifispeaker.fill", "speaker bluetooth"},
        {dev("Pad", "Gamepad"), "gamecontroller.fill", "gamepad bluetooth"},
        {dev("Thing", ""), "dot.radiowaves.left.and.right", " bluetooth"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.device.symbol(), c.symbol) << c.device.name;
        EXPECT_EQ(c.device.words(), c.words) << c.device.name;
    }
}

TEST(PairedDevices, ParsedFromThePlatformLines) {
    const auto list = devices::parse_paired(
        "11:22\tPhones\t1\tHeadphones\t85\n"
        "33:44\tKeys\t0\tKeyboard\t-1\n"
        "55:66\tOdd\t0\t\t101\n"
        "\tNo address\t1\tMouse\t5\n"
        "77:88\tShort line\t1\n");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], dev("Phones", "Headphones", true, {{"", 85}}, "11:22"));
    EXPECT_EQ(list[1], dev("Keys", "Keyboard", false, {}, "33:44"));
    EXPECT_TRUE(list[2].batteries.empty()) << "a level above 100 is left out";
}

TEST(PairedDevices, ToConnectFiltersAndRanks) {
    const std::vector<Paired> list = {
        dev("Desk Keyboard", "Keyboard"),   dev("Kitchen Speaker", "Speaker"), dev("Nameless", ""),
        dev("Work Headset", "Headset"),     dev("Phones", "Headphones", true), dev("Room Speaker", "Speaker"),
        dev("Travel Phones", "Headphones"),
    };
    auto names = [](const std::vector<Paired>& v) {
        std::vector<std::string> n;
        for (const auto& d : v)
            n.push_back(d.name);
        return n;
    };
    EXPECT_EQ(names(devices::to_connect(true, "", list)),
              (std::vector<std::string>{"Work Headset", "Travel Phones", "Kitchen Speaker", "Room Speaker",
                                        "Desk Keyboard"}));
    EXPECT_EQ(names(devices::to_connect(false, "", list)), std::vector<std::string>{"Phones"});
    EXPECT_EQ(names(devices::to_connect(true, "keyboard", list)), std::vector<std::string>{"Desk Keyboard"});
    EXPECT_EQ(names(devices::to_connect(true, "earbuds", list)), std::vector<std::string>{"Travel Phones"});
    EXPECT_TRUE(devices::to_connect(true, "zebra", list).empty());
}

TEST(ComputerBattery, RowTexts) {
    const struct {
        devices::Power power;
        const char* detail;
        const char* symbol;
    } cases[] = {
        {{100, false, true, -1}, "Fully charged", "battery.100percent.bolt"},
        {{94, false, true, -1}, "On power, not charging", "battery.100percent.bolt"},
        {{50, true, true, 0}, "Charging", "battery.100percent.bolt"},
        {{50, true, true, 90}, "Charging · full in 1 h 30 min", "battery.100percent.bolt"},
        {{88, false, false, 125}, "On battery · 2 h 5 min left", "battery.100percent"},
        {{87, false, false, 59}, "On battery · 59 min left", "battery.75percent"},
        {{40, false, false, -1}, "On battery", "battery.50percent"},
        {{13, false, false, -1}, "On battery", "battery.25percent"},
        {{12, false, false, -1}, "On battery", "battery.0percent"},
    };
    for (const auto& c : cases) {
        const auto row = devices::battery_row(c.power);
        EXPECT_EQ(row.title, std::to_string(c.power.percent) + "%");
        EXPECT_EQ(row.detail, c.detail) << c.power.percent;
        EXPECT_EQ(row.symbol, c.symbol) << c.power.percent;
    }
}

// Batteries from a power_supply-like folder where UPower isn't running.
TEST(ComputerBattery, FromSysfs) {
    testing_support::TempDir tmp;
    EXPECT_FALSE(devices::sysfs_power(tmp / "missing"));
    auto supply = [&](const std::string& name, std::map<std::string, std::string> files) {
        for (const auto& [file, value] : files)
            tmp.write("ps/" + name + "/" + file, value + "\n");
    };
    supply("AC", {{"type", "Mains"}, {"online", "0"}});
    supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
    supply("BAT0", {{"type", "Battery"},
                    {"status", "Discharging"},
                    {"capacity", "60"},
                    {"energy_now", "30000000"},
                    {"energy_full", "50000000"},
                    {"power_now", "10000000"}});
    auto p = devices::sysfs_power(tmp / "ps");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (devices::Power{60, false, false, 180})) << "the peripheral's battery doesn't count";

    supply("AC", {{"online", "1"}});
    supply("BAT0", {{"status", "Charging"}});
    p = devices::sysfs_power(tmp / "ps");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (devices::Power{60, true, true, 120}));

    supply("BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}});
    p = devices::sysfs_power(tmp / "ps");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->percent, 80) << "without energy figures for every battery, the capacities are averaged";
    EXPECT_EQ(p->minutes, -1);
}

TEST(AudioOutputs, ParsedLines) {
    const auto outputs = devices::parse_outputs(
        "3\tDesk\tusb\t1\n12a\tBad id\tusb\t0\n4\tThree fields\tusb\n+5\tRoom\tbluetooth\t0\n-\tDash\tusb\t0\n"
        "4294967296\tToo big\tusb\t0\n4294967295\tLast\tother\t1x");
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0], (devices::Output{3, "Desk", "usb", true}));
    EXPECT_EQ(outputs[1], (devices::Output{5, "Room", "bluetooth", false}));
    EXPECT_EQ(outputs[2], (devices::Output{4294967295u, "Last", "other", false})) << "only \"1\" is the default";
}

TEST(AudioOutputs, WhichToShow) {
    const std::vector<devices::Output> outputs = {
        {0, "Built-in Speakers", "builtin", true},
        {1, "Living Room TV", "display", false},
        {2, "Studio Phones", "bluetooth", false},
        {3, "Desk DAC", "usb", false},
    };
    const std::vector<Paired> paired = {dev("Studio Phones", "Headphones", true)};
    auto ids = [](const std::vector<devices::Shown>& v) {
        std::vector<std::uint32_t> n;
        for (const auto& s : v)
            n.push_back(s.output.id);
        return n;
    };
    EXPECT_EQ(ids(devices::outputs_for(outputs, {}, "speakers", false, true, false)),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(ids(devices::outputs_for(outputs, {}, "built-in speakers", false, false, false)).empty())
        << "without a lead-in a built-in output isn't shown by name";
    EXPECT_EQ(ids(devices::outputs_for(outputs, {}, "built-in speakers", true, false, false)),
              std::vector<std::uint32_t>{0});
    EXPECT_EQ(ids(devices::outputs_for(outputs, {}, "living room tv", false, false, false)),
              std::vector<std::uint32_t>{1});
    EXPECT_EQ(ids(devices::outputs_for(outputs, paired, "headphones", false, false, true)),
              std::vector<std::uint32_t>{2});
    EXPECT_EQ(ids(devices::outputs_for(outputs, {}, "desk", false, false, true)), std::vector<std::uint32_t>{3})
        << "headphones asked: a name holding the first word";

    const auto shown = devices::outputs_for(outputs, paired, "", false, true, false);
    const std::pair<std::string_view, std::string_view> want[] = {{"speaker.wave.2.fill", "Built-in"},
                                                                  {"display", "Display"},
                                                                  {"headphones", "Bluetooth"},
                                                                  {"cable.connector", "USB"}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].symbol, want[i].first) << i;
        EXPECT_EQ(shown[i].label, want[i].second) << i;
    }
}

// A stand-in adapter: the device takes `takes` polls to change, or never.
struct FakeBluetooth {
    int powered = 1;
    int takes = 2;
    bool state = false;
    int polls = 0;
    std::vector<std::pair<std::string, bool>> asked;
    std::chrono::milliseconds slept{0};

    devices::Bluetooth port() {
        devices::Bluetooth b;
        b.powered = [this] { return powered; };
        b.ask = [this](const std::string& a, bool c) { asked.emplace_back(a, c); };
        b.connected = [this](const std::string&) {
            if (++polls >= takes && takes > 0 && !asked.empty())
                state = asked.back().second;
            return state;
        };
        b.sleep = [this](std::chrono::milliseconds d) { slept += d; };
        return b;
    }
};

TEST(ConnectDevice, OutcomesAndLimits) {
    const commands::Run::ConnectDevice connect{true, "11:22", "Phones"}, disconnect{false, "11:22", "Phones"};
    {
        FakeBluetooth bt;
        EXPECT_EQ(devices::connect_device(connect, bt.port()), (devices::Note{"Connected to Phones", ""}));
        EXPECT_EQ(bt.asked, (std::vector<std::pair<std::string, bool>>{{"11:22", true}}));
    }
    {
        FakeBluetooth bt;
        bt.takes = 0;
        EXPECT_EQ(
            devices::connect_device(connect, bt.port()),
            (devices::Note{"Couldn't Connect to Phones", "Is it on, nearby, and not playing for another device?"}));
        EXPECT_EQ(bt.slept, std::chrono::milliseconds(12000));
    }
    {
        FakeBluetooth bt;
        bt.takes = 0;
        bt.state = true;
        EXPECT_EQ(devices::connect_device(disconnect, bt.port()), (devices::Note{"Couldn't Disconnect Phones", ""}));
        EXPECT_EQ(bt.slept, std::chrono::milliseconds(4000));
    }
    {
        FakeBluetooth bt;
        bt.state = true;
        EXPECT_EQ(devices::connect_device(disconnect, bt.port()).title, "Disconnected Phones");
    }
    {
        FakeBluetooth bt;
        bt.powered = 0;
        EXPECT_EQ(devices::connect_device(connect, bt.port()).title, "Bluetooth Is Off");
        EXPECT_TRUE(bt.asked.empty()) << "nothing is asked with the radio off";
    }
}

// A stand-in settings store answering gsettings and xfconf-query.
struct FakeDesktop {
    std::map<std::string, std::string> values;
    std::vector<std::vector<std::string>> ran;
    bool refuse_set = false;

    devices::Desktop port(std::string current) {
        devices::Desktop d;
        d.current = std::move(current);
        d.run = [this](const std::vector<std::string>& argv) -> std::optional<std::pair<int, std::string>> {
            ran.push_back(argv);
            if (argv[0] == "gsettings") {
                const std::string key = argv[2] + " " + argv[3];
                if (argv[1] == "get")
                    return values.count(key) ? std::pair(0, values[key] + "\n") : std::pair(1, std::string());
                if (!refuse_set)
                    values[key] = argv[4];
                return std::pair(refuse_set ? 1 : 0, std::string());
            }
            if (argv[0] == "xfconf-query") {
                const std::string key = argv[2] + argv[4];
                if (argv.size() == 5)
                    return values.count(key) ? std::pair(0, values[key] + "\n") : std::pair(1, std::string());
                values[key] = argv.back();
                return std::pair(0, std::string());
            }
            return std::nullopt;
        };
        return d;
    }
};

TEST(DoNotDisturb, SwitchesTheDesktopsSetting) {
    const std::string banners = "org.gnome.desktop.notifications show-banners";
    FakeDesktop gnome;
    gnome.values[banners] = "true";
    EXPECT_EQ(devices::toggle_do_not_disturb(gnome.port("ubuntu:GNOME")).title, "Do Not Disturb On");
    EXPECT_EQ(gnome.values[banners], "false");
    EXPECT_EQ(devices::toggle_do_not_disturb(gnome.port("GNOME")).title, "Do Not Disturb Off");
    EXPECT_EQ(gnome.values[banners], "true");

    FakeDesktop refused;
    refused.values[banners] = "true";
    refused.refuse_set = true;
    EXPECT_EQ(devices::toggle_do_not_disturb(refused.port("GNOME")).title, "Couldn't Change Do Not Disturb")
        << "a setting that didn't change is never reported as switched";

    FakeDesktop xfce;
    EXPECT_EQ(devices::toggle_do_not_disturb(xfce.port("XFCE")).title, "Do Not Disturb On")
        << "a missing property reads as off";
    EXPECT_EQ(xfce.values["xfce4-notifyd/do-not-disturb"], "true");
    EXPECT_EQ(devices::toggle_do_not_disturb(xfce.port("XFCE")).title, "Do Not Disturb Off");

    FakeDesktop other;
    const auto note = devices::toggle_do_not_disturb(other.port("Openbox"));
    EXPECT_EQ(note.title, "Do Not Disturb");
    EXPECT_TRUE(other.ran.empty()) << "nothing is run on a desktop without the setting";
}

TEST(SettingsPages, ProgramByDesktop) {
    auto only = [](std::set<std::string> have) { return [have](const std::string& p) { return have.count(p) > 0; }; };
    EXPECT_EQ(devices::settings_command("power", "GNOME", only({"gnome-control-center"})),
              (std::vector<std::string>{"gnome-control-center", "power"}));
    EXPECT_EQ(devices::settings_command("bluetooth", "KDE", only({"systemsettings", "blueman-manager"})),
              (std::vector<std::string>{"systemsettings", "kcm_bluetooth"}));
    EXPECT_EQ(devices::settings_command("bluetooth", "Openbox", only({"gnome-control-center", "blueman-manager"})),
              (std::vector<std::string>{"blueman-manager"}));
    EXPECT_FALSE(devices::settings_command("display", "Openbox", only({})));
}

}  // namespace

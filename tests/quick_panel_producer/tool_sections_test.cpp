// The Password section and the ports question through the producer, and
// choosing their rows in a panel whose ports come from set_producer_ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "passwords/passwords.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/tool_rows.h"
#include "search/fixture.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;

const commands::Command& command_at(const Output& out, std::size_t i) {
    return out.items.at(i).as<Item::Command>()->command;
}

TEST(PasswordSection, RowsForTheRequests) {
    Fixture f;
    struct Case {
        std::string query;
        std::vector<std::string> subtitles;
    };
    const Case cases[] = {
        {"new password", {"Strong, and easy to type on a phone", "20 letters, digits and symbols"}},
        {"password generator 32", {"32 letters, digits and symbols"}},
        {"pin 4", {"A 4-digit PIN"}},
        {"password", {}},
        {"new password please", {}},
    };
    for (const auto& c : cases) {
        const Output out = f.run(c.query);
        const auto rows = rows_of(out, "Password");
        ASSERT_EQ(rows.size(), c.subtitles.size()) << c.query;
        if (c.subtitles.empty()) {
            const auto shown = titles(out);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), "Password"), 0) << c.query;
            continue;
        }
        const auto start = std::find_if(out.sections.begin(), out.sections.end(),
                                        [](const Section& s) { return s.title.view() == "Password"; })
                               ->start;
        for (std::size_t i = 0; i < c.subtitles.size(); ++i) {
            const auto& cmd = command_at(out, start + i);
            EXPECT_EQ(cmd.subtitle, c.subtitles[i]);
            EXPECT_EQ(cmd.kind, "Password");
            EXPECT_FALSE(cmd.key) << "a password is never recorded as a recent command";
            EXPECT_FALSE(cmd.confirm);
            EXPECT_EQ(std::get<commands::Icon::Symbol>(cmd.icon.value).name, "key.fill");
            const auto* copy = cmd.run.as<commands::Run::Copy>();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->text, cmd.title) << "the row copies the text it shows";
        }
    }
    // Every keystroke draws anew.
    EXPECT_NE(command_at(f.run("pin 12"), 0).title, command_at(f.run("pin 12"), 0).title);
}

TEST(PortsGate, TheSectionIsTheWholeResult) {
    Fixture f;
    const std::vector<listening::Listener> all = {
        {"cupsd", 50, 631, true}, {"node", 700, 3000, false}, {"python3", 701, 8000, false}};
    f.sources.listeners = [&] { return all; };

    Output out = f.run("ports");
    EXPECT_EQ(titles(out), std::vector<std::string>{"Listening Ports"});
    EXPECT_EQ(rows_of(out, "Listening Ports"),
              (std::vector<std::string>{"Stop node on Port 3000", "Stop python3 on Port 8000"}));
    EXPECT_EQ(command_at(out, 0).subtitle, "pid 700");
    EXPECT_EQ(command_at(out, 0).kind, "Process");
    EXPECT_EQ(command_at(out, 0).confirm, "Return again to stop node on port 3000.");

    out = f.run(":631");
    EXPECT_EQ(titles(out), std::vector<std::string>{"Listening on That Port"});
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(command_at(out, 0).kind, "App");
    EXPECT_EQ(command_at(out, 0).confirm, "cupsd is an app, not a server of yours: Return again to stop it.");

    // Nothing on the port: no rows and no headers, not the normal sections.
    out = f.run("kill port 9999");
    EXPECT_TRUE(out.items.empty());
    EXPECT_TRUE(out.sections.empty());

    // Not a ports question: the normal sections follow (the web search at least).
    out = f.run("port 0");
    EXPECT_FALSE(out.items.empty());
    EXPECT_EQ(titles(out).back(), "Web");
}

// Choosing a password row copies it concealed and never shows it.
TEST(PasswordSection, ChoosingCopiesConcealed) {
    search::testing::Home home;
    home.start();
    Ports ports;
    set_producer_ports(ports);
    ports.search = [&] { return home.search; };
    std::vector<std::string> secret, plain, notes;
    ports.copy_secret = [&](const std::string& t) {
        secret.push_back(t);
        return true;
    };
    ports.copy_text = [&](const std::string& t) {
        plain.push_back(t);
        return true;
    };
    ports.note = [&](const std::string& title, const std::string& detail, const std::optional<std::string>&) {
        notes.push_back(title + " | " + detail);
    };
    bool ran = false;
    ports.run_command = [&](const commands::Run&) { ran = true; };
    ports.close = [](bool) {};
    ports.defer = [](std::function<void()> fn) { fn(); };
    QuickPanel panel(ports, Mode::Normal);
    panel.type("pin 8");
    std::size_t row = 0;
    ASSERT_TRUE(testing_support::wait_for([&] {
        for (row = 0; row < panel.items.size(); ++row)
            if (const auto* c = panel.items[row].as<Item::Command>(); c && c->command.kind == "Password")
                return true;
        return false;
    }));
    const std::string pin = panel.items[row].as<Item::Command>()->command.title;
    ASSERT_EQ(pin.size(), 8u);
    panel.selected = row;
    panel.enter(false);
    EXPECT_EQ(secret, std::vector<std::string>{pin});
    EXPECT_TRUE(plain.empty());
    EXPECT_FALSE(ran);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Password Copied | Kept out of clipboard history, and off the clipboard in 90 seconds.");
    EXPECT_EQ(notes[0].find(pin), std::string::npos);
}

}  // namespace
}  // namespace quick_panel

// What is slowing the computer down: the questions that ask it, the rows a
// load sample turns into (verdict, applications to quit, the system
// monitor), and the waiting row resolved through the application's fetch port.
#include <gtest/gtest.h>

#include "fixture.h"
#include "quick_panel/busy_rows.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"

namespace quick_panel {
namespace {

using testing::Fixture;

constexpr std::uint64_t kGiB = 1ull << 30;

busy::Use use(std::string name, double cpu, double gib, std::int32_t pid) {
    return {std::move(name), "/apps/" + std::to_string(pid) + ".desktop", cpu,
            static_cast<std::uint64_t>(gib * static_cast<double>(kGiB)), pid};
}

TEST(BusyRows, AskedByTheQuestionsInTheirSpokenForm) {
    const struct {
        const char* query;
        bool asked;
    } cases[] = {
        {"what's slowing my mac", true}, {"Why is my Mac slow?!", true},   {"why is my mac slow.", true},
        {"what\u2019s slowing my mac", true}, {"  CPU usage ", true},        {"task manager", true},
        {"why is my computer slow", true}, {"cpu usage please", false},    {"slow", false},
        {"processes?", true},             {"memory", false},
    };
    Fixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Items rows = busy_section(c.query);
        ASSERT_EQ(rows.size(), c.asked ? 1u : 0u);
        if (!c.asked)
            continue;
        const auto* waiting = rows[0].as<Item::Pending>();
        ASSERT_NE(waiting, nullptr);
        EXPECT_TRUE(std::holds_alternative<Fetch::Busy>(waiting->fetch.value));
        EXPECT_EQ(waiting->kind, "This Computer");

        // Through the producer, under its section in this system's words.
        const Output out = f.run(c.query);
        bool found = false;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* p = out.items[i].as<Item::Pending>(); p && std::holds_alternative<Fetch::Busy>(p->fetch.value)) {
                EXPECT_EQ(testing::section_of(out, i), "What's Slowing Your Computer");
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST(BusyRows, VerdictFollowsPressureFirstThenTheProcessor) {
    const struct {
        double cpu;
        std::uint8_t pressure;
        double used_share;
        const char* title;
        const char* advice;
    } cases[] = {
        {2, 2, 0.5, "Out of memory", "Quit an app or two you're not using"},
        {95, 1, 0.5, "Very busy", "Something's working hard: quit what you don't need"},
        {79.9, 1, 0.5, "Memory's tight", "Quitting an app you're not using frees some"},
        {40, 0, 0.5, "Busy", "It's working on something"},
        {39.9, 0, 0.95, "Not busy", "The memory's nearly all used, but the system makes room as it needs"},
        {5, 0, 0.5, "Not busy", "Nothing's slowing it down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        busy::Load load;
        load.cpu = c.cpu;
        load.pressure = c.pressure;
        load.total = 16 * kGiB;
        load.used = static_cast<std::uint64_t>(c.used_share * static_cast<double>(load.total));
        const Items rows = busy_rows(load, std::nullopt);
        ASSERT_EQ(rows.size(), 1u) << "no applications and no monitor: the verdict alone";
        const auto* verdict = rows[0].as<Item::Answer>();
        ASSERT_NE(verdict, nullptr);
        EXPECT_EQ(verdict->title, c.title);
        EXPECT_EQ(verdict->detail.substr(verdict->detail.rfind(" · ") + std::string_view(" · ").size()), c.advice);
    }

    // A total below 2 bytes is taken as 1: no division by zero.
    busy::Load empty;
    EXPECT_EQ(busy_rows(empty, std::nullopt)[0].as<Item::Answer>()->title, "Not busy");
}

TEST(BusyRows, MemoryTextsAndTheSummary) {
    EXPECT_EQ(memory_text(16 * kGiB), "16.0 GB");
    EXPECT_EQ(memory_text(kGiB + kGiB / 2), "1.5 GB");
    EXPECT_EQ(memory_text(512ull << 20), "512 MB");
    EXPECT_EQ(memory_text(0), "0 MB");

    busy::Load load;
    load.cpu = 12.4;
    load.total = 16 * kGiB;
    load.used = 16 * kGiB;
    const Items rows = busy_rows(load, std::nullopt);
    const auto* verdict = rows[0].as<Item::Answer>();
    EXPECT_EQ(verdict->copy, "Processor 12% · Memory 16.0 GB of 16 GB used");
}

TEST(BusyRows, BusyApplicationsFirstThenTheLargestEachOnceAndEachQuits) {
    busy::Load load;
    load.total = 16 * kGiB;
    load.apps = {use("Render", 90, 1, 11), use("Build", 40, 0.5, 12), use("Mail", 1, 0.2, 13),
                 use("Music", 0.9, 0.1, 14), use("Browser", 0.4, 3, 15), use("Chat", 0.1, 2, 16),
                 use("Notes", 0, 0.05, 17)};
    const Items rows = busy_rows(load, std::string("/usr/share/applications/org.gnome.SystemMonitor.desktop"));
    std::vector<std::string> titles, subtitles;
    std::vector<std::int32_t> pids;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& c = rows[i].as<Item::Command>()->command;
        titles.push_back(c.title);
        subtitles.push_back(c.subtitle);
        if (const auto* quit = c.run.as<commands::Run::QuitApp>()) {
            EXPECT_FALSE(quit->force) << "choosing the row asks the application to quit";
            pids.push_back(quit->pid);
            EXPECT_EQ(c.kind, "Quit App");
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Render", "Build", "Mail", "Browser", "Chat", "Open System Monitor"}));
    EXPECT_EQ(pids, (std::vector<std::int32_t>{11, 12, 13, 15, 16}));
    EXPECT_EQ(subtitles[0], "90% CPU · 1.0 GB memory");
    EXPECT_EQ(subtitles[3], "3.0 GB memory") << "below 1 % the processor share is left out";
    const auto& monitor = rows.back().as<Item::Command>()->command;
    ASSERT_NE(monitor.run.as<commands::Run::Open>(), nullptr);
    EXPECT_EQ(monitor.run.as<commands::Run::Open>()->target, "/usr/share/applications/org.gnome.SystemMonitor.desktop");
}

TEST(BusyRows, TheApplicationsFetchPortSamplesTheLiveSystem) {
    Ports ports;
    set_producer_ports(ports);
    ASSERT_TRUE(ports.fetch);
    const Items rows = ports.fetch(Fetch{Fetch::Busy{}});
    ASSERT_FALSE(rows.empty());
    const auto* verdict = rows[0].as<Item::Answer>();
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->copy.rfind("Processor ", 0), 0u);
    EXPECT_EQ(verdict->kind, "This Computer");
    EXPECT_EQ(verdict->copy.find("of 0 MB"), std::string::npos) << "the memory total was read";
}

}  // namespace
}  // namespace quick_panel

// The Phone and Contacts sections as the producer lists them, and the rows
// their fetched answers become.

#include <gtest/gtest.h>

#include <cstdlib>

#include "quick_panel/people_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_producer/fixture.h"

namespace quick_panel {
namespace {

using testing::rows_of;

std::vector<std::string> addresses(const Items& rows) {
    std::vector<std::string> v;
    for (const auto& row : rows)
        if (const auto* c = row.as<Item::Command>())
            if (const auto* open = c->command.run.as<commands::Run::OpenUrl>())
                v.push_back(open->address);
    return v;
}

Items section(const Output& out, std::string_view title) {
    Items v;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (testing::section_of(out, i) == title)
            v.push_back(out.items[i]);
    return v;
}

TEST(PhoneSection, NumbersTypedOrNamedAfterAVerb) {
    testing::Fixture f;
    struct Case {
        std::string_view query;
        std::vector<std::string> titles;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"+354 555 1234", {"Call +354 555 1234", "Message +354 555 1234"}, {"tel:+3545551234", "sms:+3545551234"}},
        {"05551234", {"Call 05551234", "Message 05551234"}, {"tel:05551234", "sms:05551234"}},
        {"5551234", {}, {}},
        {"192.168.1.20", {}, {}},
        {"2024-05-01", {}, {}},
        {"call 555-1234", {"Call 555-1234"}, {"tel:5551234"}},
        {"text 555-1234", {"Message 555-1234"}, {"sms:5551234"}},
        {"facetime audio 555-1234", {"FaceTime Audio 555-1234"}, {"facetime-audio:5551234"}},
        {"call 2024-05-01", {"Call 2024-05-01"}, {"tel:20240501"}},
        {"call anna", {}, {}},
    };
    for (const auto& c : cases) {
        const Output out = f.run(c.query);
        EXPECT_EQ(rows_of(out, "Phone"), c.titles) << c.query;
        EXPECT_EQ(addresses(section(out, "Phone")), c.links) << c.query;
    }
}

TEST(PhoneSection, BareCallWaitsForTheClipboard) {
    testing::Fixture f;
    for (std::string_view q : {"call", " Call  "}) {
        const Items rows = section(f.run(q), "Phone");
        ASSERT_EQ(rows.size(), 1u) << q;
        const auto* p = rows[0].as<Item::Pending>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->fetch, (Fetch{Fetch::Reach{0, {}, true}}));
        EXPECT_TRUE(section(f.run(q), "Contacts").empty());
    }
}

TEST(ContactsSection, NamesWaitForTheAddressBook) {
    testing::Fixture f;
    const Items rows = section(f.run("Text Ana Berg"), "Contacts");
    ASSERT_EQ(rows.size(), 1u);
    const auto* p = rows[0].as<Item::Pending>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fetch, (Fetch{Fetch::Reach{static_cast<std::uint8_t>(people::Way::Message), "Ana Berg", false}}));
    EXPECT_TRUE(section(f.run("call 555-1234"), "Contacts").empty());
    EXPECT_TRUE(section(f.run("anna"), "Contacts").empty());
}

TEST(ContactsSection, FoundContactsAndAccess) {
    const std::vector<people::Reach> found{{"Email Ana", "work · ana@example.org", "mailto:ana@example.org"}};
    const Items allowed = contact_rows(people::Way::Email, "Ana", 1, found);
    ASSERT_EQ(allowed.size(), 1u);
    const auto& c = allowed[0].as<Item::Command>()->command;
    EXPECT_EQ(c.title, "Email Ana");
    EXPECT_EQ(c.subtitle, "work · ana@example.org");
    EXPECT_EQ(c.kind, "Email");
    EXPECT_EQ(addresses(allowed), std::vector<std::string>{"mailto:ana@example.org"});

    // A fetch always answers with a row: an empty answer would leave the waiting row.
    struct Case {
        int access;
        std::optional<std::vector<people::Reach>> found;
        std::string_view title;
    };
    const Case cases[] = {
        {1, std::vector<people::Reach>{}, "Nobody Called “Bo” in Contacts"},
        {1, std::nullopt, "Nobody Called “Bo” in Contacts"},
        {-2, std::nullopt, "No Address Book Here"},
        {-1, std::nullopt, "Contacts Is Off Limits"},
    };
    for (const auto& c : cases) {
        const Items rows = contact_rows(people::Way::Call, "Bo", c.access, c.found);
        ASSERT_EQ(rows.size(), 1u) << c.title;
        EXPECT_EQ(rows[0].as<Item::Command>()->command.title, c.title);
    }
}

TEST(PhoneSection, ClipboardNumbers) {
    const Items rows = clipboard_number_rows(std::string(" +49 30 1234567\n"));
    EXPECT_EQ(addresses(rows), (std::vector<std::string>{"tel:+49301234567", "sms:+49301234567"}));
    for (const auto& text : {std::optional<std::string>("see you at 5"), std::optional<std::string>()}) {
        const Items none = clipboard_number_rows(text);
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].as<Item::Command>()->command.title, "No Phone Number on the Clipboard");
        EXPECT_EQ(none[0].as<Item::Command>()->command.run, commands::Run(commands::Run::Ask{"call "}));
    }
}

// CTest runs it in a process of its own, before any bus is connected.
TEST(ContactsSection, FetchedWithoutAnAddressBookServiceSaysSo) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Ports ports;
    set_producer_ports(ports);
    ASSERT_TRUE(ports.fetch);
    const Items rows = ports.fetch(Fetch{Fetch::Reach{0, "anna", false}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].as<Item::Command>()->command.title, "No Address Book Here");
}

TEST(PhoneSection, FetchedBareCallReadsTheClipboardPort) {
    Ports ports;
    std::optional<std::string> clipboard = "030 1234567";
    ports.clipboard_text = [&] { return clipboard; };
    set_producer_ports(ports);
    const Fetch bare_call{Fetch::Reach{0, {}, true}};
    EXPECT_EQ(addresses(ports.fetch(bare_call)), (std::vector<std::string>{"tel:0301234567", "sms:0301234567"}));
    clipboard = "lunch?";
    EXPECT_TRUE(addresses(ports.fetch(bare_call)).empty());
}

}  // namespace
}  // namespace quick_panel

#include "people/people.h"

#include <gtest/gtest.h>

namespace {

using people::Way;

TEST(People, Requests) {
    const struct {
        const char* query;
        std::optional<std::pair<Way, std::string>> out;
    } cases[] = {
        {"Call Mom", std::pair(Way::Call, std::string("Mom"))},
        {"  facetime audio dad ", std::pair(Way::FaceTimeAudio, std::string("dad"))},
        {"facetime dad", std::pair(Way::FaceTime, std::string("dad"))},
        {"video call Ann Lee", std::pair(Way::FaceTime, std::string("Ann Lee"))},
        {"text grandma", std::pair(Way::Message, std::string("grandma"))},
        {"Write to the landlord", std::pair(Way::Email, std::string("the landlord"))},
        {"e-mail  bob", std::pair(Way::Email, std::string("bob"))},
        {"call", std::nullopt},
        {"call    ", std::nullopt},
        {"caller id", std::nullopt},
        {"recall mom", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(people::asked(c.query), c.out);
    }
}

TEST(People, PhoneNumbersAndTheirFilter) {
    const struct {
        const char* text;
        bool number;
        bool after_filter;
    } cases[] = {
        {"(030) 123-4567", true, true},    {" +49 30 1234567 ", true, true},   {"123456", false, false},
        {"1234567", true, true},           {"1234567890123456", false, false}, {"123456789012345", true, true},
        {"++49 30 1234567", false, false}, {"49+30 1234567", true, true},      {"-49 30 1234567", false, false},
        {"030/1234567", false, false},     {"2024-05-01", true, false},        {"01.05.2024", true, false},
        {"2024.05.01", true, false},       {"01-05-2024", true, false},        {"2024-13-01", true, true},
        {"2023-02-29", true, true},        {"192.168.100.1", true, false},     {"192.168.100.300", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = people::phone_number(c.text);
        EXPECT_EQ(n.has_value(), c.number);
        EXPECT_EQ(people::number_filter(n).has_value(), c.after_filter);
    }
    EXPECT_EQ(people::phone_number(" +49 30 1234567 "), "+49 30 1234567") << "as typed, trimmed";
}

TEST(People, Links) {
    EXPECT_EQ(people::link(Way::Call, "+49 (30) 123-4567", false), "tel:+49301234567");
    EXPECT_EQ(people::link(Way::Message, "0171 555", false), "sms:0171555");
    EXPECT_EQ(people::link(Way::Message, " ann@example.org ", true), "imessage:ann@example.org");
    EXPECT_EQ(people::link(Way::Email, "ann@example.org", true), "mailto:ann@example.org");
    EXPECT_EQ(people::link(Way::FaceTimeAudio, "+1 555 0100", false), "facetime-audio:+15550100");
}

TEST(People, FindBacksOffWordByWordAndKeepsTheWaysDetails) {
    std::vector<std::string> searched;
    const people::Lookup book = [&](const std::string& search, int limit) -> std::optional<std::string> {
        searched.push_back(search);
        EXPECT_EQ(limit, 6);
        if (search != "grandma")
            return std::string();
        return std::string(
            "Grandma\tphone\tmobile\t+49 171 1\n"
            "Grandma\temail\thome\tgran@example.org\n"
            "Grandma\tphone\t\t+49 30 2\n"
            "short\tline\n"
            "Grandma\tphone\twork\t+49 30 3\tinner tab\n"
            "Grandma\tphone\tother\t+49 30 4\n"
            "Grandma\tphone\tfifth\t+49 30 5");
    };
    auto calls = people::find(Way::Call, "grandma at the cottage now", book);
    EXPECT_EQ(searched,
              (std::vector<std::string>{"grandma at the cottage", "grandma at the", "grandma at", "grandma"}));
    ASSERT_TRUE(calls);
    ASSERT_EQ(calls->size(), 4u) << "at most four";
    EXPECT_EQ((*calls)[0], (people::Reach{"Call Grandma", "mobile · +49 171 1", "tel:+491711"}));
    EXPECT_EQ((*calls)[1].subtitle, "+49 30 2") << "no label: the value alone";
    EXPECT_EQ((*calls)[2].subtitle, "work · +49 30 3\tinner tab");

    auto mails = people::find(Way::Email, "grandma", book);
    ASSERT_TRUE(mails);
    ASSERT_EQ(mails->size(), 1u);
    EXPECT_EQ((*mails)[0].link, "mailto:gran@example.org");
    auto texts = people::find(Way::Message, "grandma", book);
    ASSERT_TRUE(texts);
    EXPECT_EQ((*texts)[1].link, "imessage:gran@example.org");

    const people::Lookup none = [](const std::string&, int) { return std::nullopt; };
    EXPECT_EQ(people::find(Way::Call, "mom", none), std::nullopt) << "no contacts access";
    EXPECT_EQ(people::find(Way::Call, "   ", book), std::vector<people::Reach>{});
}

TEST(People, NumberRows) {
    auto rows = people::number_rows({Way::Call, Way::Message}, "(030) 123-4567");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Call (030) 123-4567");
    EXPECT_EQ(rows[1].kind, "Message");
    EXPECT_EQ(rows[0].subtitle, "Through your phone");
    ASSERT_NE(rows[1].run.as<commands::Run::OpenUrl>(), nullptr);
    EXPECT_EQ(rows[1].run.as<commands::Run::OpenUrl>()->address, "sms:0301234567");
    EXPECT_EQ(std::get<commands::Icon::Symbol>(rows[0].icon.value).tint, 0x34C759u);
}

}  // namespace

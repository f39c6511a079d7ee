// Contact requests, typed phone numbers, links and the address-book search
// that tries fewer words of the name until somebody is found.

#include <gtest/gtest.h>

#include <map>

#include "people/people.h"

namespace people {
namespace {

TEST(Asked, PhrasesWaysAndNames) {
    struct Case {
        std::string_view query;
        std::optional<std::pair<Way, std::string>> want;
    };
    const Case cases[] = {
        {"Call Mom", std::pair{Way::Call, std::string("Mom")}},
        {"  facetime audio dad ", std::pair{Way::FaceTimeAudio, std::string("dad")}},
        {"facetime Dad", std::pair{Way::FaceTime, std::string("Dad")}},
        {"video call  Ana Berg", std::pair{Way::FaceTime, std::string("Ana Berg")}},
        {"text grandma", std::pair{Way::Message, std::string("grandma")}},
        {"E-Mail the landlord", std::pair{Way::Email, std::string("the landlord")}},
        {"write to Ümit", std::pair{Way::Email, std::string("Ümit")}},
        {"ring 555-1234", std::pair{Way::Call, std::string("555-1234")}},
        {"call", std::nullopt},
        {"call    ", std::nullopt},
        {"caller id", std::nullopt},
        {"recall mom", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asked(c.query), c.want) << c.query;
}

TEST(PhoneNumber, DigitCountsSignsAndCharacters) {
    struct Case {
        std::string_view text;
        bool number;
    };
    const Case cases[] = {
        {"(030) 123-4567", true},  {" +49 30 1234567 ", true}, {"555-1234", true},
        {"123456", false},         {"1234567890123456", false}, {"++49 30 1234567", false},
        {"+49 30 +1234567", false}, {"-555 1234", false},      {"555 1234 ext", false},
        {"", false},               {"1234567", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phone_number(c.text).has_value(), c.number) << c.text;
    EXPECT_EQ(phone_number(" +49 30 1234567 "), "+49 30 1234567");
}

TEST(PhoneNumber, AddressesAndDatesAreFilteredOut) {
    struct Case {
        std::string_view text;
        bool kept;
    };
    const Case cases[] = {
        {"192.168.1.20", false}, {"2024-05-01", false}, {"01-05-2024", false}, {"2024.05.01", false},
        {"01.05.2024", false},   {"2024-13-01", true},  {"030 1234567", true}, {"999.168.1.2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(not_address_or_date(phone_number(c.text)).has_value(), c.kept) << c.text;
    EXPECT_EQ(not_address_or_date(std::nullopt), std::nullopt);
}

TEST(Link, SchemesAndValues) {
    struct Case {
        Way way;
        std::string_view value;
        bool is_email;
        std::string_view link;
    };
    const Case cases[] = {
        {Way::Call, "+49 (30) 123-4567", false, "tel:+49301234567"},
        {Way::FaceTime, "030 1234567", false, "facetime:0301234567"},
        {Way::FaceTimeAudio, " ana@example.org ", true, "facetime-audio:ana@example.org"},
        {Way::Message, "555.1234", false, "sms:5551234"},
        {Way::Message, "ana@example.org", true, "imessage:ana@example.org"},
        {Way::Email, " ana@example.org", true, "mailto:ana@example.org"},
        // Only digits and "+" reach a phone link, whatever else was stored.
        {Way::Call, "555;rm -rf 1234&x", false, "tel:5551234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link(c.way, c.value, c.is_email), c.link) << c.value;
}

// An address book that answers some search texts and records what was asked.
struct Book {
    std::map<std::string, std::string> answers;
    std::vector<std::string> asked;
    bool reachable = true;
    Lookup lookup() {
        return [this](const std::string& search, int limit) -> std::optional<std::string> {
            asked.push_back(search);
            EXPECT_EQ(limit, 6);
            if (!reachable)
                return std::nullopt;
            auto it = answers.find(search);
            return it == answers.end() ? std::string() : it->second;
        };
    }
};

const std::string kGrandma =
    "Grandma\tphone\tmobile\t+49 170 1234567\n"
    "Grandma\temail\t\tgran@example.org\n"
    "Grandma\tphone\thome\t030 111\r\n"
    "broken line\n";

TEST(Find, FewerWordsUntilSomebodyIsFound) {
    Book book;
    book.answers["grandma"] = kGrandma;
    auto found = find(Way::Call, "grandma at the cottage now", book.lookup());
    ASSERT_TRUE(found);
    EXPECT_EQ(book.asked, (std::vector<std::string>{"grandma at the cottage", "grandma at the", "grandma at", "grandma"}));
    EXPECT_EQ(*found, (std::vector<Reach>{{"Call Grandma", "mobile · +49 170 1234567", "tel:+491701234567"},
                                          {"Call Grandma", "home · 030 111", "tel:030111"}}));
}

TEST(Find, WaysKeepTheDetailsThatFit) {
    Book book;
    book.answers["grandma"] = kGrandma;
    auto email = find(Way::Email, "grandma", book.lookup());
    ASSERT_TRUE(email);
    EXPECT_EQ(*email, (std::vector<Reach>{{"Email Grandma", "gran@example.org", "mailto:gran@example.org"}}));
    auto text = find(Way::Message, "grandma", book.lookup());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 3u);
    EXPECT_EQ((*text)[1].link, "imessage:gran@example.org");
    EXPECT_EQ((*text)[2].link, "sms:030111");
}

TEST(Find, AtMostFourAndNoneWithoutTheAddressBook) {
    Book book;
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += "Ana\tphone\t\t555 000" + std::to_string(i) + "\n";
    book.answers["ana"] = five;
    auto found = find(Way::Call, "ana", book.lookup());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 4u);
    EXPECT_EQ(found->back().subtitle, "555 0003");

    Book closed;
    closed.reachable = false;
    EXPECT_EQ(find(Way::Call, "ana", closed.lookup()), std::nullopt);
    Book empty;
    auto nobody = find(Way::Call, "  ", empty.lookup());
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->empty());
    EXPECT_TRUE(empty.asked.empty());
}

TEST(Find, ValuesKeepTheirTabs) {
    Book book;
    book.answers["x"] = "X\temail\twork\ta\tb@example.org\n";
    auto found = find(Way::Email, "x", book.lookup());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].subtitle, "work · a\tb@example.org");
}

}  // namespace
}  // namespace people

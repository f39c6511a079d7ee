// Typing a definition or translation request into a panel wired with the
// application's own producer ports: the waiting row is replaced by the card
// the installed dictionary server (WordNet) or translator (apertium) gives.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "search/fixture.h"
#include "support/dict_server.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

const Card* find_card(const QuickPanel& panel, std::string_view kind) {
    for (const auto& item : panel.items)
        if (const auto* c = item.as<Item::Card>(); c && c->card.kind == kind)
            return &c->card;
    return nullptr;
}

struct Launcher {
    search::testing::Home home;
    Ports ports;
    Launcher() {
        home.start();
        set_producer_ports(ports);
        ports.search = [this] { return home.search; };
        ports.close = [](bool) {};
        ports.defer = [](std::function<void()> fn) { fn(); };
    }
};

TEST(WordFetch, DefineShowsTheInstalledWordNetEntry) {
    if (!testing_support::DictServer::available())
        GTEST_SKIP() << "dictd with WordNet is not installed";
    testing_support::DictServer server;
    ASSERT_TRUE(server.start());
    Launcher launcher;
    QuickPanel panel(launcher.ports, Mode::Normal);
    panel.type("define serendipity");
    ASSERT_TRUE(testing_support::wait_for([&] { return find_card(panel, "Dictionary") != nullptr; }));
    const Card* card = find_card(panel, "Dictionary");
    EXPECT_EQ(card->title, "serendipity");
    EXPECT_EQ(card->under, "noun 1 good luck in making unexpected and fortunate discoveries");
    // The card took the waiting row's place under the "Dictionary" header.
    const auto header = std::find_if(panel.sections.begin(), panel.sections.end(),
                                     [](const Section& s) { return s.title.view() == "Dictionary"; });
    ASSERT_NE(header, panel.sections.end());
    EXPECT_TRUE(panel.items[header->start].is<Item::Card>());
    EXPECT_TRUE(std::none_of(panel.items.begin(), panel.items.end(),
                             [](const Item& i) { return i.is<Item::Pending>(); }));

    // A word the dictionary lacks gives the look-up command instead.
    panel.type("define qwzxv");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* c = i.as<Item::Command>();
            return c && c->command.title == "Look Up \u201cqwzxv\u201d in Wiktionary";
        });
    }));
}

TEST(WordFetch, TranslateThroughTheInstalledTranslator) {
    const QString apertium = QStandardPaths::findExecutable("apertium");
    if (apertium.isEmpty() || !std::filesystem::exists("/usr/share/apertium/modes/spa-eng.mode"))
        GTEST_SKIP() << "apertium with the Spanish-English pair is not installed";
    Launcher launcher;
    QuickPanel panel(launcher.ports, Mode::Normal);
    panel.type("translate el gato negro from spanish to english");
    // The card waits for its translation first, then the launcher finishes it.
    ASSERT_TRUE(testing_support::wait_for([&] {
        const Card* c = find_card(panel, "Translation");
        return c && !c->pending;
    }));
    const Card* card = find_card(panel, "Translation");
    EXPECT_EQ(card->heading, "Spanish \u2192 English");
    EXPECT_EQ(card->title, "The black cat");
    EXPECT_TRUE(card->link->ends_with("sl=es&tl=en&text=el%20gato%20negro&op=translate"));

    // A pair the translator lacks opens the web page instead.
    panel.type("translate hola to japanese");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* c = i.as<Item::Command>();
            return c && c->command.title == "Translate \u201chola\u201d in Google Translate";
        });
    }));
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

TEST(WordFetch, CountingReadsTheApplicationsClipboardPort) {
    search::testing::Home home;
    home.start();
    Ports ports;
    int reads = 0;
    // Installed before the producer's ports, as the application does.
    ports.clipboard_text = [&]() -> std::optional<std::string> {
        ++reads;
        return "three little words";
    };
    set_producer_ports(ports);
    ports.search = [&] { return home.search; };
    QuickPanel panel(ports, Mode::Normal);
    panel.type("word count");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* a = i.as<Item::Answer>();
            return a && a->title == "3 words";
        });
    }));
    EXPECT_GE(reads, 1);
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

TEST(WordFetch, SpellingSuggestionsFromTheInstalledChecker) {
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "the American English spelling dictionary is not installed";
    Launcher launcher;
    QuickPanel panel(launcher.ports, Mode::Normal);
    panel.type("how do you spell necesary?");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* a = i.as<Item::Answer>();
            return a && a->title == "necessary" && a->detail == "Not \u201cnecesary\u201d";
        });
    }));
    panel.type("spell necessary");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* a = i.as<Item::Answer>();
            return a && a->title == "necessary" && a->detail == "Spelled right";
        });
    }));
}

}  // namespace
}  // namespace quick_panel

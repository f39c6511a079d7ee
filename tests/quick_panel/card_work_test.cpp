// Answer cards that wait for slow work (a translation, a forecast): the
// panel completes the first waiting card of the rows through one port and
// leaves the others waiting.
#include <gtest/gtest.h>

#include <mutex>

#include "fakes.h"
#include "quick_panel/quick_panel.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fake;
using testing_support::wait_for;

Item waiting_card(std::string title, Pending work) {
    Card card;
    card.title = std::move(title);
    card.kind = "Test";
    card.pending = std::move(work);
    return Item::Card{std::move(card)};
}

const Pending kTranslate{Pending::Translate{"hola", {"es", "Spanish"}, {"en", "English"}}};
const Pending kWeather{Pending::Weather{"Lisbon", 38.72f, -9.14f}};

TEST(CardWork, OnlyTheFirstWaitingCardIsCompletedEitherKind) {
    const struct {
        const char* name;
        Pending first, second;
        const char* done;
    } cases[] = {
        {"translation first", kTranslate, kWeather, "hello"},
        {"forecast first", kWeather, kTranslate, "21° Clear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        Output out;
        out.items.push_back(testing::answer("above"));
        out.items.push_back(waiting_card("Translating…", c.first));
        out.items.push_back(waiting_card("Looking at the sky…", c.second));
        fake.fallback = out;
        auto asked = std::make_shared<std::vector<Pending>>();
        auto mutex = std::make_shared<std::mutex>();
        Ports ports = fake.ports();
        ports.card_pause = std::chrono::milliseconds(0);
        ports.finish_card = [asked, mutex](const Pending& work) -> std::optional<Card> {
            {
                std::lock_guard lock(*mutex);
                asked->push_back(work);
            }
            Card card;
            card.title = std::holds_alternative<Pending::Translate>(work.value) ? "hello" : "21° Clear";
            return card;
        };
        QuickPanel panel(ports, Mode::Normal);
        panel.type("x");
        ASSERT_TRUE(wait_for([&] {
            return panel.items.size() == 3 && panel.items[1].as<Item::Card>() &&
                   !panel.items[1].as<Item::Card>()->card.pending;
        }));
        EXPECT_EQ(panel.items[1].as<Item::Card>()->card.title, c.done);
        EXPECT_TRUE(panel.items[2].as<Item::Card>()->card.pending) << "the second card stays waiting";
        std::lock_guard lock(*mutex);
        EXPECT_EQ(*asked, std::vector<Pending>{c.first});
    }
}

}  // namespace
}  // namespace quick_panel

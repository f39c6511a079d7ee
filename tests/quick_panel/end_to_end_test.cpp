// The launcher's controller with the real result producer over a real index
// of a small home folder: typing finds files, choosing opens them or hands a
// folder to the file manager, and a query the search language rejects keeps
// the answers found beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes.h"
#include "quick_panel/producer.h"
#include "quick_panel/quick_panel.h"
#include "recent/recent.h"
#include "search/fixture.h"
#include "settings/global.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fake;
using testing_support::wait_for;

struct Launcher {
    search::testing::Home home;
    Fake fake;
    std::unique_ptr<QuickPanel> panel;
    int index_lock = -1;  // held: another process seems to build the index

    // With `index_held`, the engine starts while another owner holds its index
    // folder, so it has no index until hand_over() lets it build its own.
    explicit Launcher(bool index_held = false) {
        home.write("projects/quartz_plan.txt", "plan");
        home.write("projects/notes.md", "n");
        home.write("archive/old_quartz.txt", "o");
        home.write("archive/reports/march.csv", "1,2");
        if (index_held) {
            EXPECT_EQ(::mkdir(home.index.c_str(), 0700), 0);
            index_lock = ::open((home.index + "/daemon.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            EXPECT_EQ(::flock(index_lock, LOCK_EX | LOCK_NB), 0);
            search::StartOptions o;
            o.index_dir = home.index;
            o.home = home.home;
            o.root = home.home;
            o.frecency_file = home.tmp / "frecency";
            o.git = std::string();
            auto started = search::Search::start(o);
            EXPECT_TRUE(started.ok());
            if (started.ok())
                home.search = *started;
        } else {
            home.start();
        }
        fake.search = home.search;
        Sources sources;
        sources.installed = [] { return std::make_shared<const std::vector<apps::App>>(); };
        sources.zone = "offset:0";
        sources.locale = "en_US";
        sources.currency = std::optional<std::string>("USD");
        auto ports = fake.ports();
        ports.produce = [sources](std::string query, Mode mode, const search::Search* search, Extra extra,
                                  const ui::StopFlag& stop) {
            return produce(query, mode, search, std::move(extra), stop, sources);
        };
        panel = std::make_unique<QuickPanel>(ports, Mode::Normal, fake.origin());
    }
    ~Launcher() {
        if (index_lock >= 0)
            ::close(index_lock);
    }
    void hand_over() {
        ::close(index_lock);
        index_lock = -1;
    }

    // Types `text` letter by letter, as fast as the events come.
    void type(const std::string& text) {
        for (std::size_t i = 1; i <= text.size(); ++i)
            panel->type(text.substr(0, i));
    }
    std::optional<std::size_t> row_of(const std::string& path) const {
        for (std::size_t i = 0; i < panel->items.size(); ++i)
            if (auto* f = panel->items[i].as<Item::File>(); f && f->entry.path == path)
                return i;
        return std::nullopt;
    }
    bool has_files() const {
        for (const auto& item : panel->items)
            if (item.is<Item::File>())
                return true;
        return false;
    }
};

TEST(LauncherEndToEnd, TypingAFileNameListsItAndEnterOpensIt) {
    Launcher l;
    const std::string plan = l.home.home + "/projects/quartz_plan.txt";
    l.type("quartz_pl");
    ASSERT_TRUE(wait_for([&] { return l.row_of(plan).has_value() && l.panel->last_query == "quartz_pl"; }));
    EXPECT_FALSE(l.row_of(l.home.home + "/projects/notes.md"));
    EXPECT_FALSE(l.panel->notice);

    while (l.panel->selected != *l.row_of(plan))
        l.panel->step(1);
    l.panel->enter(false);
    EXPECT_EQ(l.fake.opened, std::vector<std::string>{plan});
    EXPECT_EQ(l.fake.events.front(), "close");
    EXPECT_EQ(l.fake.used, std::vector<std::string>{plan});
    EXPECT_EQ(recent::list().front(), recent::Chosen::path(plan));
}

// Typed before the first index exists, a query shows how far indexing has
// got; once the index can answer, its files come in without typing again.
TEST(LauncherEndToEnd, AQueryTypedWhileIndexingGetsItsFilesOnceTheIndexIsReady) {
    Launcher l(true);
    ASSERT_TRUE(l.home.search);
    ASSERT_FALSE(l.home.search->engine->status().index_ready);
    const std::string plan = l.home.home + "/projects/quartz_plan.txt";
    l.type("quartz_pl");
    ASSERT_TRUE(wait_for([&] { return l.panel->notice.has_value(); }));
    EXPECT_TRUE(l.panel->notice->starts_with("indexing: ")) << *l.panel->notice;
    EXPECT_FALSE(l.has_files());

    l.hand_over();
    ASSERT_TRUE(wait_for([&] { return l.row_of(plan).has_value(); })) << l.panel->notice.value_or("");
    EXPECT_FALSE(l.panel->notice);
    EXPECT_EQ(l.panel->query, "quartz_pl");
    EXPECT_EQ(l.panel->selected, *l.row_of(plan));
}

// The index becoming ready brings the same query's rows again: a row the user
// moved to stays chosen, and a question asked on a row stays asked, so the
// next Enter answers it.
TEST(LauncherEndToEnd, RowsThatComeWhenTheIndexIsReadyKeepTheRowChosen) {
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "a question asked" : "a row moved to");
        Launcher l(true);
        ASSERT_TRUE(l.home.search);
        l.type("empty trash");
        auto title = [&](std::size_t row) {
            const auto* c = row < l.panel->items.size() ? l.panel->items[row].as<Item::Command>() : nullptr;
            return c ? c->command.title : std::string();
        };
        ASSERT_TRUE(wait_for([&] { return l.panel->notice.has_value() && title(l.panel->selected) == "Empty Trash"; }));
        ASSERT_GT(l.panel->items.size(), 1u);
        if (ask) {
            l.panel->enter(false);
            ASSERT_EQ(l.panel->confirming, l.panel->selected);
        } else {
            l.panel->step(1);
        }
        const std::string chosen = title(l.panel->selected);
        ASSERT_FALSE(chosen.empty());

        l.hand_over();
        ASSERT_TRUE(wait_for([&] { return !l.panel->notice; }));
        EXPECT_EQ(title(l.panel->selected), chosen);
        if (ask) {
            EXPECT_EQ(l.panel->confirming, l.panel->selected);
        }
    }
}

TEST(LauncherEndToEnd, AChosenFolderGoesToTheTabTheLauncherWasOpenedOver) {
    Launcher l;
    const std::string reports = l.home.home + "/archive/reports";
    l.type("reports");
    ASSERT_TRUE(wait_for([&] { return l.row_of(reports).has_value() && l.panel->last_query == "reports"; }));
    l.panel->choose(*l.row_of(reports), false);
    ASSERT_EQ(l.fake.navigated.size(), 1u);
    EXPECT_EQ(l.fake.navigated[0].first, reports);
    EXPECT_FALSE(l.fake.navigated[0].second);
    EXPECT_TRUE(l.fake.opened.empty());

    // Ctrl+Enter on a file reveals it in its folder.
    const std::string march = reports + "/march.csv";
    l.panel->type("march");
    ASSERT_TRUE(wait_for([&] { return l.row_of(march).has_value(); }));
    l.panel->choose(*l.row_of(march), true);
    ASSERT_EQ(l.fake.navigated.size(), 2u);
    EXPECT_EQ(l.fake.navigated[1].first, reports);
    EXPECT_EQ(l.fake.navigated[1].second, march);
}

TEST(LauncherEndToEnd, ARejectedQueryKeepsItsAnswersAndDropsTheOldRows) {
    settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    s.quicklinks = {{"Docs", "docs", "https://docs.example/?q={query}"}};
    settings::install(s);
    Launcher l;
    l.type("quartz");
    ASSERT_TRUE(wait_for([&] { return l.has_files() && l.panel->last_query == "quartz"; }));

    l.panel->type("docs kind:x");
    ASSERT_TRUE(wait_for([&] { return l.panel->notice.has_value(); }));
    EXPECT_EQ(l.panel->notice, "unknown kind x");
    EXPECT_FALSE(l.has_files());  // the previous query's files are gone, not shown under the error
    ASSERT_FALSE(l.panel->items.empty());
    auto* link = l.panel->items[l.panel->selected].as<Item::Command>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->command.title, "Docs: kind:x");
    l.panel->enter(false);
    EXPECT_EQ(l.fake.ran, std::vector<std::string>{"run"});  // the quicklink's address, handed to the runner

    // The next good query clears the notice.
    l.panel->type("quartz_plan");
    ASSERT_TRUE(wait_for([&] { return l.has_files(); }));
    EXPECT_FALSE(l.panel->notice);
}

// Snippets are found by their name, as the Settings page says; choosing one
// pastes it into the app in front, or copies it where pasting isn't wanted or
// allowed; "Manage Snippets" opens their Settings page.
TEST(LauncherEndToEnd, SnippetsAreFoundByNameAndManagedFromTheirCommand) {
    settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    s.snippets = {{"Office Address", ";addr", "1 Quay Street{cursor}"}, {"Signature", ";sig", "Best, Ann"}};
    settings::install(s);
    Launcher l;
    auto row_titled = [&](const std::string& title) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < l.panel->items.size(); ++i)
            if (auto* c = l.panel->items[i].as<Item::Command>(); c && c->command.title == title)
                return i;
        return std::nullopt;
    };
    const struct {
        const char* typed;
        bool trusted, alternate;
        std::string pasted, copied;
    } cases[] = {
        {"office addr", true, false, "1 Quay Street", ""},
        {"Office", false, false, "", "1 Quay Street"},
        {"office address", true, true, "", "1 Quay Street"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        l.fake.pasted.clear();
        l.fake.copied.clear();
        l.fake.trusted = c.trusted;
        l.panel->type(c.typed);
        ASSERT_TRUE(wait_for([&] { return row_titled("Office Address") && l.panel->last_query == c.typed; }));
        EXPECT_FALSE(row_titled("Signature"));
        l.panel->choose(*row_titled("Office Address"), c.alternate);
        if (!c.pasted.empty()) {
            ASSERT_EQ(l.fake.pasted.size(), 1u);
            ASSERT_TRUE(l.fake.pasted[0]);
            EXPECT_EQ(l.fake.pasted[0]->text, c.pasted);
        } else {
            EXPECT_TRUE(l.fake.pasted.empty());
            EXPECT_EQ(l.fake.copied, std::vector<std::string>{c.copied});
        }
    }

    l.panel->type("manage snip");
    ASSERT_TRUE(wait_for([&] { return row_titled("Manage Snippets") && l.panel->last_query == "manage snip"; }));
    l.panel->choose(*row_titled("Manage Snippets"), false);
    EXPECT_EQ(l.fake.ran, std::vector<std::string>{"settings:snippets"});
}

}  // namespace
}  // namespace quick_panel

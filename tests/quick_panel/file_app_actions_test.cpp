// The ⌘K list of file, application and quit-command rows: Quick Look, the
// desktop picture, email, Move to Trash (asked first, undone with Ctrl+Z)
// and Quit / Force Quit (Force Quit asked first), each going through the
// panel's ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "quick_panel/quick_panel.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fake;
using testing_support::wait_for;

listing::Entry entry(std::string path, bool dir = false) {
    listing::Entry e;
    e.path = std::move(path);
    e.name = e.path.substr(e.path.rfind('/') + 1);
    e.is_dir = dir;
    return e;
}

Item quit_command(std::int32_t pid) {
    commands::Command c;
    c.title = "Quillet";
    c.run = commands::Run::QuitApp{pid, false};
    return Item::Command{std::move(c)};
}

Item url_command() {
    commands::Command c;
    c.title = "Open Page";
    c.run = commands::Run::OpenUrl{"https://example.org"};
    return Item::Command{std::move(c)};
}

bool offers(const std::vector<Action>& list, Act act) {
    return std::any_of(list.begin(), list.end(), [&](const Action& a) { return a.act == act; });
}

struct AppRig {
    Fake fake;
    std::map<std::string, std::int32_t> running;  // desktop entry -> pid
    std::vector<std::pair<std::int32_t, bool>> quits;
    std::vector<std::string> looked, trashed, pictures, mailed;
    std::optional<std::string> trash_error, picture_error;
    bool mail_works = true;
    int undos = 0;

    Ports ports() {
        Ports p = fake.ports();
        p.running_pid = [this](const std::string& path) -> std::optional<std::int32_t> {
            auto it = running.find(path);
            return it == running.end() ? std::nullopt : std::optional<std::int32_t>(it->second);
        };
        p.run_command = [this](const commands::Run& run) {
            if (auto* q = run.as<commands::Run::QuitApp>())
                quits.emplace_back(q->pid, q->force);
        };
        p.quick_look = [this](const std::string& path) { looked.push_back(path); };
        p.trash = [this](const std::string& path) -> std::optional<std::string> {
            if (trash_error)
                return trash_error;
            trashed.push_back(path);
            return std::nullopt;
        };
        p.undo_trash = [this]() -> std::optional<std::string> {
            ++undos;
            return std::nullopt;
        };
        p.trash_word = [] { return std::string("Rubbish"); };
        p.is_image = [](const std::string& path) { return path.ends_with(".png"); };
        p.set_wallpaper = [this](const std::string& path) -> std::optional<std::string> {
            pictures.push_back(path);
            return picture_error;
        };
        p.email = [this](const std::string& path) {
            mailed.push_back(path);
            return mail_works;
        };
        return p;
    }

    std::unique_ptr<QuickPanel> open(Item row) {
        Output out;
        out.items.push_back(std::move(row));
        fake.fallback = out;
        auto panel = std::make_unique<QuickPanel>(ports(), Mode::Normal);
        panel->type("x");
        EXPECT_TRUE(wait_for([&] { return !panel->items.empty(); }));
        panel->selected = 0;
        return panel;
    }
};

TEST(QuitActions, OfferedForRunningApplicationsAndQuitCommandsOnly) {
    const struct {
        const char* name;
        Item row;
        bool offered;
    } cases[] = {
        {"running application", Item::App{entry("/apps/quillet.desktop")}, true},
        {"application not running", Item::App{entry("/apps/other.desktop")}, false},
        {"quit command of a busy row", quit_command(4242), true},
        {"other command", url_command(), false},
        {"file", Item::File{entry("/home/u/a.txt")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        rig.running["/apps/quillet.desktop"] = 77;
        auto panel = rig.open(c.row);
        const auto list = panel->actions();
        EXPECT_EQ(offers(list, Act::Quit), c.offered);
        EXPECT_EQ(offers(list, Act::ForceQuit), c.offered);
        if (c.offered) {
            auto quit = std::find_if(list.begin(), list.end(), [](const Action& a) { return a.act == Act::Quit; });
            EXPECT_EQ(quit->label, "Quit");
            EXPECT_EQ(std::next(quit)->label, "Force Quit");
            EXPECT_TRUE(quit->key.empty());
        }
    }
}

// Pictures can become the desktop picture and files go by mail; folders
// take neither. Each closes the panel and says how it went.
TEST(FileActions, DesktopPictureAndEmail) {
    const struct {
        const char* path;
        bool dir, picture, email;
    } cases[] = {
        {"/home/u/sea.png", false, true, true},
        {"/home/u/notes.txt", false, false, true},
        {"/home/u/Photos", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AppRig rig;
        const auto list = rig.open(Item::File{entry(c.path, c.dir)})->actions();
        EXPECT_EQ(offers(list, Act::SetDesktopPicture), c.picture);
        EXPECT_EQ(offers(list, Act::Email), c.email);
    }

    AppRig rig;
    rig.open(Item::File{entry("/home/u/sea.png")})->perform(Act::SetDesktopPicture);
    EXPECT_EQ(rig.pictures, std::vector<std::string>{"/home/u/sea.png"});
    EXPECT_EQ(rig.fake.notes, std::vector<std::string>{"Desktop Picture Set"});
    EXPECT_EQ(rig.fake.hand_backs, 1);

    AppRig refused;
    refused.picture_error = "It couldn't be set.";
    refused.mail_works = false;
    refused.open(Item::File{entry("/home/u/sea.png")})->perform(Act::SetDesktopPicture);
    refused.open(Item::File{entry("/home/u/sea.png")})->perform(Act::Email);
    // The mail program answers off the main thread; its refusal arrives as a note.
    ASSERT_TRUE(wait_for([&] { return refused.fake.notes.size() == 2; }));
    EXPECT_EQ(refused.mailed, std::vector<std::string>{"/home/u/sea.png"});
    EXPECT_EQ(refused.fake.notes,
              (std::vector<std::string>{"Couldn't Set the Desktop Picture", "Can't Send It by email"}));
}

TEST(QuitActions, QuitClosesPolitelyAndForceQuitAsksFirst) {
    AppRig rig;
    rig.running["/apps/quillet.desktop"] = 77;
    auto panel = rig.open(Item::App{entry("/apps/quillet.desktop")});
    panel->perform(Act::Quit);
    EXPECT_EQ(rig.quits, (std::vector<std::pair<std::int32_t, bool>>{{77, false}}));
    EXPECT_EQ(rig.fake.hand_backs, 1);

    AppRig busy;
    auto row = busy.open(quit_command(4242));
    row->perform(Act::ForceQuit);
    EXPECT_TRUE(busy.quits.empty()) << "nothing is killed before the question is answered";
    EXPECT_EQ(row->confirming, std::optional<std::size_t>(0));
    ASSERT_TRUE(row->question.has_value());
    EXPECT_EQ(*row->question, "Force quit \u201cQuillet\u201d? Its unsaved work is lost. Enter quits it.");
    EXPECT_EQ(busy.fake.closes, 0);

    row->escape();  // cancels the question
    row->enter(false);
    EXPECT_EQ(busy.quits, (std::vector<std::pair<std::int32_t, bool>>{{4242, false}}))
        << "after cancelling, Enter is the row's plain choice: a polite quit";

    AppRig again;
    auto second = again.open(quit_command(4242));
    second->perform(Act::ForceQuit);
    second->enter(false);
    EXPECT_EQ(again.quits, (std::vector<std::pair<std::int32_t, bool>>{{4242, true}}));
    EXPECT_EQ(again.fake.hand_backs, 1);
}

TEST(QuitActions, QuitOfAnApplicationThatEndedMeanwhileOnlyCloses) {
    AppRig rig;
    rig.running["/apps/quillet.desktop"] = 77;
    auto panel = rig.open(Item::App{entry("/apps/quillet.desktop")});
    rig.running.clear();
    panel->perform(Act::ForceQuit);
    EXPECT_TRUE(rig.quits.empty());
    EXPECT_FALSE(panel->confirming.has_value()) << "no question about a process that is gone";
    EXPECT_EQ(rig.fake.hand_backs, 1);
}

TEST(FileActions, QuickLookForFilesNotFolders) {
    const struct {
        const char* name;
        listing::Entry e;
        bool offered;
    } cases[] = {
        {"file", entry("/home/u/report.pdf"), true},
        {"folder", entry("/home/u/Documents", true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        auto panel = rig.open(Item::File{c.e});
        const auto list = panel->actions();
        EXPECT_EQ(offers(list, Act::QuickLook), c.offered);
        EXPECT_TRUE(offers(list, Act::MoveToTrash)) << "folders go to the Trash too";
        EXPECT_EQ(list.back().label, "Move to Rubbish") << "the last entry, with the Trash word";
        EXPECT_EQ(list.back().act, Act::MoveToTrash);
    }

    AppRig rig;
    auto panel = rig.open(Item::File{entry("/home/u/report.pdf")});
    panel->perform(Act::QuickLook);
    EXPECT_EQ(rig.looked, std::vector<std::string>{"/home/u/report.pdf"});
    EXPECT_EQ(rig.fake.closes, 1);
    EXPECT_EQ(rig.fake.hand_backs, 0) << "the preview is ours: the focus is not handed back";
}

TEST(FileActions, MoveToTrashAsksFirstAndCtrlZPutsItBack) {
    AppRig rig;
    auto panel = rig.open(Item::File{entry("/home/u/draft.txt")});
    panel->actions_at = 0;
    panel->perform(Act::MoveToTrash);
    EXPECT_TRUE(rig.trashed.empty());
    EXPECT_FALSE(panel->actions_at.has_value());
    ASSERT_TRUE(panel->question.has_value());
    EXPECT_NE(panel->question->find("\u201cdraft.txt\u201d"), std::string::npos);

    panel->escape();
    EXPECT_FALSE(panel->confirming.has_value());
    panel->enter(false);  // after Escape, Enter opens the file as usual
    EXPECT_TRUE(rig.trashed.empty());

    // The index has not seen the move yet: the query run again still finds
    // the file, and the panel leaves it out (with its header).
    Output two_sections;
    two_sections.items = {Item::File{entry("/home/u/draft.txt")}, testing::answer("web")};
    two_sections.sections = {Section{0, listing::SharedText("Files")}, Section{1, listing::SharedText("Web")}};
    rig.fake.fallback = two_sections;
    auto second = std::make_unique<QuickPanel>(rig.ports(), Mode::Normal);
    second->type("draft");
    ASSERT_TRUE(wait_for([&] { return second->items.size() == 2; }));
    second->selected = 0;
    const int closes_before = rig.fake.closes;
    second->perform(Act::MoveToTrash);
    const auto asked_before = rig.fake.seen().size();
    second->enter(false);
    EXPECT_EQ(rig.trashed, std::vector<std::string>{"/home/u/draft.txt"});
    EXPECT_EQ(rig.fake.closes, closes_before) << "the panel stays open";
    EXPECT_TRUE(wait_for([&] { return rig.fake.seen().size() > asked_before && second->items.size() == 1; }))
        << "the query runs again";
    EXPECT_EQ(testing::titles(second->items), std::vector<std::string>{"web"});
    ASSERT_EQ(second->sections.size(), 1u);
    EXPECT_EQ(second->sections[0].title.view(), "Web");
    EXPECT_EQ(second->sections[0].start, 0u);

    EXPECT_TRUE(second->key(Key{"z", true}));
    EXPECT_EQ(rig.undos, 1);
    EXPECT_TRUE(wait_for([&] { return second->items.size() == 2; })) << "put back, the file is listed again";
    EXPECT_FALSE(second->key(Key{"z", true})) << "once undone, Ctrl+Z is the field's own again";

    // After the query changed, Ctrl+Z belongs to the search field.
    auto third = rig.open(Item::File{entry("/home/u/other.txt")});
    third->perform(Act::MoveToTrash);
    third->perform(Act::MoveToTrash);  // the same act again confirms too
    EXPECT_EQ(rig.trashed.size(), 2u);
    third->type("something else");
    EXPECT_FALSE(third->key(Key{"z", true}));
    EXPECT_EQ(rig.undos, 1);
}

TEST(FileActions, AFailedTrashIsShownAndNotLost) {
    AppRig rig;
    rig.trash_error = "“draft.txt” couldn't be moved: Permission denied";
    auto panel = rig.open(Item::File{entry("/home/u/draft.txt")});
    panel->perform(Act::MoveToTrash);
    panel->enter(false);
    EXPECT_EQ(panel->notice, rig.trash_error);
    EXPECT_EQ(rig.fake.notes, std::vector<std::string>{"Couldn't Move to the Rubbish"});
    EXPECT_FALSE(panel->key(Key{"z", true})) << "nothing to undo";
    EXPECT_EQ(rig.undos, 0);
}

}  // namespace
}  // namespace quick_panel

// The conflict prompt and the transfer rows, offscreen: the prompt's texts,
// buttons and "Apply to All" row for files and folders, answers through its
// buttons; rows that appear only once a job has run 400 ms (injected clock,
// held-back worker) and whose stop button stops the job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "item_views/look.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/appearance_flip.h"
#include "tab_view/conflict_prompt.h"
#include "tab_view/transfer_rows.h"
#include "ui/dispatch.h"

namespace tab_view {
namespace {

using finder::transfer::Clock;
using finder::transfer::Registry;
using testing_support::TempDir;
using testing_support::wait_for;

class TransferViews : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        settings::install(settings::Settings{});
        src_ = dir_.mkdir("src");
        dest_ = dir_.mkdir("dest");
        tab_ = std::make_unique<finder::Finder>(dest_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
        registry_.attach(tab_.get());
        registry_.set_clock([this] { return now_; });
        registry_.set_runner([this](std::function<void()> fn) { held_.push_back(std::move(fn)); });
        host_.resize(700, 500);
    }
    void TearDown() override {
        for (auto& fn : held_)
            fn();
        held_.clear();
        wait_for([&] { return registry_.running() == 0; });
        tab_.reset();
        settings::wait_for_saves();
    }
    // The prompt over the whole host, answering the keys of `root`, shown in
    // the active window.
    void show_prompt(ConflictPrompt& prompt, QWidget& root) {
        prompt.take_keys(&root);
        prompt.setGeometry(host_.rect());
        host_.show();
        host_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    }
    template <typename W>
    W* find(QWidget* in, const char* id) {
        return in->findChild<W*>(id);
    }
    static QString label_text(QWidget* in, const char* id) {
        auto* l = in->findChild<QLabel*>(id);
        return l ? l->text() : QString();
    }
    // Object names of the visible buttons, in their order on screen.
    static QStringList buttons(QWidget* prompt) {
        std::vector<QPushButton*> shown;
        for (auto* b : prompt->findChildren<QPushButton*>())
            if (b->isVisibleTo(prompt))
                shown.push_back(b);
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList out;
        for (auto* b : shown)
            out << b->objectName() + ":" + b->text();
        return out;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string src_, dest_;
    std::unique_ptr<finder::Finder> tab_;
    Registry registry_;
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    std::vector<std::function<void()>> held_;
    QWidget host_;
};

TEST_F(TransferViews, PromptAsksAboutEachFileAndAppliesToAll) {
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    prompt.setGeometry(host_.rect());
    host_.show();
    EXPECT_FALSE(prompt.isVisible());
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        paths.push_back(dir_.write(std::string("src/") + name, "new"));
        dir_.write(std::string("dest/") + name, "old");
    }
    tab_->transfer(paths, dest_, finder::transfer::kMove);
    ASSERT_TRUE(prompt.isVisible());
    EXPECT_EQ(label_text(&prompt, "conflict-title"), "An item named \u201ca.txt\u201d already exists in this location.");
    EXPECT_EQ(label_text(&prompt, "conflict-question"), "Do you want to replace it with the one you're moving?");
    EXPECT_EQ(buttons(&prompt), (QStringList{"stop:Stop", "keep-both:Keep Both", "replace:Replace"}));
    QWidget* apply = find<QWidget>(&prompt, "apply-all");
    ASSERT_TRUE(apply && apply->isVisibleTo(&prompt));
    EXPECT_TRUE(apply->findChild<QLabel*>()->text() == "Apply to All (3)");

    // Answering the first counts down; the last conflict has no checkbox.
    QTest::mouseClick(find<QPushButton>(&prompt, "keep-both"), Qt::LeftButton);
    EXPECT_EQ(label_text(&prompt, "conflict-title"), "An item named \u201cb.txt\u201d already exists in this location.");
    EXPECT_EQ(apply->findChild<QLabel*>()->text(), "Apply to All (2)");
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_TRUE(registry_.conflicts(tab_.get())->apply_to_all);
    QTest::mouseClick(find<QPushButton>(&prompt, "replace"), Qt::LeftButton);
    EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(registry_.jobs(tab_.get()).size(), 1u);

    // A single conflict: no checkbox; Stop drops it.
    dir_.write("src/d.txt", "new");
    dir_.write("dest/d.txt", "old");
    tab_->transfer({dir_ / "src/d.txt"}, dest_, finder::transfer::kCopy);
    ASSERT_TRUE(prompt.isVisible());
    EXPECT_FALSE(apply->isVisibleTo(&prompt));
    EXPECT_EQ(label_text(&prompt, "conflict-question"), "Do you want to replace it with the one you're copying?");
    QTest::mouseClick(find<QPushButton>(&prompt, "stop"), Qt::LeftButton);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(registry_.jobs(tab_.get()).size(), 1u);
}

// A prompt made in one appearance takes the other's colours when the desktop
// flips while it asks: its texts, its buttons and the default button's ring.
TEST_F(TransferViews, PromptFollowsTheAppearance) {
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    prompt.setGeometry(host_.rect());
    host_.show();
    for (const char* name : {"a.txt", "b.txt"}) {
        dir_.write(std::string("src/") + name, "new");
        dir_.write(std::string("dest/") + name, "old");
    }
    tab_->transfer({dir_ / "src/a.txt", dir_ / "src/b.txt"}, dest_, finder::transfer::kCopy);
    ASSERT_TRUE(prompt.isVisible());
    auto colour_of = [&](const char* id) {
        return prompt.findChild<QLabel*>(id)->palette().color(QPalette::WindowText).rgba();
    };
    auto hex = [](const style::Hsla& c) { return item_views::qcolor(c).name(QColor::HexArgb); };
    const auto flips = {style::Appearance::Dark, style::Appearance::Light, style::Appearance::Dark};
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool) {
        const style::Palette p = style::window_palette(appearance);
        EXPECT_EQ(colour_of("conflict-title"), item_views::qcolor(p.text).rgba());
        EXPECT_EQ(colour_of("conflict-question"), item_views::qcolor(p.text_secondary).rgba());
        EXPECT_EQ(
            find<QWidget>(&prompt, "apply-all")->findChild<QLabel*>()->palette().color(QPalette::WindowText).rgba(),
            item_views::qcolor(p.text).rgba());
        const QString keep = find<QPushButton>(&prompt, "keep-both")->styleSheet();
        EXPECT_TRUE(keep.contains("color: " + hex(p.text) + ";")) << keep.toStdString();
        EXPECT_TRUE(keep.contains("background: " + hex(p.glass) + ";")) << keep.toStdString();
        const QString replace = find<QPushButton>(&prompt, "replace")->styleSheet();
        EXPECT_TRUE(replace.contains("[armed=\"true\"] { border: 2px solid " + hex(p.text))) << replace.toStdString();
        EXPECT_EQ(replace.count("[armed="), 1) << replace.toStdString();
    });
    QTest::mouseClick(find<QPushButton>(&prompt, "stop"), Qt::LeftButton);
}

TEST_F(TransferViews, PromptOffersMergeOnlyForFolderOntoFolder) {
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    host_.show();
    dir_.mkdir("src/Photos");
    dir_.mkdir("dest/Photos");
    dir_.mkdir("src/Tool.app");
    dir_.mkdir("dest/Tool.app");
    struct Case {
        std::string name;
        bool merge;
    };
    for (const Case& c : {Case{"Photos", true}, Case{"Tool.app", false}}) {
        SCOPED_TRACE(c.name);
        tab_->transfer({src_ + "/" + c.name}, dest_, finder::transfer::kCopy);
        ASSERT_TRUE(prompt.isVisible());
        QString question = "Do you want to replace it with the one you're copying?";
        if (c.merge)
            question += " Merge puts what's in both folders together.";
        EXPECT_EQ(label_text(&prompt, "conflict-question"), question);
        QStringList want{"stop:Stop", "keep-both:Keep Both"};
        if (c.merge)
            want << "merge:Merge";
        want << "replace:Replace";
        EXPECT_EQ(buttons(&prompt), want);
        registry_.drop_plan(tab_.get());
        EXPECT_FALSE(prompt.isVisible());
    }
}

TEST_F(TransferViews, ReturnReplacesAndEscapeStops) {
    QWidget root(&host_);
    root.setFocusPolicy(Qt::StrongFocus);
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    prompt.take_keys(&root);
    host_.show();
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt"}) {
        paths.push_back(dir_.write(std::string("src/") + name, "new"));
        dir_.write(std::string("dest/") + name, "old");
    }
    tab_->transfer(paths, dest_, finder::transfer::kCopy);
    // The rename action's other ways in (F2, the File menu) are held back:
    // they neither answer nor rename behind the prompt.
    EXPECT_TRUE(ui::dispatch(ui::Action{"finder::RenameSelected", nullptr}, &root));
    ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_EQ(registry_.conflicts(tab_.get())->current, 0u);
    QTest::keyClick(&root, Qt::Key_Return);
    ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_EQ(registry_.conflicts(tab_.get())->choices[0], 1);  // replace
    EXPECT_EQ(registry_.conflicts(tab_.get())->current, 1u);
    QTest::keyClick(&root, Qt::Key_Escape);
    EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_TRUE(registry_.jobs(tab_.get()).empty());
    EXPECT_FALSE(prompt.isVisible());
}

// By keys alone: Tab and Shift+Tab go round the prompt's controls and never
// behind it, and Space presses the one with the focus, each with its answer.
TEST_F(TransferViews, TabReachesEveryChoiceAndStaysInThePrompt) {
    QWidget root(&host_);
    root.setFocusPolicy(Qt::StrongFocus);
    auto* behind = new QWidget(&host_);  // a Tab stop of the tab behind the prompt
    behind->setFocusPolicy(Qt::StrongFocus);
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    ASSERT_NO_FATAL_FAILURE(show_prompt(prompt, root));
    auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
    };
    const struct {
        const char* button;
        int answer;  // the choice stored, or -1 for Stop (the plan dropped)
    } cases[] = {{"keep-both", 0}, {"replace", 1}, {"merge", 2}, {"stop", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Two folders that both exist: Merge is offered, and "Apply to All".
        std::vector<std::string> paths;
        for (const char* name : {"f1", "f2"}) {
            paths.push_back(dir_.mkdir(std::string("src/") + c.button + name));
            dir_.mkdir(std::string("dest/") + c.button + name);
        }
        tab_->transfer(paths, dest_, finder::transfer::kCopy);
        ASSERT_TRUE(prompt.isVisible());
        ASSERT_EQ(QApplication::focusWidget(), &prompt);
        QStringList seen;
        for (int i = 0; i < 12 && QApplication::focusWidget()->objectName() != c.button; ++i) {
            press(Qt::Key_Tab);
            ASSERT_TRUE(prompt.isAncestorOf(QApplication::focusWidget()))
                << "Tab left the prompt for " << QApplication::focusWidget()->objectName().toStdString();
            seen << QApplication::focusWidget()->objectName();
        }
        ASSERT_EQ(QApplication::focusWidget()->objectName(), c.button) << seen.join(",").toStdString();
        press(Qt::Key_Space);
        if (c.answer < 0) {
            EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
        } else {
            ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
            EXPECT_EQ(registry_.conflicts(tab_.get())->choices[0], c.answer);
            press(Qt::Key_Escape);
            EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
        }
        EXPECT_TRUE(registry_.jobs(tab_.get()).empty());
        EXPECT_FALSE(prompt.isVisible());
        root.setFocus();
    }
    // Round the whole prompt both ways: five stops, all of them its own.
    std::vector<std::string> paths;
    for (const char* name : {"r1", "r2"}) {
        paths.push_back(dir_.mkdir(std::string("src/") + name));
        dir_.mkdir(std::string("dest/") + name);
    }
    tab_->transfer(paths, dest_, finder::transfer::kCopy);
    ASSERT_TRUE(prompt.isVisible());
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QStringList round;
        for (int i = 0; i < 10; ++i) {
            press(Qt::Key_Tab, mods);
            ASSERT_NE(QApplication::focusWidget(), behind);
            ASSERT_TRUE(prompt.isAncestorOf(QApplication::focusWidget()));
            round << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(round.mid(0, 5), round.mid(5, 5));
        QStringList sorted = round.mid(0, 5);
        sorted.sort();
        EXPECT_EQ(sorted, (QStringList{"apply-all", "keep-both", "merge", "replace", "stop"}));
    }
    press(Qt::Key_Escape);
}

// While the prompt itself holds the focus, Replace wears the ring: Tab and
// Shift+Tab go on from Replace, to the first control and to the button
// before it, and Space presses that one.
TEST_F(TransferViews, TabStartsAtTheButtonWearingTheRing) {
    QWidget root(&host_);
    root.setFocusPolicy(Qt::StrongFocus);
    ConflictPrompt prompt(tab_.get(), registry_, &host_);
    ASSERT_NO_FATAL_FAILURE(show_prompt(prompt, root));
    const struct {
        const char* name;
        bool folders;  // folders onto folders: Merge stands before Replace
        Qt::KeyboardModifiers mods;
        const char* lands;
    } cases[] = {
        {"file-back", false, Qt::ShiftModifier, "keep-both"},
        {"folder-back", true, Qt::ShiftModifier, "merge"},
        {"file-on", false, {}, "stop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from =
            c.folders ? dir_.mkdir(std::string("src/") + c.name) : dir_.write(std::string("src/") + c.name, "new");
        if (c.folders)
            dir_.mkdir(std::string("dest/") + c.name);
        else
            dir_.write(std::string("dest/") + c.name, "old");
        root.setFocus();
        tab_->transfer({from}, dest_, finder::transfer::kCopy);
        ASSERT_TRUE(prompt.isVisible());
        ASSERT_EQ(QApplication::focusWidget(), &prompt);
        QTest::keyClick(&prompt, Qt::Key_Tab, c.mods);
        QApplication::processEvents();
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.lands);
        QTest::keyClick(&prompt, Qt::Key_Escape);
        EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
    }
}

TEST_F(TransferViews, RowsShowAfter400MillisecondsAndStopTheirJob) {
    TransferRows rows(tab_.get(), registry_, &host_);
    host_.show();
    EXPECT_FALSE(rows.isVisible());
    tab_->transfer({dir_.write("src/a.txt", "a")}, dest_, finder::transfer::kCopy);
    ASSERT_EQ(registry_.jobs(tab_.get()).size(), 1u);
    EXPECT_FALSE(rows.isVisible());
    now_ += std::chrono::milliseconds(399);
    rows.sync();
    EXPECT_FALSE(rows.isVisible());
    now_ += std::chrono::milliseconds(1);
    // The registry's tick redraws the rows; no call from the test needed.
    ASSERT_TRUE(wait_for([&] { return rows.isVisible(); }));
    const std::uint64_t id = registry_.jobs(tab_.get()).front().id;
    EXPECT_EQ(rows.shown_ids(), std::vector<std::uint64_t>{id});
    auto* stop = rows.findChild<QToolButton*>(QString("stop-%1").arg(id));
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(registry_.jobs(tab_.get()).front().progress->cancelled.load());
    for (auto& fn : held_)
        fn();
    held_.clear();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_FALSE(rows.isVisible());
    EXPECT_EQ(tab_->notice, "Stopped.");
}

}  // namespace
}  // namespace tab_view

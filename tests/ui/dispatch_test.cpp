#include "ui/dispatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "support/wait_for.h"
#include "ui/focus.h"

namespace {

// A focusable list stand-in that records the characters it is typed.
class TypeTarget : public QWidget {
public:
    QString typed;
    TypeTarget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
};

struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* tab = new QWidget;
    TypeTarget* list = new TypeTarget;
    QLineEdit* field = new QLineEdit;

    explicit Window(const QString& window_context) {
        auto* outer = new QVBoxLayout(window.get());
        outer->addWidget(tab);
        auto* inner = new QVBoxLayout(tab);
        inner->addWidget(list);
        inner->addWidget(field);
        ui::set_key_context(window.get(), window_context);
        ui::set_key_context(tab, "Finder");
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void focus(QWidget* w) {
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
};

class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static ui::Keymap map;
        map.add({{"cmd-w", "tolvane::CloseWindow", "Utility"},
                 {"cmd-w", "browser::CloseTab", "Browser"},
                 {"cmd-n", "browser::NewWindow", ""},
                 {"cmd-a", "finder::SelectAll", "Finder"},
                 {"enter", "finder::RenameSelected", "Finder"},
                 {"cmd-alt-t", "finder::OpenInTerminal", "Finder"},
                 {"cmd-[", "finder::GoBack", "Finder"},
                 {"cmd-backspace", "finder::MoveToTrash", "Finder"},
                 {"cmd-alt-backspace", "finder::DeleteImmediately", "Finder"},
                 {"cmd->", "finder::ToggleHidden", "Finder"},
                 {"tab", "browser::SwitchPane", "Finder"}});
        ui::install_key_dispatcher(map);
        ui::on_app_action("browser::NewWindow", [](const ui::Action&) { ++new_windows; });
    }
    static inline int new_windows = 0;
};

TEST_F(Dispatch, CaptureThenBubbleAndHandledStops) {
    Window w("Browser");
    std::vector<std::string> trace;
    auto record = [&](std::string what, bool handled) {
        return [&trace, what, handled](const ui::Action&) {
            trace.push_back(what);
            return handled;
        };
    };
    ui::on_action(w.window.get(), "finder::SelectAll", record("capture window", false), ui::Phase::Capture);
    ui::on_action(w.tab, "finder::SelectAll", record("capture tab", false), ui::Phase::Capture);
    ui::on_action(w.list, "finder::SelectAll", record("bubble list", false));
    ui::on_action(w.tab, "finder::SelectAll", record("bubble tab", true));
    ui::on_action(w.window.get(), "finder::SelectAll", record("bubble window", true));
    w.focus(w.list);
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(trace, (std::vector<std::string>{"capture window", "capture tab", "bubble list", "bubble tab"}));
    EXPECT_EQ(w.list->typed, "") << "a handled key is not typed";
}

TEST_F(Dispatch, UnmatchedAndUnhandledKeysFallThrough) {
    Window w("Browser");
    w.focus(w.list);
    QTest::keyClicks(w.list, "doc");
    EXPECT_EQ(w.list->typed, "doc") << "type-to-select sees plain characters";
    // Enter is bound in "Finder" but nobody handles the action: the list gets it.
    QTest::keyClick(w.list, Qt::Key_Return);
    EXPECT_EQ(w.list->typed, "doc\r");
}

TEST_F(Dispatch, TextFieldKeepsItsEditingKeysButNotOthers) {
    Window w("Browser");
    int select_all = 0;
    ui::on_action(w.tab, "finder::SelectAll", [&](const ui::Action&) { return ++select_all, true; });
    w.focus(w.field);
    QTest::keyClicks(w.field, "abc");
    QTest::keyClick(w.field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(select_all, 0) << "cmd-a selects the field's text";
    EXPECT_EQ(w.field->selectedText(), "abc");
    const int before = new_windows;
    QTest::keyClick(w.field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(new_windows, before + 1) << "cmd-n reaches the application from a text field";
    int renames = 0, confirmed = 0;
    ui::on_action(w.tab, "finder::RenameSelected", [&](const ui::Action&) { return ++renames, true; });
    QObject::connect(w.field, &QLineEdit::returnPressed, [&] { ++confirmed; });
    QTest::keyClick(w.field, Qt::Key_Return);
    EXPECT_EQ(renames, 0) << "Return confirms the field";
    EXPECT_EQ(confirmed, 1);
    w.focus(w.list);
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(select_all, 1);
    QTest::keyClick(w.list, Qt::Key_Return);
    EXPECT_EQ(renames, 1);
}

// A focused keyboard control keeps Space, Return and Enter, which press it,
// even inside a context that binds them; its other keys are the context's.
TEST_F(Dispatch, KeyboardControlsKeepTheKeysThatPressThem) {
    Window w("Browser");
    int renames = 0, select_all = 0, drawn_presses = 0, clicks = 0;
    ui::on_action(w.tab, "finder::RenameSelected", [&](const ui::Action&) { return ++renames, true; });
    ui::on_action(w.tab, "finder::SelectAll", [&](const ui::Action&) { return ++select_all, true; });
    auto* drawn = new QWidget;
    ui::keyboard_control(drawn, Qt::TabFocus, [&] { ++drawn_presses; });
    auto* button = new QPushButton("Go");
    ui::keyboard_control(button, Qt::TabFocus);
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    w.tab->layout()->addWidget(drawn);
    w.tab->layout()->addWidget(button);
    testing_support::wait_for([&] { return button->isVisible(); });
    EXPECT_EQ(drawn->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(ui::is_keyboard_control(button));
    EXPECT_FALSE(ui::is_keyboard_control(w.list));

    w.focus(drawn);
    QTest::keyClick(drawn, Qt::Key_Return);
    QTest::keyClick(drawn, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(drawn, Qt::Key_Space);
    EXPECT_EQ(drawn_presses, 3);
    QTest::keyClick(drawn, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(drawn_presses, 3) << "Shift+Return presses nothing";
    QTest::keyClick(drawn, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(select_all, 1) << "other keys still reach the context";

    w.focus(button);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(renames, 0) << "Return pressed the control, not the context's binding";
    w.focus(w.list);
    QTest::keyClick(w.list, Qt::Key_Return);
    EXPECT_EQ(renames, 1);

    // Tab moves the focus by keyboard through the dispatcher: the control
    // reached shows its focus ring. Where the context binds Tab (a split
    // window switches panes by it), a text field and a control still move on
    // by Tab and Shift+Tab.
    int switches = 0;
    ui::on_action(w.tab, "browser::SwitchPane", [&](const ui::Action&) { return ++switches, true; });
    w.focus(w.field);
    w.window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QTest::keyClick(w.field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), drawn);
    EXPECT_TRUE(ui::shows_focus_ring(drawn));
    QTest::keyClick(drawn, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(ui::shows_focus_ring(button));
    EXPECT_FALSE(ui::shows_focus_ring(drawn));
    QTest::keyClick(button, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), drawn);
    QTest::keyClick(drawn, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(switches, 0);
    w.focus(w.list);
    QTest::keyClick(w.list, Qt::Key_Tab);
    EXPECT_EQ(switches, 1) << "the list's Tab is the context's";
}

TEST_F(Dispatch, DeepestContextAndOverriddenKeys) {
    Window browser("Browser");
    std::vector<std::string> seen;
    for (const char* name : {"browser::CloseTab", "tolvane::CloseWindow", "finder::OpenInTerminal"})
        ui::on_action(browser.window.get(), name, [&seen, name](const ui::Action&) {
            seen.push_back(name);
            return true;
        });
    browser.focus(browser.list);
    QTest::keyClick(browser.list, Qt::Key_W, Qt::ControlModifier);
    // Open in Terminal answers on its Linux key, not on Ctrl+Alt+T.
    QTest::keyClick(browser.list, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(browser.list, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(seen, (std::vector<std::string>{"browser::CloseTab", "finder::OpenInTerminal"}));

    Window utility("Utility");
    ui::on_action(utility.window.get(), "tolvane::CloseWindow", [&seen](const ui::Action&) {
        seen.push_back("utility close");
        return true;
    });
    utility.focus(utility.list);
    QTest::keyClick(utility.list, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(seen.back(), "utility close");
    EXPECT_TRUE(ui::can_dispatch("tolvane::CloseWindow", utility.list));
    EXPECT_FALSE(ui::can_dispatch("finder::GoHome", utility.list));
}

// A window whose tab is its focus home: the focus on a widget outside the
// home's area (a menu bar stand-in) or on nothing goes back to the tab, and
// actions start from the tab meanwhile.
TEST_F(Dispatch, FocusHomeTakesTheFocusBackAndActionsStartThere) {
    Window w("Browser");
    auto* bar = new TypeTarget;  // outside the tab, like a menu bar
    w.window->layout()->addWidget(bar);
    int select_all = 0;
    ui::on_action(w.tab, "finder::SelectAll", [&](const ui::Action&) { return ++select_all, true; });
    ui::set_focus_home(w.window.get(), w.tab, [&w]() -> QWidget* { return w.list; });
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.list) << "the home takes the focus once set";

    const struct {
        const char* name;
        std::function<void()> move_focus;
    } cases[] = {
        {"menu bar", [&] { bar->setFocus(); }},
        {"nothing", [&] { QApplication::focusWidget()->clearFocus(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.move_focus();
        ASSERT_NE(QApplication::focusWidget(), w.list);
        EXPECT_EQ(ui::dispatch_target_in(w.window.get()), w.list);
        EXPECT_TRUE(ui::can_dispatch("finder::SelectAll", ui::dispatch_target_in(w.window.get())));
        const int before = select_all;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window.get(), Qt::Key_A,
                        Qt::ControlModifier);
        EXPECT_EQ(select_all, before + 1) << "the key means what it means at the home";
        EXPECT_TRUE(testing_support::wait_for([&] { return QApplication::focusWidget() == w.list; }));
    }
    // A widget inside the area keeps the focus it was given.
    w.focus(w.field);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.field);
    EXPECT_EQ(ui::dispatch_target_in(w.window.get()), w.field);
}

// The Linux aliases of the override table reach the binding's action, and a
// text field keeps the editing keys among them for itself.
TEST_F(Dispatch, LinuxAliasesReachTheActionOutsideTextFields) {
    Window w("Browser");
    std::vector<std::string> seen;
    for (const char* name : {"finder::GoBack", "finder::MoveToTrash", "finder::ToggleHidden"})
        ui::on_action(w.tab, name, [&seen, name](const ui::Action&) {
            seen.push_back(name);
            return true;
        });
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* on_list;     // the action the key means on the list
        const char* field_text;  // a field's "abc" (cursor after "a") after the key; null: the key passes on
    } cases[] = {
        {Qt::Key_BracketLeft, Qt::ControlModifier, "finder::GoBack", nullptr},
        {Qt::Key_Left, Qt::AltModifier, "finder::GoBack", nullptr},
        {Qt::Key_Backspace, Qt::NoModifier, "finder::GoBack", "bc"},
        {Qt::Key_Delete, Qt::NoModifier, "finder::MoveToTrash", "ac"},
        {Qt::Key_H, Qt::ControlModifier, "finder::ToggleHidden", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ui::linux_key_text(QKeyCombination(c.modifiers, c.key)));
        w.focus(w.list);
        seen.clear();
        QTest::keyClick(w.list, c.key, c.modifiers);
        EXPECT_EQ(seen, std::vector<std::string>{c.on_list});
        w.focus(w.field);
        w.field->setText("abc");
        w.field->setCursorPosition(1);
        seen.clear();
        QTest::keyClick(w.field, c.key, c.modifiers);
        if (c.field_text) {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(w.field->text(), c.field_text);
        } else {
            EXPECT_EQ(seen, std::vector<std::string>{c.on_list});
        }
    }
}

// Delete falls back to Delete Immediately where Move to Trash, its own
// action, finds no taker; where Move to Trash acts, or in a text field, the
// fallback never runs.
TEST_F(Dispatch, FallbackKeyRunsOnlyWhenTheKeysOwnActionFindsNoTaker) {
    Window w("Browser");
    std::vector<std::string> seen;
    bool trash_takes = true;
    ui::on_action(w.tab, "finder::MoveToTrash", [&](const ui::Action&) {
        seen.push_back(trash_takes ? "trash" : "trash declined");
        return trash_takes;
    });
    ui::on_action(w.tab, "finder::DeleteImmediately", [&](const ui::Action&) {
        seen.push_back("delete now");
        return true;
    });
    using V = std::vector<std::string>;
    w.focus(w.list);
    QTest::keyClick(w.list, Qt::Key_Delete);
    EXPECT_EQ(seen, V{"trash"});
    seen.clear();
    trash_takes = false;
    QTest::keyClick(w.list, Qt::Key_Delete);
    EXPECT_EQ(seen, (V{"trash declined", "delete now"}));
    seen.clear();
    QTest::keyClick(w.list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(seen, V{"delete now"}) << "Shift+Delete is Delete Immediately's own key";
    seen.clear();
    QTest::keyClick(w.list, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(seen, V{"trash declined"}) << "only the fallback key falls back";
    seen.clear();
    w.focus(w.field);
    w.field->setText("abc");
    w.field->setCursorPosition(1);
    QTest::keyClick(w.field, Qt::Key_Delete);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(w.field->text(), "ac");
}

}  // namespace

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <optional>

#include "finder/places/network.h"
#include "finder/places/sending.h"
#include "finder/transfer/registry.h"
#include "main/about.h"
#include "main/app_actions.h"
#include "main/hooks.h"
#include "main/menus.h"
#include "native/tl_files.h"
#include "onboarding/window_ui.h"
#include "ui/actions.h"
#include "ui/dispatch.h"
#include "ui/dispatch_origin.h"
#include "ui/executor.h"
#include "ui/keys.h"

namespace {

// Registered before main: every action the menu bar names here.
const ui::RegisterAction kActions[] = {
    ui::RegisterAction{"tolvane::Quit"},
    ui::RegisterAction{"tolvane::CloseWindow"},
    ui::RegisterAction{"tolvane::CloseAllWindows"},
    ui::RegisterAction{"tolvane::ShowWelcome"},
    ui::RegisterAction{"tolvane::OpenDiskUsage"},
    ui::RegisterAction{"menus::Minimize"},
    ui::RegisterAction{"menus::Zoom"},
    ui::RegisterAction{"menus::HideApp"},
    ui::RegisterAction{"menus::HideOthers"},
    ui::RegisterAction{"menus::ShowAll"},
    ui::RegisterAction{"menus::OpenMenuBar"},
    ui::RegisterAction{"about::About"},
    ui::RegisterAction{"about::CheckForUpdates"},
    ui::RegisterAction{"about::Acknowledgements"},
    ui::RegisterAction{"about::ShowLog"},
};

std::optional<std::vector<menus::Menu>>& bar_model() {
    static std::optional<std::vector<menus::Menu>> model;
    return model;
}

// Ordinary application windows (no menus, tool tips or hidden windows).
QList<QWidget*> open_windows() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
            out << w;
    }
    return out;
}

void close_later(QList<QPointer<QWidget>> windows) {
    ui::on_main([windows] {
        for (const auto& w : windows)
            if (w)
                w->close();
    });
}

void quit_now() {
    if (startup::hooks().quit)
        startup::hooks().quit();
    else
        QCoreApplication::quit();
}

// Quits once the stopped jobs have ended (a stopped copy removes its half
// item), or after a while when one doesn't.
void quit_after_jobs() {
    auto& jobs = finder::transfer::Registry::instance();
    jobs.stop_all();
    auto* poll = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, &jobs] {
        if (jobs.running() > 0 && std::chrono::steady_clock::now() < deadline)
            return;
        poll->deleteLater();
        quit_now();
    });
    poll->start(50);
}

// What the running jobs do to items: "copied or moved", "compressed",
// "copied or moved and extracted", ...
QString still_being_done() {
    auto& jobs = finder::transfer::Registry::instance();
    QStringList done;
    if (jobs.running_transfers() > 0 || jobs.running_commands().empty())
        done << QStringLiteral("copied or moved");
    for (const std::string& what : jobs.running_commands()) {
        if (what == "Compress")
            done << QStringLiteral("compressed");
        else if (what == "Extract")
            done << QStringLiteral("extracted");
        else if (what == "Duplicate")
            done << QStringLiteral("duplicated");
        else if (what == "Make Alias")
            done << QStringLiteral("aliased");
        else if (what == "New Folder")
            done << QStringLiteral("put into new folders");
        else if (what == "Quick Action")
            done << QStringLiteral("converted");
    }
    if (done.size() == 1)
        return done.front();
    const QString last = done.takeLast();
    return done.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Quit: at once without jobs; with copies, moves or the tabs' file commands
// (Compress, Extract, Duplicate, Make Alias, New Folder, quick actions)
// running, also those of closed tabs and windows, only after the user says so.
void quit_asking() {
    const std::size_t running = finder::transfer::Registry::instance().running();
    if (running == 0) {
        quit_now();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "quit-question" && w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quit Tolvane?"),
                                QStringLiteral("Items are still being %1. Quit anyway?").arg(still_being_done()),
                                QMessageBox::NoButton, QApplication::activeWindow());
    box->setObjectName("quit-question");
    box->setInformativeText(running == 1
                                ? QStringLiteral("1 job is still running. Quitting stops it; an item it hasn't "
                                                 "finished is left where it was.")
                                : QStringLiteral("%1 jobs are still running. Quitting stops them; items they "
                                                 "haven't finished are left where they were.")
                                      .arg(running));
    QPushButton* quit = box->addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    quit->setObjectName("quit-anyway");
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("quit-cancel");
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, [quit](QAbstractButton* button) {
        if (button == quit)
            quit_after_jobs();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

// The key a row shows: its first listed keystroke as bound (the key the
// context menus show for the same command), else the action's first binding.
QString key_label(const menus::Item& item) {
    auto bound = ui::Keymap::app().for_action(item.action);
    const auto first = item.keys.empty() ? std::nullopt : ui::parse_keystroke(item.keys.front());
    std::optional<QKeyCombination> key;
    for (const ui::Binding* b : bound)
        if (!key && first && b->keystroke == *first)
            key = b->key;
    if (!key && !bound.empty())
        key = bound.front()->key;
    if (!key && !item.keys.empty())
        key = ui::linux_key(item.keys.front());
    if (!key || *key == ui::kNoKey)
        return QString();  // a keystroke without a key on Linux
    return QString::fromStdString(ui::menu_key(*key));
}

QWidget* text_field(QWidget* w) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    return nullptr;
}

const char* role_slot(menus::Role role) {
    switch (role) {
        case menus::Role::Undo:
            return "undo";
        case menus::Role::Redo:
            return "redo";
        case menus::Role::Cut:
            return "cut";
        case menus::Role::Copy:
            return "copy";
        case menus::Role::Paste:
            return "paste";
        case menus::Role::SelectAll:
            return "selectAll";
        case menus::Role::None:
            break;
    }
    return nullptr;
}

void fill_window_list(QMenu* menu, QWidget* owner) {
    for (QAction* a : menu->actions())
        if (a->property("window_entry").toBool())
            delete a;
    bool first = true;
    for (QWidget* w : open_windows()) {
        if (first)
            menu->addSeparator()->setProperty("window_entry", true);
        first = false;
        QAction* entry = menu->addAction(w->windowTitle().isEmpty() ? QStringLiteral("Untitled") : w->windowTitle());
        entry->setProperty("window_entry", true);
        entry->setCheckable(true);
        entry->setChecked(w == owner);
        QPointer<QWidget> target(w);
        QObject::connect(entry, &QAction::triggered, [target] {
            if (!target)
                return;
            target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

QMenu* build_menu(const menus::Menu& model, QWidget* owner) {
    auto* menu = new QMenu(QString::fromStdString(model.title), owner);
    menu->setSeparatorsCollapsible(false);
    QPointer<QWidget> window(owner);
    const std::vector<char> letters = menus::row_mnemonics(model);
    for (size_t i = 0; i < model.items.size(); ++i) {
        const menus::Item& item = model.items[i];
        if (item.kind == menus::Item::Kind::Services) {
            // No Services menu on Linux; its separator goes with it.
            if (i + 1 < model.items.size() && model.items[i + 1].kind == menus::Item::Kind::Separator)
                ++i;
            continue;
        }
        if (item.kind == menus::Item::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromStdString(menus::marked(item.title, letters[i]));
        if (QString label = key_label(item); !label.isEmpty())
            text += '\t' + label;
        QAction* action = menu->addAction(text);
        action->setProperty("base_text", text);
        action->setProperty("mnemonic", QChar(letters[i]));
        action->setProperty("action_name", QString::fromStdString(item.action));
        action->setProperty("edit_role", static_cast<int>(item.role));
        const std::string name = item.action;
        const menus::Role role = item.role;
        QObject::connect(action, &QAction::triggered, [window, name, role] {
            if (!window)
                return;
            QWidget* target = ui::dispatch_target_in(window);
            if (const char* slot = role_slot(role); slot && text_field(target)) {
                QMetaObject::invokeMethod(target, slot);
                return;
            }
            auto built = ui::ActionRegistry::instance().build(name);
            ui::dispatch(built ? *built : ui::Action{name, nullptr}, target);
        });
    }
    const bool window_menu = model.title == "Window";
    QObject::connect(menu, &QMenu::aboutToShow, [menu, window, window_menu] {
        if (!window)
            return;
        QWidget* target = ui::dispatch_target_in(window);
        for (QAction* a : menu->actions()) {
            const QString name = a->property("action_name").toString();
            if (name.isEmpty())
                continue;
            const bool field_role = a->property("edit_role").toInt() != 0 && text_field(target);
            a->setEnabled(field_role || ui::can_dispatch(name.toStdString(), target));
            // A handler may name what the action does now ("Undo Move of “a.txt”").
            QString text = a->property("base_text").toString();
            if (auto title = field_role ? std::nullopt : ui::action_title(name.toStdString(), target)) {
                const qsizetype tab = text.indexOf('\t');
                const char letter = static_cast<char>(a->property("mnemonic").toChar().toLatin1());
                text = QString::fromStdString(menus::marked(*title, letter)) + (tab < 0 ? QString() : text.mid(tab));
            }
            a->setText(text);
        }
        if (window_menu)
            fill_window_list(menu, window);
    });
    return menu;
}

}  // namespace

namespace startup {

void quit_asking_first() {
    quit_asking();
}

void install_application_actions() {
    ui::on_app_action("tolvane::Quit", [](const ui::Action&) { quit_asking(); });
    ui::on_app_action("tolvane::CloseAllWindows", [](const ui::Action&) {
        QList<QPointer<QWidget>> all;
        for (QWidget* w : open_windows())
            all << w;
        ui::on_main([all] {
            for (const auto& w : all) {
                // The welcome guide closing with the others opens no file
                // window in their place.
                if (auto* guide = dynamic_cast<onboarding::Window*>(w.data()))
                    guide->close_with_all();
                else if (w)
                    w->close();
            }
        });
    });
    ui::on_app_action("tolvane::CloseWindow", [](const ui::Action&) {
        // The window the key was pressed in, which may not be the active one yet.
        QWidget* from = ui::dispatch_origin();
        if (QWidget* w = from ? from->window() : QApplication::activeWindow())
            close_later({QPointer<QWidget>(w)});
    });
    if (hooks().open_settings)
        ui::on_app_action("finder::OpenSettings", [](const ui::Action&) { hooks().open_settings(); });
    if (hooks().open_disk_usage)
        ui::on_app_action("tolvane::OpenDiskUsage", [](const ui::Action&) { hooks().open_disk_usage(7); });
    if (hooks().open_onboarding)
        ui::on_app_action("tolvane::ShowWelcome", [](const ui::Action&) { hooks().open_onboarding(); });
}

void bind_application_keys() {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const auto& r : menus::application_keys())
        rows.emplace_back(r.keystroke, r.action, r.context);
    ui::Keymap::app().add(rows);
}

}  // namespace startup

namespace menus {

void set() {
    ui::on_app_action("menus::Minimize", [](const ui::Action&) {
        if (QWidget* w = QApplication::activeWindow())
            w->showMinimized();
    });
    ui::on_app_action("menus::Zoom", [](const ui::Action&) {
        if (QWidget* w = QApplication::activeWindow())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    ui::on_app_action("menus::HideApp", [](const ui::Action&) {
        for (QWidget* w : open_windows())
            w->showMinimized();
    });
    ui::on_app_action("menus::OpenMenuBar", [](const ui::Action&) {
        auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
        QMenuBar* bar = window ? window->menuBar() : nullptr;
        if (bar && !bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });
    // Hiding or showing other applications has no counterpart on Linux
    // desktops: menus::HideOthers and menus::ShowAll get no handler and show greyed.
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const auto& r : menu_keys())
        rows.emplace_back(r.keystroke, r.action, r.context);
    ui::Keymap::app().add(rows);
    Offers offers;
    offers.updater = about::updater_on();
    offers.sending = finder::sending::installed();
    offers.network = finder::places::network_note().empty();
    bar_model() = menu_bar(tl_trash_word(), offers);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w))
            attach(main);
}

void attach(QMainWindow* window) {
    if (!bar_model() || window->property("menus_attached").toBool())
        return;
    window->setProperty("menus_attached", true);
    auto* bar = new QMenuBar(window);
    // Alt+letter opens a menu unless a binding holds that key.
    const auto titles = mnemonic_titles(*bar_model(), [](char c) {
        const QKeyCombination alt(Qt::AltModifier, ui::qt_key(std::string(1, c)));
        for (const auto& b : ui::Keymap::app().bindings())
            for (const auto key : b.keys())
                if (key == alt)
                    return true;
        return false;
    });
    for (size_t i = 0; i < bar_model()->size(); ++i) {
        QMenu* menu = build_menu((*bar_model())[i], window);
        menu->setTitle(QString::fromStdString(titles[i]));
        bar->addMenu(menu);
    }
    window->setMenuBar(bar);
}

}  // namespace menus

// The Clipboard, Windows, Screenshots and Permissions pages.
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <set>

#include "clips/history.h"
#include "commands/run.h"
#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "main/hooks.h"
#include "native/user_dirs.h"
#include "permissions/permissions.h"
#include "permissions/texts.h"
#include "settings_window/box_ui.h"
#include "settings_window/window_ui.h"
#include "shots/keys.h"
#include "style/symbol.h"
#include "ui/flow_layout.h"
#include "ui/globals.h"
#include "windows/place.h"

namespace settings_window {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QVBoxLayout* page_column(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The program that opens the desktop's keyboard shortcut settings; none
// where this desktop has none installed.
std::optional<std::vector<std::string>> keyboard_settings() {
    return commands::settings_argv(
        "keyboard", qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(), [](const std::string& program) {
            return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
        });
}

}  // namespace

QWidget* SettingsWindow::render_clipboard(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);

    column->addWidget(heading("Clipboard History:"));
    column->addWidget(check_row("clip-history", "Keep a history of what's copied (not passwords: their apps mark them)",
                                s.clipboard_history,
                                [](settings::Settings& st) { st.clipboard_history = !st.clipboard_history; }));
    auto* keep = new QWidget;
    auto* keep_row = new QHBoxLayout(keep);
    keep_row->setContentsMargins(22, 0, 0, 0);
    keep_row->setSpacing(4);
    auto* keep_text = label("Keep the last", 12, secondary);
    keep_text->setContentsMargins(0, 0, 4, 0);
    keep_row->addWidget(keep_text);
    const std::uint64_t counts[] = {50, 200, 1000};
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t n = counts[i];
        keep_row->addWidget(chip(
            QString("keep%1").arg(i), QString::number(n), s.clipboard_keep == n,
            [n](settings::Settings& st) { st.clipboard_keep = n; }, 3, 12));
    }
    keep_row->addStretch(1);
    // Clearing takes a second click: pinned clips stay, the others are gone for good.
    auto* clear = static_cast<Box*>(pill("clear-clips", "Clear History", 24, 12, {}));
    clear->on_click([clear] {
        if (!clear->property("armed").toBool()) {
            clear->setProperty("armed", true);
            if (auto* text = clear->findChild<QLabel*>("clear-clips-text"))
                text->setText("Click Again to Clear");
            return;
        }
        clear->setProperty("armed", false);
        if (auto* text = clear->findChild<QLabel*>("clear-clips-text"))
            text->setText("Clear History");
        clips::clear();
    });
    keep_row->addWidget(clear);
    column->addWidget(keep);

    column->addWidget(heading("Return on a clip or an emoji:"));
    auto* paste = new QWidget;
    auto* paste_row = new QHBoxLayout(paste);
    paste_row->setContentsMargins(0, 0, 0, 0);
    paste_row->setSpacing(4);
    paste_row->addWidget(chip(
        "paste0", "Pastes it into the app in front", s.paste_on_return,
        [](settings::Settings& st) { st.paste_on_return = true; }, 3, 12));
    paste_row->addWidget(chip(
        "paste1", "Only copies it", !s.paste_on_return, [](settings::Settings& st) { st.paste_on_return = false; }, 3,
        12));
    paste_row->addStretch(1);
    column->addWidget(paste);
    if (s.paste_on_return && !permissions::allowed(permissions::Permission::Accessibility))
        column->addWidget(
            warning("Pasting into other apps needs an X11 session, which this system doesn't offer. "
                    "Until then, Return copies.",
                    nullptr));
    auto* note = label("Ctrl+Return copies, whichever this is.", 11, secondary);
    note->setContentsMargins(0, 4, 0, 0);
    column->addWidget(note);

    column->addWidget(heading("Shortcuts, from any app:"));
    auto shortcut_row = [&](const QString& title, const QString& subtitle, int id, Recording slot,
                            std::uint32_t hot_key) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 3, 0, 3);
        layout->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(title, 13, style::to_qcolor(palette_.text)));
        texts->addWidget(wrapped(label(subtitle, 11, secondary)));
        if (hotkeys::taken(hot_key))
            texts->addWidget(taken_note(id));
        layout->addLayout(texts, 1);
        layout->addWidget(recorder(id, slot, s));
        column->addWidget(row);
    };
    shortcut_row("Clipboard History", "Quick Open's list of what's been copied", 100, {Recording::Clipboard, 0},
                 hotkeys::kClipboardHistory);
    shortcut_row("Emoji & Symbols", "Quick Open's emoji, or type : and a name there", 101, {Recording::Emoji, 0},
                 hotkeys::kEmoji);
    return page;
}

QWidget* SettingsWindow::render_windows(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    if (!permissions::allowed(permissions::Permission::Accessibility))
        column->addWidget(
            warning("Moving other apps' windows needs an X11 session, which this system doesn't offer.", nullptr));
    column->addWidget(heading("Shortcuts, from any app:"));
    // The presets, then the gaps; the gaps go onto a line of their own when the page is narrow.
    auto* presets = new QWidget;
    auto* row = new ui::FlowLayout(presets, 8);
    const std::tuple<const char*, const char*, int> kPresets[] = {
        {"preset-rectangle", "Use Rectangle's", 0},
        {"preset-spectacle", "Use Spectacle's", 1},
        {"preset-none", "Clear All", 2},
    };
    for (const auto& [id, text, preset] : kPresets)
        row->addWidget(pill(id, text, 24, 12,
                            [p = preset] { settings::update([p](settings::Settings& st) { apply_preset(st, p); }); }));
    auto* gap = new QWidget;
    auto* gap_row = new QHBoxLayout(gap);
    gap_row->setContentsMargins(8, 0, 0, 0);
    gap_row->setSpacing(8);
    gap_row->addWidget(label("Gap", 12, secondary));
    const float gaps[] = {0, 4, 8, 12};
    for (int i = 0; i < 4; ++i) {
        const float g = gaps[i];
        gap_row->addWidget(chip(
            QString("gap%1").arg(i), QString::number(static_cast<int>(g)), near(s.window_gap, g),
            [g](settings::Settings& st) { st.window_gap = g; }, 3, 12, 8));
    }
    row->addWidget(gap);
    column->addWidget(presets);
    auto* hint = label(
        "A half pressed again goes to two thirds, then a third. Quick Open finds them all too "
        "(\"left half\", \"next display\").",
        11, secondary);
    hint->setWordWrap(true);
    hint->setContentsMargins(0, 4, 0, 4);
    column->addWidget(hint);
    const auto places = windows::all_places();
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto& place = windows::info(places[i]);
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(8);
        auto* icon = new QLabel;
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(style::symbol_icon(place.symbol, style::to_qcolor(palette_.text), 13).pixmap(13, 13));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(qs(place.title), 13, style::to_qcolor(palette_.text)));
        if (hotkeys::taken(hotkeys::kFirstPlace + static_cast<std::uint32_t>(i)))
            texts->addWidget(taken_note(200 + static_cast<int>(i)));
        layout->addLayout(texts, 1);
        layout->addWidget(recorder(200 + static_cast<int>(i), {Recording::Place, static_cast<std::uint8_t>(i)}, s));
        column->addWidget(line);
    }
    return page;
}

QWidget* SettingsWindow::render_screenshots(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    column->addWidget(heading("Shortcuts, from any app:"));
    const std::set<shots::Action> refused =
        ui::has_global<shots::Taken>() ? ui::global<shots::Taken>().actions : std::set<shots::Action>{};
    for (std::size_t p = 0; p < kShotOrder.size(); ++p) {
        const std::uint8_t a = kShotOrder[p];
        const auto& shot = shot_rows()[a];
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 3, 0, 3);
        layout->setSpacing(8);
        auto* icon = new QLabel;
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(style::symbol_icon(shot.symbol, style::to_qcolor(palette_.text), 13).pixmap(13, 13));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(qs(shot.title), 13, style::to_qcolor(palette_.text)));
        texts->addWidget(wrapped(label(qs(shot.description), 11, secondary)));
        if (refused.count(static_cast<shots::Action>(a)))
            texts->addWidget(taken_note(static_cast<int>(p)));
        layout->addLayout(texts, 1);
        layout->addWidget(recorder(static_cast<int>(p), {Recording::Shot, a}, s));
        column->addWidget(line);
    }
    const auto held = shots::held_by_system(s.shots);
    if (!held.empty()) {
        QStringList texts;
        for (const auto& h : held)
            texts << QString::fromStdString(h);
        // The button only where there is a settings page to open.
        QWidget* open = nullptr;
        if (const auto argv = keyboard_settings()) {
            open = pill("keyboard-shortcuts", "Open", 24, 12, [argv = *argv] {
                QStringList args;
                for (std::size_t i = 1; i < argv.size(); ++i)
                    args << QString::fromStdString(argv[i]);
                if (!QProcess::startDetached(QString::fromStdString(argv[0]), args) && startup::hooks().notice)
                    startup::hooks().notice("Couldn't Open It", "The desktop's keyboard settings didn't start.");
            });
        }
        column->addWidget(
            warning(QString("The desktop's own screenshot keys still take %1. Turn them off in Settings > "
                            "Keyboard > Keyboard Shortcuts > Screenshots.")
                        .arg(texts.join(" and ")),
                    open));
    }

    // Recordings here show the pointer but not its clicks, and a window is
    // captured by its frame, without a shadow: no rows for those two.
    using Switch = bool settings::Shots::*;
    auto shot_row = [&](const char* id, const QString& text, Switch field) {
        column->addWidget(check_row(id, text, s.shots.*field,
                                    [field](settings::Settings& st) { st.shots.*field = !(st.shots.*field); }));
    };
    auto note = [&](const QString& text) {
        auto* l = label(text, 11, secondary);
        l->setWordWrap(true);
        l->setContentsMargins(22, 0, 0, 0);
        column->addWidget(l);
        return l;
    };
    column->addWidget(heading("After capturing:"));
    shot_row("shot-copy", "Copy it to the clipboard", &settings::Shots::copy);
    shot_row("shot-preview", "Show it in the corner (drag it into an app, or edit it)", &settings::Shots::preview);
    note(QString("%1 puts the keyboard on the newest one in the corner, else on the recording bar or a pinned shot.")
             .arg(QString::fromStdString(hotkeys::linux_label(hotkeys::kFocusCardKeys))))
        ->setObjectName("card-key");
    shot_row("shot-save", "Save it to a folder", &settings::Shots::save);
    const std::string home = home_folder();
    const std::string shown = s.shots.folder.value_or(user_dirs::folder("DESKTOP", "Desktop", home));
    auto* folders = new QWidget;
    auto* folder_row = new QHBoxLayout(folders);
    folder_row->setContentsMargins(22, 0, 0, 0);
    folder_row->setSpacing(4);
    const std::pair<const char*, const char*> places[] = {
        {"Desktop", "DESKTOP"}, {"Pictures", "PICTURES"}, {"Downloads", "DOWNLOAD"}};
    for (const auto& [name, key] : places) {
        const std::string folder = user_dirs::folder(key, name, home);
        const std::string n = name, k = key;
        folder_row->addWidget(chip(
            name, name, settings::same_path(folder, shown),
            [n, k](settings::Settings& st) { st.shots.folder = user_dirs::folder(k, n, home_folder()); }, 3, 12));
    }
    folder_row->addStretch(1);
    column->addWidget(folders);
    note("Save (in the corner or the editor) saves there too.");
    shot_row("shot-sound", "Play the camera sound", &settings::Shots::sound);
    column->addWidget(heading("Screen recordings:"));
    shot_row("record-audio", "Record the microphone too", &settings::Shots::record_audio);
    note(
        "Saved as MP4 in the folder above (the Desktop, else). Stop one from the status icon (●) or the "
        "recording bar, Quick Open, or its shortcut again.");
    shot_row("tidy-shots", "Keep the Desktop tidy: move screenshots on it into a Screenshots folder",
             &settings::Shots::tidy_desktop);
    return page;
}

QWidget* SettingsWindow::render_permissions() {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    const QColor green(0x30D158);
    auto* intro = label("What Tolvane needs from the system, and why. This updates as they're allowed.", 12, secondary);
    intro->setWordWrap(true);
    intro->setContentsMargins(0, 4, 0, 12);
    column->addWidget(intro);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    bool any = false;
    for (std::size_t i = 0; i < permissions::kPermissionCount; ++i) {
        const auto p = static_cast<permissions::Permission>(i);
        // A row the user can't change stays out.
        if (permissions::nothing_to_decide(p))
            continue;
        any = true;
        const auto& info = permissions::text(p);
        const bool granted = permissions::allowed(p);
        const bool available = granted || permissions::available(p);
        auto* card = new Box;
        card->setObjectName(QString("permission%1").arg(i));
        card->setProperty("granted", granted);
        card->setProperty("available", available);
        card->set_radius(8);
        if (granted) {
            QColor border = green, fill = green;
            border.setAlphaF(0.35f);
            fill.setAlphaF(0.06f);
            card->set_border(border);
            card->set_fill(fill);
        } else {
            card->set_border(style::to_qcolor(palette_.glass_border));
            card->set_fill(style::to_qcolor(palette_.glass));
        }
        auto* layout = new QHBoxLayout(card);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(12);
        auto* icon = new Box;
        icon->setFixedSize(32, 32);
        icon->set_radius(8);
        icon->set_fill(QColor::fromRgb(info.tint));
        auto* icon_layout = new QHBoxLayout(icon);
        icon_layout->setContentsMargins(0, 0, 0, 0);
        auto* symbol = new QLabel;
        symbol->setPixmap(style::symbol_icon(info.symbol, Qt::white, 16).pixmap(16, 16));
        symbol->setAlignment(Qt::AlignCenter);
        icon_layout->addWidget(symbol);
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(label(qs(info.title), 13, style::to_qcolor(palette_.text), 600));
        auto* description = label(qs(info.description), 12, secondary);
        description->setWordWrap(true);
        texts->addWidget(description);
        if (!granted && available) {
            auto* hint = label(qs(info.hint), 11, style::to_qcolor(palette_.text_tertiary));
            hint->setWordWrap(true);
            texts->addWidget(hint);
        }
        layout->addLayout(texts, 1);
        if (granted) {
            auto* badge = label("Allowed", 12, green, 500);
            badge->setObjectName(QString("allowed%1").arg(i));
            auto* tick = new QLabel;
            tick->setPixmap(style::symbol_icon("checkmark.circle.fill", green, 14).pixmap(14, 14));
            layout->addWidget(tick);
            layout->addWidget(badge);
        } else if (!available) {
            // Nothing to ask for: this system doesn't have it.
            auto* none = label("Not available on this system", 12, secondary, 500);
            none->setObjectName(QString("unavailable%1").arg(i));
            layout->addWidget(none);
        } else {
            layout->addWidget(pill(QString("allow%1").arg(i), "Allow…", 28, 13, [p] { permissions::ask(p); }));
        }
        cards->addWidget(card);
    }
    if (!any) {
        auto* none = label(
            "Nothing to allow: Linux lets Tolvane read your files and use the clipboard, and your "
            "session decides whether it can type and capture the screen.",
            12, secondary);
        none->setObjectName("nothing-to-allow");
        none->setWordWrap(true);
        cards->addWidget(none);
    }
    column->addLayout(cards);
    auto* welcome_row = new QWidget;
    auto* welcome_layout = new QHBoxLayout(welcome_row);
    welcome_layout->setContentsMargins(0, 16, 0, 0);
    auto* welcome = pill("welcome", "Show the Welcome Again", 26, 13, [] {
        if (startup::hooks().open_onboarding)
            startup::hooks().open_onboarding();
    });
    welcome->setEnabled(static_cast<bool>(startup::hooks().open_onboarding));
    welcome_layout->addWidget(welcome);
    welcome_layout->addStretch(1);
    column->addWidget(welcome_row);
    return page;
}

}  // namespace settings_window

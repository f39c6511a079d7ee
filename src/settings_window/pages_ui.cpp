// The General, Quick Open, Sidebar and Advanced pages.
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "macos/files.h"
#include "native/user_dirs.h"
#include "quick_panel/fonts.h"
#include "settings_window/box_ui.h"
#include "settings_window/window_ui.h"
#include "style/symbol.h"
#include "style/texts.h"
#include "tools/tools.h"
#include "ui/flow_layout.h"
#include "ui/keys.h"

namespace settings_window {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Children side by side, wrapping onto further lines where the page is too narrow.
QWidget* lines_of(const std::vector<QWidget*>& children, int spacing = 4) {
    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row, spacing);
    for (QWidget* child : children)
        flow->addWidget(child);
    return row;
}

QVBoxLayout* page_column(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The trash's name, worked out once per run.
const QString& trash_name() {
    static const QString name = QString::fromUtf8(macos::trash_word());
    return name;
}

}  // namespace

QWidget* SettingsWindow::render_general(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    const std::string home = home_folder();

    column->addWidget(heading("New windows show:"));
    struct Fixed {
        const char* id;
        QString text;
        std::string folder;
    };
    const Fixed fixed[] = {
        {"nw-home", "Home", home},
        {"nw-desktop", "Desktop", user_dirs::folder("DESKTOP", "Desktop", home)},
        {"nw-documents", "Documents", user_dirs::folder("DOCUMENTS", "Documents", home)},
        {"nw-downloads", "Downloads", user_dirs::folder("DOWNLOAD", "Downloads", home)},
        {"nw-mac", QString::fromStdString(style::root_volume_name()), "/"},
    };
    std::vector<QWidget*> chips;
    for (const auto& f : fixed) {
        const bool selected = s.new_window_folder ? settings::same_path(*s.new_window_folder, f.folder)
                                                  : std::string_view(f.id) == "nw-home";
        const std::string id = f.id;
        chips.push_back(chip(f.id, f.text, selected, [id](settings::Settings& st) {
            // Computed again when clicked, by the same rule.
            const std::string h = home_folder();
            if (id == "nw-home")
                st.new_window_folder.reset();
            else if (id == "nw-mac")
                st.new_window_folder = "/";
            else if (id == "nw-desktop")
                st.new_window_folder = user_dirs::folder("DESKTOP", "Desktop", h);
            else if (id == "nw-documents")
                st.new_window_folder = user_dirs::folder("DOCUMENTS", "Documents", h);
            else
                st.new_window_folder = user_dirs::folder("DOWNLOAD", "Downloads", h);
        }));
    }
    const auto custom = custom_new_window_folder(s, home);
    auto* other = static_cast<Box*>(
        chip("nw-other", QString::fromStdString(other_chip_text(custom)), custom.has_value(), nullptr));
    other->on_click([] {
        // Asked of the desktop; the answer is stored even if this window closed meanwhile.
        choose_new_window_folder();
    });
    chips.push_back(other);
    column->addWidget(lines_of(chips));
    if (custom) {
        auto* path = label(QString::fromUtf8(custom->data(), static_cast<qsizetype>(custom->size())), 11, secondary);
        path->setObjectName("nw-path");
        path->setContentsMargins(0, 4, 0, 0);
        column->addWidget(path);
    }

    column->addWidget(heading("Typing in a window:"));
    column->addWidget(lines_of({chip("type-select", "Selects items by name", !s.typing_searches,
                                     [](settings::Settings& st) { st.typing_searches = false; }),
                                chip("type-search", "Starts a search", s.typing_searches,
                                     [](settings::Settings& st) { st.typing_searches = true; })}));

    column->addWidget(heading("Open in:"));
    for (const bool editor : {false, true}) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(4);
        auto* name = label(editor ? "Editor" : "Terminal", 12, secondary);
        name->setFixedWidth(70);
        // The label and the key sit beside the first line of chips.
        int line = name->sizeHint().height();
        layout->addWidget(name, 0, Qt::AlignTop);
        const auto& installed = tools::installed(editor);
        const auto chosen = tools::chosen(editor, s);
        if (installed.empty()) {
            layout->addWidget(label("None installed", 12, secondary), 0, Qt::AlignTop);
            layout->addStretch(1);
        } else {
            // However many are installed: they wrap onto further lines.
            std::vector<QWidget*> chips;
            for (const auto& tool : installed) {
                const std::string id(tool.id);
                chips.push_back(
                    chip(QString::fromStdString(id), QString::fromStdString(tool.name), chosen && chosen->id == tool.id,
                         [id, editor](settings::Settings& st) { (editor ? st.editor : st.terminal) = id; }));
            }
            line = chips.front()->sizeHint().height();
            layout->addWidget(lines_of(chips), 1);
        }
        name->setFixedHeight(line);
        // The file manager's Open in Terminal / Open in Editor keys, as Linux has them.
        const auto key = ui::linux_key(editor ? "cmd-alt-e" : "cmd-alt-t");
        const QString keys = key ? QString::fromStdString(ui::menu_key(*key)) : QString();
        auto* hint = label(keys, 11, style::to_qcolor(palette_.text_tertiary));
        hint->setFixedHeight(line);
        layout->addWidget(hint, 0, Qt::AlignTop);
        column->addWidget(row);
    }

    column->addWidget(heading("Default folder viewer:"));
    auto* viewer_row = new QWidget;
    auto* viewer_layout = new QHBoxLayout(viewer_row);
    viewer_layout->setContentsMargins(0, 0, 0, 0);
    viewer_layout->setSpacing(12);
    auto* says = label(default_viewer_ ? "Folders other apps show open in Tolvane."
                                       : "Folders other apps show open in the desktop's file manager.",
                       12, secondary);
    says->setObjectName("viewer-says");
    says->setWordWrap(true);
    viewer_layout->addWidget(says, 1);
    const bool use = !default_viewer_;
    viewer_layout->addWidget(pill("viewer", default_viewer_ ? "Use the Previous One Again" : "Use Tolvane", 26, 13,
                                  [this, use] { use_as_default_viewer(use); }));
    column->addWidget(viewer_row);
    if (viewer_error_) {
        auto* error =
            label(QString("That didn't work: %1").arg(QString::fromStdString(*viewer_error_)), 12, QColor(0xFF453A));
        error->setObjectName("viewer-error");
        error->setContentsMargins(0, 4, 0, 0);
        column->addWidget(error);
    }
    auto* take = check_row("take-finder", "Also open the folders other apps ask the file manager to show in Tolvane",
                           s.take_finder_windows,
                           [](settings::Settings& st) { st.take_finder_windows = !st.take_finder_windows; });
    take->setContentsMargins(0, 8, 0, 0);
    column->addWidget(take);
    auto* note = label(
        "With this on, Tolvane answers the desktop's file-manager requests (“Show in Folder” and the "
        "like) while it runs.",
        11, secondary);
    note->setWordWrap(true);
    note->setContentsMargins(22, 0, 0, 0);
    column->addWidget(note);
    return page;
}

QWidget* SettingsWindow::render_quick_open(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);

    column->addWidget(heading("Shortcut, from any app:"));
    static const char* const kPresets[] = {"cmd-space", "alt-space", "ctrl-alt-space", "shift-cmd-space", "off"};
    std::vector<QWidget*> presets;
    for (const char* spec : kPresets) {
        const std::string value = spec;
        const QString text = value == "off" ? QString("Off") : QString::fromStdString(hotkeys::linux_label(value));
        presets.push_back(chip(spec, text, s.quick_open_shortcut == value, [value](settings::Settings& st) {
            // The launcher's shortcut goes to it alone.
            hotkeys::take(st, Recording{Recording::QuickOpen, 0},
                          value == "off" ? std::nullopt : std::optional<std::string>(value));
        }));
    }
    column->addWidget(lines_of(presets));
    auto recorder_row = [&](const QString& text, int id, Recording slot, const QString& after) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(label(text, 12, secondary));
        layout->addWidget(recorder(id, slot, s));
        if (!after.isEmpty()) {
            auto* l = label(after, 11, secondary);
            l->setWordWrap(true);
            layout->addWidget(l, 1);
        } else {
            layout->addStretch(1);
        }
        column->addWidget(row);
    };
    recorder_row("Or your own:", 900, {Recording::QuickOpen, 0}, {});
    recorder_row("With selected text:", 901, {Recording::Selection, 0},
                 "translate, define, search or count what's selected, in any app");
    if (hotkeys::taken(hotkeys::kSelectedText))
        column->addWidget(taken_note(901));
    if (hotkeys::quick_open_taken()) {
        auto* taken = label("Another app uses that shortcut: pick another.", 12, QColor(0xFF453A));
        taken->setObjectName("quick-open-taken");
        taken->setContentsMargins(0, 4, 0, 0);
        column->addWidget(taken);
    }
    auto* desktop = label(
        "Super+Space may belong to the desktop (switching input sources, for one) until it's changed "
        "in Settings > Keyboard > Keyboard Shortcuts.",
        11, secondary);
    desktop->setWordWrap(true);
    desktop->setContentsMargins(0, 4, 0, 0);
    column->addWidget(desktop);

    column->addWidget(heading("Opens on:"));
    static const std::tuple<settings::QuickOpenScreen, const char*, const char*> kScreens[] = {
        {settings::QuickOpenScreen::Pointer, "screen-pointer", "The screen with the pointer"},
        {settings::QuickOpenScreen::ActiveWindow, "screen-window", "The active window's screen"},
        {settings::QuickOpenScreen::Main, "screen-main", "The main screen"},
    };
    std::vector<QWidget*> screens;
    for (const auto& [value, id, text] : kScreens)
        screens.push_back(chip(id, text, s.quick_open_screen == value,
                               [v = value](settings::Settings& st) { st.quick_open_screen = v; }));
    column->addWidget(lines_of(screens));

    column->addWidget(heading("Font:"));
    // Offered: the fonts installed when the page first shows, for the rest of the run.
    static const std::vector<quick_panel::Font> offered = [] {
        std::vector<std::string> families;
        for (const QString& f : QFontDatabase::families())
            families.push_back(f.toStdString());
        return quick_panel::offered_fonts(families);
    }();
    std::vector<QWidget*> fonts;
    for (const auto& f : offered) {
        const std::string key(f.key);
        auto* c = chip(qs(f.key), qs(f.shown), s.quick_open_font == key,
                       [key](settings::Settings& st) { st.quick_open_font = key; });
        if (!f.family.empty())
            if (auto* text = c->findChild<QLabel*>()) {
                QFont font(qs(f.family));
                font.setPixelSize(14);
                text->setFont(font);
            }
        fonts.push_back(c);
    }
    column->addWidget(lines_of(fonts));

    column->addWidget(heading("Search text size:"));
    std::vector<QWidget*> sizes;
    for (const int size : {18, 20, 22, 24, 26})
        sizes.push_back(chip(QString("text-size%1").arg(size), QString("%1 pt").arg(size),
                             near(s.quick_open_text_size, static_cast<float>(size)),
                             [size](settings::Settings& st) { st.quick_open_text_size = static_cast<float>(size); }));
    column->addWidget(lines_of(sizes));

    column->addWidget(heading("Looks like:"));
    const auto panel_font = quick_panel::font(s);
    auto* preview = new Box;
    preview->setObjectName("preview");
    preview->set_radius(12);
    preview->set_border(style::to_qcolor(palette_.glass_border));
    preview->set_fill(style::to_qcolor(palette_.surface));
    auto* inside = new QVBoxLayout(preview);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);
    QColor faint = style::to_qcolor(palette_.text);
    faint.setAlphaF(faint.alphaF() * 0.36f);
    auto* search = label("Search for apps, commands and files…", static_cast<int>(panel_font.size), faint);
    search->setObjectName("preview-search");
    QFont search_font = search->font();
    if (!panel_font.family.empty())
        search_font.setFamily(QString::fromStdString(panel_font.family));
    search->setFont(search_font);
    // One line where the page is wide enough for it, as in the panel.
    search->setWordWrap(true);
    search->setMinimumHeight(static_cast<int>(panel_font.size) + 34);
    search->setContentsMargins(18, 0, 18, 0);
    inside->addWidget(search);
    auto* line = new Box;
    line->setFixedHeight(1);
    line->set_fill(style::to_qcolor(palette_.separator));
    inside->addWidget(line);
    auto* result = new Box;
    result->set_radius(8);
    QColor tint = style::to_qcolor(palette_.text);
    tint.setAlphaF(tint.alphaF() * 0.07f);
    result->set_fill(tint);
    result->setFixedHeight(40);
    auto* result_row = new QHBoxLayout(result);
    result_row->setContentsMargins(10, 0, 10, 0);
    result_row->setSpacing(10);
    auto* icon = new Box;
    icon->setFixedSize(20, 20);
    icon->set_radius(5);
    icon->set_fill(QColor(0x0A84FF));
    auto* icon_layout = new QHBoxLayout(icon);
    icon_layout->setContentsMargins(0, 0, 0, 0);
    auto* pie = new QLabel;
    pie->setPixmap(style::symbol_icon("chart.pie.fill", Qt::white, 11).pixmap(11, 11));
    pie->setAlignment(Qt::AlignCenter);
    icon_layout->addWidget(pie);
    result_row->addWidget(icon);
    auto* name = label("Disk Usage", 14, style::to_qcolor(palette_.text));
    result_row->addWidget(name);
    result_row->addWidget(label("Tolvane", 13, secondary));
    result_row->addStretch(1);
    result_row->addWidget(label("Command", 13, secondary));
    for (QLabel* l : result->findChildren<QLabel*>())
        if (!panel_font.family.empty()) {
            QFont f = l->font();
            f.setFamily(QString::fromStdString(panel_font.family));
            l->setFont(f);
        }
    auto* result_margin = new QWidget;
    auto* margin = new QVBoxLayout(result_margin);
    margin->setContentsMargins(8, 4, 8, 4);
    margin->addWidget(result);
    inside->addWidget(result_margin);
    auto* preview_margin = new QWidget;
    auto* outer = new QVBoxLayout(preview_margin);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->addWidget(preview);
    column->addWidget(preview_margin);
    return page;
}

QWidget* SettingsWindow::render_sidebar(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    column->addWidget(heading("Show these items in the sidebar:"));
    using Switch = bool settings::Sidebar::*;
    // AirDrop and iCloud Drive never show in the sidebar here: no rows for them.
    const std::tuple<const char*, QString, Switch> rows[] = {
        {"sb-recents", "Recents", &settings::Sidebar::recents},
        {"sb-disks", "External disks", &settings::Sidebar::external_disks},
        {"sb-cloud", "Cloud storage", &settings::Sidebar::cloud_storage},
        {"sb-network", "Network", &settings::Sidebar::network},
        {"sb-tags", "Tags", &settings::Sidebar::tags},
        {"sb-trash", trash_name(), &settings::Sidebar::trash},
    };
    for (const auto& [id, text, field] : rows)
        column->addWidget(check_row(id, text, s.sidebar.*field,
                                    [f = field](settings::Settings& st) { st.sidebar.*f = !(st.sidebar.*f); }));
    auto* restore = new QWidget;
    auto* layout = new QHBoxLayout(restore);
    layout->setContentsMargins(0, 12, 0, 0);
    // The custom list goes only on a second click.
    auto* button = pill("fav-defaults", "Restore Default Favorites", 26, 13, {});
    auto* box = static_cast<Box*>(button);
    box->on_click([box] {
        if (!box->property("armed").toBool()) {
            box->setProperty("armed", true);
            if (auto* text = box->findChild<QLabel*>("fav-defaults-text"))
                text->setText("Click Again to Restore");
            return;
        }
        settings::update([](settings::Settings& st) { st.favorites.reset(); });
    });
    layout->addWidget(button);
    layout->addStretch(1);
    column->addWidget(restore);
    return page;
}

QWidget* SettingsWindow::render_advanced(const settings::Settings& s) {
    auto* page = new QWidget;
    auto* column = page_column(page);
    auto flip = [](bool settings::Settings::*field) {
        return [field](settings::Settings& st) { st.*field = !(st.*field); };
    };
    column->addWidget(heading("Show:"));
    column->addWidget(check_row("exts", "Show all filename extensions", s.show_all_extensions,
                                flip(&settings::Settings::show_all_extensions)));
    column->addWidget(check_row("warn-ext", "Show warning before changing an extension", s.warn_extension_change,
                                flip(&settings::Settings::warn_extension_change)));
    column->addWidget(check_row("warn-trash", QString("Show warning before emptying the %1").arg(trash_name()),
                                s.warn_empty_trash, flip(&settings::Settings::warn_empty_trash)));
    column->addWidget(heading("Keep folders on top:"));
    column->addWidget(check_row("folders-top", "In windows when sorting by name", s.folders_on_top,
                                flip(&settings::Settings::folders_on_top)));
    column->addWidget(
        check_row("sizes", "Calculate all sizes", s.calculate_sizes, flip(&settings::Settings::calculate_sizes)));
    column->addWidget(heading("When performing a search:"));
    column->addWidget(lines_of({chip("scope-mac", "Search This Computer", s.search_this_mac,
                                     [](settings::Settings& st) { st.search_this_mac = true; }),
                                chip("scope-folder", "Search the Current Folder", !s.search_this_mac,
                                     [](settings::Settings& st) { st.search_this_mac = false; })}));
    column->addWidget(heading("Drawing:"));
    column->addWidget(check_row("lean-drawing", "Use less memory (two frames per window, not three)", s.lean_drawing,
                                flip(&settings::Settings::lean_drawing)));
    auto* note = wrapped(label("About 15 MB less for each big window. If scrolling stutters, turn it off.", 11,
                               style::to_qcolor(palette_.text_secondary)));
    note->setContentsMargins(24, 0, 0, 0);
    column->addWidget(note);
    return page;
}

}  // namespace settings_window

// The launcher panel on screen with a producer of fixed rows: opening and
// placing, the window following its rows, the footer and the ⌘K list
// following the selection, Escape's ladder and the hot key's toggle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "clips/history.h"
#include "commands/lookup.h"
#include "emoji/table.h"
#include "listing/entry.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing_support::wait_for;

Item answer(std::string title, std::string copy) {
    return Item::Answer{std::move(title), std::move(copy), "", "Calculator", "equal", 0x0A84FF};
}

Item file(std::string path) {
    listing::Entry e;
    e.name = listing::SharedText(path.substr(path.rfind('/') + 1));
    e.path = std::move(path);
    return Item::File{std::move(e)};
}

// While set, the rows of a query ending in "x" wait (at most ten seconds).
std::atomic<bool>& held() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Rows by the typed text: a sum answers, "notes" finds three files.
Output fixed_rows(const std::string& query) {
    if (query.ends_with("x"))
        for (int i = 0; i < 1000 && held().load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Output out;
    if (query == "2+2") {
        out.items = {answer("4", "4")};
        out.sections = {{0, "Calculator"}};
    } else if (query.starts_with("key:")) {  // a catalogue command by its key
        if (auto command = commands::by_key(query.substr(4))) {
            out.items = {Item::Command{*command}};
            out.sections = {{0, "Commands"}};
        }
    } else if (query == "photo") {
        out.items = {file("/home/u/photo.png")};
        out.sections = {{0, "Files"}};
    } else if (query == "notes") {
        out.items = {file("/home/u/notes.txt"), file("/home/u/notes.md"), file("/home/u/old/notes")};
        out.sections = {{0, "Files"}};
    }
    return out;
}

// The emoji mode's rows: the first two lines of the table's smileys, or the
// one entry that the query names by its glyph.
Output emoji_rows(std::string_view query) {
    Output out;
    const auto& table = emoji::table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (query.empty() ? i < 18 : table[i].text == query)
            out.items.push_back(Item::Emoji{&table[i]});
    out.sections = {{0, "Smileys & Emotion"}};
    return out;
}

struct Recorded {
    std::vector<std::string> copied, opened, ran;
    int closed = 0;
};

class PanelView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!settings::installed())
            settings::install(settings::Settings{});
        recorded = std::make_shared<Recorded>();
        set_ports([r = recorded] {
            Ports p = app_ports(
                [](std::string query, Mode mode, const search::Search*, Extra, const ui::StopFlag&) {
                    return mode == Mode::Emoji ? emoji_rows(query) : fixed_rows(query);
                },
                nullptr);
            p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
            p.copy_text = [r](const std::string& text) {
                r->copied.push_back(text);
                return true;
            };
            p.open_path = [r](const std::string& path, std::function<void()>) { r->opened.push_back(path); };
            p.run_command = [r](const commands::Run&) {
                r->ran.push_back("run");
                return true;
            };
            return p;
        });
    }
    void TearDown() override {
        if (panel_window())
            open(std::nullopt, 0);  // toggles it away
        wait_for([] { return panel_window() == nullptr; });
    }

    static quick_panel::PanelView* view() {
        QWidget* w = panel_window();
        return w ? w->findChild<quick_panel::PanelView*>() : nullptr;
    }
    static void type(const QString& text) {
        QLineEdit* field = view()->field();
        field->clear();
        QTest::keyClicks(field, text);
    }
    static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view()->field(), static_cast<Qt::Key>(k), mods);
    }
    // Whether the first row is the command of this title.
    static bool shows(const std::string& title) {
        const auto& items = view()->panel()->items;
        const auto* row = items.empty() ? nullptr : items[0].as<Item::Command>();
        return row && row->command.title == title;
    }

    std::shared_ptr<Recorded> recorded;
};

TEST_F(PanelView, OpensCentredNearTheTopAndFitsItsContent) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    QWidget* window = panel_window();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->width(), 680);
    EXPECT_EQ(window->x(), screen.x() + (screen.width() - 680) / 2);
    EXPECT_EQ(window->y(), static_cast<int>(screen.y() + screen.height() * 0.22));
    // No rows: the message line, the search row and the footer.
    EXPECT_TRUE(wait_for([&] { return window->height() == 44 + 56 + 40 + 12; }));
    const int top = window->y();

    type("notes");
    // A header and three rows: 30 + 120 high list.
    ASSERT_TRUE(wait_for([&] { return window->height() == 150 + 56 + 40 + 12; })) << window->height();
    EXPECT_EQ(window->y(), top);  // grows downwards
    EXPECT_EQ(view()->footer_texts(), (std::pair<QString, QString>{"Open File", "Actions"}));

    type("nothing here");
    EXPECT_TRUE(wait_for([&] { return view()->panel()->items.empty(); }));
    EXPECT_EQ(view()->footer_texts(), (std::pair<QString, QString>{"", ""}));
    EXPECT_TRUE(wait_for([&] { return window->height() == 44 + 56 + 40 + 12; }));
}

TEST_F(PanelView, FooterAndActionsListFollowTheSelection) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("2+2");
    ASSERT_TRUE(wait_for([] { return view()->panel()->items.size() == 1; }));
    EXPECT_EQ(view()->footer_texts(), (std::pair<QString, QString>{"Copy Answer", "Actions"}));

    key(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([] { return view()->panel()->actions_at.has_value(); }));
    const auto actions = view()->panel()->actions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(view()->footer_texts(), (std::pair<QString, QString>{QString::fromStdString(actions[0].label), "Back"}));
    // The window makes room for the list: rows of 36 under a 30 high header.
    QWidget* window = panel_window();
    const int want = static_cast<int>(actions.size()) * 36 + 30 + 56 + 40 + 12;
    EXPECT_TRUE(wait_for([&] { return window->height() == want; })) << window->height() << " " << want;

    key(Qt::Key_Escape);  // closes the list only
    ASSERT_TRUE(wait_for([] { return !view()->panel()->actions_at.has_value(); }));
    EXPECT_EQ(view()->footer_texts(), (std::pair<QString, QString>{"Copy Answer", "Actions"}));

    type("notes");
    ASSERT_TRUE(wait_for([] { return view()->panel()->items.size() == 3; }));
    key(Qt::Key_Down);
    EXPECT_EQ(view()->panel()->selected, 1u);
    key(Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return !recorded->opened.empty(); }));
    EXPECT_EQ(recorded->opened, std::vector<std::string>{"/home/u/notes.md"});
    EXPECT_TRUE(wait_for([] { return panel_window() == nullptr; }));  // a chosen file closes the panel
}

// An image's ⌘K list is longer than the room the panel gives it: walking it
// by keys, both ways round, keeps the selected action drawn whole inside the
// list, and no action is drawn under the footer.
TEST_F(PanelView, ALongActionsListScrollsToTheSelectedAction) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("photo");
    ASSERT_TRUE(wait_for([] { return view()->panel()->items.size() == 1; }));
    key(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([] { return view()->panel()->actions_at.has_value(); }));
    const std::size_t count = view()->panel()->actions().size();
    QWidget* window = panel_window();
    ASSERT_TRUE(wait_for([&] { return window->height() == static_cast<int>(view()->fit_height() + 0.5f); }));
    const int list_top = 56;
    const int footer_top = view()->height() - 40;
    ASSERT_GT(static_cast<int>(count) * 36 + 30, footer_top - list_top) << "the list fits: nothing to scroll";

    auto check = [&](const char* way) {
        const std::size_t at = *view()->panel()->actions_at;
        SCOPED_TRACE(std::string(way) + " at action " + std::to_string(at) + " of " + std::to_string(count));
        view()->repaint();
        bool seen = false;
        for (const auto& hit : view()->hits()) {
            if (hit.kind != quick_panel::PanelView::Hit::Action)
                continue;
            EXPECT_GE(hit.box.top(), list_top);
            EXPECT_LE(hit.box.bottom(), footer_top);
            seen = seen || hit.index == at;
        }
        EXPECT_TRUE(seen);
    };
    for (std::size_t i = 0; i < count; ++i) {
        check("down");
        key(Qt::Key_Down);
    }
    ASSERT_EQ(view()->panel()->actions_at, 0u);  // round to the top again
    key(Qt::Key_Up);                             // and to the last from there
    ASSERT_EQ(view()->panel()->actions_at, count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        check("up");
        key(Qt::Key_Up);
    }
}

// The first Enter on a command that asks first puts its question in the
// row: the whole question is drawn, with the key that goes ahead.
TEST_F(PanelView, AnArmedRowShowsItsWholeQuestion) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    for (const char* key : {"clear-clipboard", "empty-trash"}) {
        SCOPED_TRACE(key);
        const auto command = commands::by_key(key);
        ASSERT_TRUE(command && command->confirm);
        type(QString("key:") + key);
        ASSERT_TRUE(wait_for([&] { return shows(command->title); }));
        QTest::keyClick(view()->field(), Qt::Key_Return);
        ASSERT_TRUE(wait_for([] { return view()->panel()->confirming == std::optional<std::size_t>(0); }));
        view()->repaint();
        bool seen = false;
        for (const auto& hit : view()->hits())
            if (hit.kind == quick_panel::PanelView::Hit::Row && hit.index == 0) {
                EXPECT_EQ(hit.detail.toStdString(), *command->confirm);
                seen = true;
            }
        EXPECT_TRUE(seen);
        EXPECT_NE(panel_window(), nullptr) << "the first Enter only asks";
    }
    EXPECT_TRUE(recorded->ran.empty());
}

// A capture command shows its global shortcut as caps; one without a
// shortcut shows none, and a shortcut set in Settings shows at once.
TEST_F(PanelView, CommandRowsShowTheirShortcuts) {
    settings::update([](settings::Settings& s) {
        s.shots.screen = "shift-cmd-3";
        s.shots.window.reset();
    });
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    auto caps_of = [](const char* key) {
        type(QString("key:") + key);
        const auto command = commands::by_key(key);
        EXPECT_TRUE(command);
        EXPECT_TRUE(wait_for([&] { return command && shows(command->title); }));
        view()->repaint();
        QStringList caps{"no row"};
        for (const auto& hit : view()->hits())
            if (hit.kind == quick_panel::PanelView::Hit::Row && hit.index == 0)
                caps = hit.caps;
        return caps;
    };
    EXPECT_EQ(caps_of("shot:Capture Screen"), (QStringList{"⇧", "Super", "3"}));
    EXPECT_EQ(caps_of("shot:Capture Window"), QStringList{});
    settings::update([](settings::Settings& s) { s.shots.window = "ctrl-alt-w"; });
    EXPECT_EQ(caps_of("shot:Capture Window"), (QStringList{"Ctrl", "Alt", "W"}));
    settings::update([](settings::Settings& s) { s.shots.window.reset(); });
}

// Typing after the first Enter takes the question back at once: an Enter
// pressed before the new rows arrive answers nothing.
TEST_F(PanelView, TypingOnTakesBackTheQuestion) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("key:empty-trash");
    ASSERT_TRUE(wait_for([] { return shows(commands::by_key("empty-trash")->title); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait_for([] { return view()->panel()->confirming.has_value(); }));
    held().store(true);  // the rows of what is typed next wait
    QTest::keyClick(view()->field(), Qt::Key_X);
    EXPECT_FALSE(view()->panel()->confirming.has_value());
    key(Qt::Key_Return);
    held().store(false);
    EXPECT_TRUE(recorded->ran.empty()) << "the Trash was emptied without its question";
    EXPECT_NE(panel_window(), nullptr);
}

TEST_F(PanelView, EnterCopiesTheAnswerAndEscapeCloses) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("2+2");
    ASSERT_TRUE(wait_for([] { return view()->panel()->items.size() == 1; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return !recorded->copied.empty(); }));
    EXPECT_EQ(recorded->copied.front(), "4");

    if (!panel_window())
        open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(wait_for([] { return panel_window() == nullptr; }));
}

TEST_F(PanelView, HotKeysToggleAndSwitchModes) {
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    // The second press closes it.
    open(std::nullopt, 0);
    EXPECT_TRUE(wait_for([] { return panel_window() == nullptr; }));

    // Clipboard History over the normal panel switches it in place.
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    QWidget* first = panel_window();
    show_mode(1);
    EXPECT_EQ(panel_window(), first);
    EXPECT_EQ(view()->panel()->mode, Mode::Clipboard);
    EXPECT_EQ(view()->field()->placeholderText(), "Search what's been copied…");
    // Outside the normal mode the list is always 440 high.
    EXPECT_TRUE(wait_for([&] { return first->height() == 44 + 440 + 56 + 40 + 12; })) << first->height();
    // Its own key again closes it.
    show_mode(1);
    EXPECT_TRUE(wait_for([] { return panel_window() == nullptr; }));

    // A query opens the panel when none is open, in the emoji mode it keeps.
    show_mode(2);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    show_query("smile");
    EXPECT_EQ(view()->panel()->mode, Mode::Emoji);
    EXPECT_EQ(view()->field()->text(), "smile");
}

// Every emoji cell is drawn in colour: the colour emoji font comes before
// the text font, whose plain grey outlines of many smileys would show instead.
TEST_F(PanelView, EmojiCellsAreDrawnInColour) {
    show_mode(2);
    ASSERT_TRUE(wait_for([] { return view() && !view()->panel()->items.empty(); }));
    QImage image;
    std::vector<quick_panel::PanelView::Hit> cells;
    ASSERT_TRUE(wait_for([&] {
        image = view()->grab().toImage();
        cells.clear();
        for (const auto& hit : view()->hits())
            if (hit.kind == quick_panel::PanelView::Hit::Cell)
                cells.push_back(hit);
        return !cells.empty();
    }));
    const qreal ratio = image.devicePixelRatio();
    for (const auto& cell : cells) {
        const QRect box = QRectF(cell.box.topLeft() * ratio, cell.box.size() * ratio).toRect() & image.rect();
        int coloured = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() > 120 && c.value() > 120)
                    ++coloured;
            }
        const auto* e = view()->panel()->items[cell.index].as<Item::Emoji>();
        EXPECT_GT(coloured, 20) << (e ? std::string(e->emoji->text) : std::string("?"));
    }
}

// A joined sequence draws as the one picture the font makes of it, inside its
// cell, not as its parts side by side.
TEST_F(PanelView, JoinedEmojiDrawAsOneGlyphInTheirCell) {
    show_mode(2);
    ASSERT_TRUE(wait_for([] { return view() && !view()->panel()->items.empty(); }));
    for (const char* glyph : {"👩‍❤️‍👨", "👨‍❤️‍👨", "👩‍❤️‍👩", "❤️‍🔥",
                              "❤️‍🩹", "🏳️‍🌈"}) {
        SCOPED_TRACE(glyph);
        const auto& table = emoji::table();
        ASSERT_TRUE(std::any_of(table.begin(), table.end(), [&](const emoji::Emoji& e) { return e.text == glyph; }));
        show_query(glyph);
        QImage image;
        QRectF cell;
        ASSERT_TRUE(wait_for([&] {
            const auto& items = view()->panel()->items;
            if (items.size() != 1 || items[0].as<Item::Emoji>()->emoji->text != glyph)
                return false;
            image = view()->grab().toImage();
            cell = QRectF();
            for (const auto& hit : view()->hits())
                if (hit.kind == quick_panel::PanelView::Hit::Cell)
                    cell = hit.box;
            return !cell.isEmpty();
        }));
        // The coloured pixels across the whole width of the cell's line.
        const qreal ratio = image.devicePixelRatio();
        const QRect box = QRectF(cell.topLeft() * ratio, cell.size() * ratio).toRect();
        QRect drawn;
        for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() > 80 && c.value() > 80)
                    drawn |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(drawn))
            << "drawn " << drawn.left() << ".." << drawn.right() << " in " << box.left() << ".." << box.right();
        // One glyph is about as wide as it is tall.
        EXPECT_LE(drawn.width(), drawn.height() * 13 / 10) << drawn.width() << " x " << drawn.height();
    }
}

// Every emoji the application lists draws as a picture: none is the empty box
// of a character the colour font doesn't have (the table may be newer than
// the installed font).
TEST(EmojiWiring, EveryListedEmojiHasAGlyph) {
    Ports p = app_ports(nullptr, nullptr);
    set_producer_ports(p);
    const Output out = p.produce("", Mode::Emoji, nullptr, {}, ui::StopFlag());
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    std::size_t emoji = 0;
    for (const auto& item : out.items) {
        const auto* e = item.as<Item::Emoji>()->emoji;
        if (e->group == "Text Symbols")
            continue;
        ++emoji;
        // Drawn without the presentation selector, as the panel draws it.
        QString text = QString::fromUtf8(e->text.data(), qsizetype(e->text.size()));
        text.remove(QChar(0xFE0F));
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const auto& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << e->name << " has no glyph in " << run.rawFont().familyName().toStdString();
    }
    EXPECT_GT(emoji, 1800u);
}

// A copied picture shows in the clipboard history: its row's thumbnail and
// the preview draw the PNG the history keeps in its folder by file name.
TEST_F(PanelView, ACopiedPictureShowsInTheListAndThePreview) {
    const std::filesystem::path folder = clips::index().parent_path();
    std::filesystem::create_directories(folder);
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "00000000000000aa.png").string())));
    clips::Clip clip;
    clip.id = 1;
    clip.what.value = clips::What::Image{"00000000000000aa.png", 64, 48, 7};
    set_ports([clip] {
        Ports p = app_ports(
            [clip](std::string, Mode mode, const search::Search*, Extra, const ui::StopFlag&) {
                Output out;
                if (mode == Mode::Clipboard) {
                    out.items = {Item::Clip{clip}};
                    out.sections = {{0, "Copied Lately"}};
                }
                return out;
            },
            nullptr);
        p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        return p;
    });
    show_mode(1);
    ASSERT_TRUE(wait_for([] { return view() && !view()->panel()->items.empty(); }));
    int reds = 0;
    const int want = 64 * 48 / 2;
    wait_for([&] {
        const QImage shot = view()->grab().toImage();
        reds = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                reds += c.red() > 220 && c.green() < 40 && c.blue() < 40;
            }
        return reds >= want;
    });
    EXPECT_GE(reds, want) << "the red picture is drawn";
}

// A picture found by name shows as the file manager shows it: its row's icon
// is the picture's thumbnail, not a generic document.
TEST_F(PanelView, AFoundPictureShowsItsThumbnail) {
    char tmpl[] = "/tmp/panel-picture-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(tmpl);
    const std::string png = (folder / "sunset.png").string();
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(png)));
    set_ports([png] {
        Ports p = app_ports(
            [png](std::string, Mode, const search::Search*, Extra, const ui::StopFlag&) {
                Output out;
                out.items = {Item::File{*listing::Entry::from_path(png)}};
                out.sections = {{0, "Files"}};
                return out;
            },
            nullptr);
        p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        return p;
    });
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("sunset");
    ASSERT_TRUE(wait_for([] { return !view()->panel()->items.empty() && !view()->hits().empty(); }));
    int reds = 0;
    wait_for([&] {
        const QImage shot = view()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const auto& row = view()->hits().front();
        // The icon sits at the row's left end.
        const QRect box =
            QRectF(row.box.left() * ratio, row.box.top() * ratio, 48 * ratio, row.box.height() * ratio).toRect() &
            shot.rect();
        reds = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                reds += c.red() > 220 && c.green() < 40 && c.blue() < 40;
            }
        return reds >= 100;
    });
    EXPECT_GE(reds, 100) << "the red picture is the row's icon";
    std::filesystem::remove_all(folder);
}

// Every character of the shrug snippet has a glyph in the font the
// interface falls back to: none is an empty box.
TEST(Glyphs, TheShrugSnippetHasEveryCharacter) {
    const QString shrug = QString::fromUtf8("\u00AF\\_(\u30C4)_/\u00AF");
    QTextLayout layout(shrug, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            EXPECT_NE(index, 0u) << "a missing glyph in " << run.rawFont().familyName().toStdString();
            ++glyphs;
        }
    }
    EXPECT_EQ(glyphs, shrug.size());
}

TEST_F(PanelView, BackButtonDimsUnderThePointerAndReturnsToTheNormalModeOnRelease) {
    show_mode(3);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    type("shot");
    quick_panel::PanelView* v = view();
    ASSERT_TRUE(wait_for([&] {
        v->repaint();
        const auto& hits = v->hits();
        return std::any_of(hits.begin(), hits.end(), [](const auto& h) { return h.kind == quick_panel::PanelView::Hit::Back; });
    }));
    QPoint at;
    for (const auto& hit : v->hits())
        if (hit.kind == quick_panel::PanelView::Hit::Back)
            at = hit.box.center().toPoint();
    EXPECT_EQ(v->back_opacity(), 1.0);
    QTest::mouseMove(v, at);
    EXPECT_TRUE(wait_for([&] { return v->back_opacity() == 0.75; }));
    QTest::mousePress(v, Qt::LeftButton, {}, at);
    EXPECT_EQ(v->back_opacity(), 0.55);
    EXPECT_EQ(v->panel()->mode, Mode::Screenshots);  // a press alone doesn't go back
    QTest::mouseRelease(v, Qt::LeftButton, {}, at);
    EXPECT_EQ(v->panel()->mode, Mode::Normal);
    EXPECT_TRUE(v->field()->text().isEmpty());

    // Pressed, then let go away from the button: nothing happens.
    show_mode(1);
    ASSERT_TRUE(wait_for([&] { return view() && view()->panel()->mode == Mode::Clipboard; }));
    v = view();
    v->repaint();
    QTest::mousePress(v, Qt::LeftButton, {}, at);
    QTest::mouseRelease(v, Qt::LeftButton, {}, at + QPoint(200, 0));
    EXPECT_EQ(v->panel()->mode, Mode::Clipboard);
    EXPECT_EQ(v->back_opacity(), 1.0);
}

TEST_F(PanelView, TextSizeSetsTheSearchRow) {
    settings::update([](settings::Settings& s) { s.quick_open_text_size = 40; });
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    // 32 at most: a search row of 66.
    EXPECT_TRUE(wait_for([] { return panel_window()->height() == 44 + 66 + 40 + 12; })) << panel_window()->height();
    settings::update([](settings::Settings& s) { s.quick_open_text_size = 22; });
}

// An open panel takes the colours of the new appearance at once, the same as
// a panel opened in it: its fill and the typed text.
TEST_F(PanelView, AnOpenPanelFollowsTheAppearance) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    auto colours = [] {
        view()->repaint();
        const QImage shot = view()->grab().toImage();
        return std::pair{shot.pixelColor(shot.width() / 2, shot.height() - 20),
                         view()->field()->palette().color(QPalette::Text)};
    };
    std::map<bool, std::pair<QColor, QColor>> fresh;
    for (bool is_dark : {false, true}) {
        QApplication::setPalette(is_dark ? dark : light);
        open(std::nullopt, 0);
        ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
        fresh[is_dark] = colours();
        open(std::nullopt, 0);
        ASSERT_TRUE(wait_for([] { return panel_window() == nullptr; }));
    }
    ASSERT_NE(fresh[false], fresh[true]);
    QApplication::setPalette(light);
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    for (bool is_dark : {true, false}) {
        SCOPED_TRACE(is_dark ? "dark" : "light");
        QApplication::setPalette(is_dark ? dark : light);
        EXPECT_EQ(colours(), fresh[is_dark]);
    }
    QApplication::setPalette(light);
}

}  // namespace
}  // namespace quick_panel

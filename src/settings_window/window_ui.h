#pragma once
// The Settings window: a sidebar of ten page rows (one Tab stop, whose Up,
// Down, Home and End show the page they reach) and the chosen page, every
// control a view over the settings global. A control's click runs a setter
// through settings::update (the serialized saver writes settings.json; the
// running features follow through their observers), and the window renders
// its page anew after every change of the global, so each control always shows
// the stored value. At most one window exists; open_on raises it.
//
// Controls carry their element id as object name ("nw-home", "record900",
// "permission3"), which is what tests click.
//
// Main thread only.

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/recorder.h"
#include "settings/global.h"
#include "settings_window/pages.h"
#include "style/palette.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace settings_window {

class SettingsWindow;

// The size a new window opens at, and the smallest it can be made.
inline constexpr QSize kDefaultSize{780, 620};
inline constexpr QSize kMinimumSize{640, 440};

// Opens the window on a page (0 to 9; kKeepPage: General in a new window, the
// shown page in an open one), or brings the open one forward. An open
// quicklink or snippet form stays open.
SettingsWindow* open_on(std::uint8_t page);
// By page name: "quicklinks", "snippets", "permissions"; anything else General.
SettingsWindow* open_at(std::string_view name);
// The open window, if any.
SettingsWindow* window();
// Asks for a folder (a folder dialog titled for it) and stores the chosen one
// as new_window_folder; a cancelled dialog changes nothing. The dialog is a
// top-level widget named "new-window-folder-dialog".
void choose_new_window_folder();

// The label, its text wrapping onto further lines where the page is narrow.
QLabel* wrapped(QLabel* label);

// The quicklink or snippet form.
struct Editing {
    std::optional<std::size_t> index;  // none: a new item
    QLineEdit* name = nullptr;
    QLineEdit* keyword = nullptr;
    QLineEdit* link = nullptr;
    QPlainTextEdit* text = nullptr;
    std::optional<std::string> error;
    bool snippet = false;
};

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(std::uint8_t page, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    std::uint8_t page() const { return page_; }
    void set_page(std::uint8_t page);
    // Renders in the next turn of the event loop (several asks: one render).
    void request_render();
    // Renders now (tests that look right after a change).
    void render();
    // The number of renders so far.
    std::uint64_t renders() const { return renders_; }

    const std::optional<Editing>& editing() const { return editing_; }
    const std::optional<std::string>& viewer_error() const { return viewer_error_; }
    bool default_viewer() const { return default_viewer_; }
    const hotkeys::Recorder& recorder() const { return recorder_; }

    // The form: opens for a new item (no index) or the item at `index`.
    void start_edit(bool snippet, std::optional<std::size_t> index);
    void save_edit();
    void cancel_edit();
    // Makes this application the default folder viewer (true) or gives the
    // role back to the viewer it replaced (false), in the background.
    void use_as_default_viewer(bool use);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Ctrl+Page Down and Ctrl+Page Up go to the page after or before.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_sidebar();
    // The window's own colours from palette_: its fill and text, the
    // sidebar, the hairline beside it and the page title.
    void apply_palette();
    // Takes the palette of the system appearance when it differs from the
    // window's and draws the window again.
    void follow_appearance();
    // Shows a page chosen in the sidebar, which closes the open form.
    void choose_page(std::uint8_t page);
    void stop_recording();
    void click_record(Recording slot);
    void delete_item(bool snippet, std::size_t index);

    QWidget* render_general(const settings::Settings& s);
    QWidget* render_quick_open(const settings::Settings& s);
    QWidget* render_list(const settings::Settings& s, bool snippet);
    QWidget* render_form(bool snippet);
    QWidget* render_clipboard(const settings::Settings& s);
    QWidget* render_windows(const settings::Settings& s);
    QWidget* render_screenshots(const settings::Settings& s);
    QWidget* render_sidebar(const settings::Settings& s);
    QWidget* render_advanced(const settings::Settings& s);
    QWidget* render_permissions();

    // Shared controls of the pages.
    QWidget* heading(const QString& text);
    QWidget* check_row(const QString& id, const QString& label, bool on,
                       std::function<void(settings::Settings&)> setter);
    QWidget* chip(const QString& id, const QString& text, bool selected,
                  std::function<void(settings::Settings&)> setter, int vertical_padding = 4, int text_size = 13,
                  int horizontal_padding = 12);
    QWidget* pill(const QString& id, const QString& text, int height, int text_size, std::function<void()> click);
    QWidget* recorder(int id, Recording slot, const settings::Settings& s);
    QWidget* warning(const QString& text, QWidget* button);
    QWidget* tile(std::string_view symbol, std::uint32_t color);
    QLabel* label(const QString& text, int size, const QColor& color, int weight = 400);
    // The line under a global shortcut's title when the desktop refused it,
    // named "taken" and the id of the recorder beside it.
    QLabel* taken_note(int recorder_id);

    std::optional<Editing> editing_;
    std::optional<std::string> viewer_error_;
    style::Palette palette_;
    hotkeys::Recorder recorder_;
    bool default_viewer_ = false;
    bool switching_ = false;  // a default-viewer switch was started
    std::uint8_t page_ = 0;

    QWidget* sidebar_ = nullptr;
    QWidget* hairline_ = nullptr;
    QLabel* title_ = nullptr;
    QScrollArea* body_ = nullptr;
    QWidget* keep_ = nullptr;  // holds the form's fields between renders
    settings::ObserverId observer_ = 0;
    bool render_asked_ = false;
    std::uint64_t renders_ = 0;
};

}  // namespace settings_window

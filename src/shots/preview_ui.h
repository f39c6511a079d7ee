#pragma once
// Cards in the corner of the screen under the pointer: notices (an icon or a
// colour swatch, a title and a detail; a click opens the notice's link; a
// text longer than the card holds is read whole in its tool tip), and
// previews of a screenshot (Edit, Copy, Save, Pin) or a recording (Show in
// Folder, Copy); a double click anywhere on a screenshot card but its close
// badge opens the editor. New cards stack above the open ones, 10 apart; a card closes
// 8 s after it opened, or 3 s after the pointer left it, never while the
// pointer rests on it. Cards never take the keyboard unasked; Shift+Super+
// Return gives it to the newest one (see Preview::take_keyboard).
//
// Main thread only; needs a QApplication.
//
//   shots::preview::note("Copied #1E90FF", "The color under the pointer.", 0x1e90ff);
//   shots::preview::open(shots::preview::Shot{path}, shots::thumb_height(w, h, 160));

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QMimeData;
class QVariantAnimation;

namespace shots::preview {

namespace fs = std::filesystem;

struct Shot {
    fs::path path;
};
struct Note {
    std::optional<std::uint32_t> swatch;  // 0xRRGGBB
    std::string title;
    std::string detail;
    std::optional<std::string> action;  // an address a click opens
};
struct Video {
    fs::path path;
    std::optional<fs::path> thumbnail;
    std::uint64_t seconds = 0;
};
using Shown = std::variant<Shot, Note, Video>;

// How long cards stay (ms): after opening, after the pointer left, and how
// long a Copy/Save status stays readable after the pointer left.
struct Timing {
    int open_ms = 8000;
    int leave_ms = 3000;
    int status_ms = 2000;
};
Timing& timing();

// What the cards do outside themselves. Every entry has a working default;
// the application replaces `edit` with the annotation editor.
struct Actions {
    std::function<void(const fs::path&)> edit;        // default: the desktop's image viewer
    std::function<void(const fs::path&)> pin;         // default: shots::pin::open
    std::function<bool(const fs::path&)> copy_image;  // default: tl_copy_image
    std::function<void(const fs::path&)> copy_file;   // default: the clipboard as a file (text/uri-list)
    std::function<void(const std::string&)> open_url;
    std::function<void(const fs::path&)> open_file;  // default application
    std::function<void(const fs::path&)> reveal;     // the file manager on its folder
};
Actions& actions();

class Preview;

// A notice card: 78 high with a detail, else 60; the title's words choose the
// icon unless a swatch is given.
Preview* note(const std::string& title, const std::string& detail, std::optional<std::uint32_t> swatch = std::nullopt,
              std::optional<std::string> action = std::nullopt);
// A card of any kind with a content height; null without a screen.
Preview* open(Shown shown, double height);
// The open cards, oldest first.
std::vector<Preview*> open_cards();
// Puts the keyboard on the newest open card (the global key Shift+Super+
// Return, held while a card or a pinned shot shows); false without one.
bool focus_newest();
// Gives the keyboard to `window` (a card, a pin, the recording bar) at the
// user's asking: lets it take focus, raises and activates it as the user's
// own request (the key came through a grab of its own, so Qt's request would
// carry an older time than the window in front), and focuses it.
void take_keyboard(QWidget* window);
// Lets `window` take no focus again.
void refuse_keyboard(QWidget* window);
// Holds that key while a card or a pinned shot shows, and lets it go when
// none does (cards and pins call it as they open and close).
void hold_focus_key();

// Whether a compositing manager blends translucent windows (X11: someone
// owns _NET_WM_CM_S0; true where that can't be asked). Without one, card and
// pin windows are cut to their rounded card instead of showing a black margin.
bool compositing();
// Cuts a window to the rounded rectangle `card` (window coordinates).
void fit_to_card(QWidget* window, const QRectF& card, double radius);

class Preview : public QWidget {
public:
    Preview(Shown shown, double height);
    ~Preview() override;

    const Shown& shown() const { return shown_; }
    double content_height() const { return height_; }
    bool hovered() const { return hovered_; }
    const std::optional<QString>& status() const { return status_; }
    // Whether the status pill is drawn now.
    bool status_visible() const;
    // A notice's title as it is drawn, one entry per line; empty for a
    // preview card.
    QStringList title_lines() const;
    // A notice's detail as it is drawn, one entry per line (at most five, the
    // last ending in an ellipsis when the text is longer); empty for a
    // preview card or a blank detail.
    QStringList detail_lines() const;
    // Whether the notice's title or detail is cut; its tool tip then shows
    // them whole.
    bool cut() const;

    // Closes the card in `ms` unless the pointer is on it then.
    void leave_after(int ms);
    // Takes the card out of the stack and closes its window.
    void close_card();
    // Takes the keyboard focus, asked for by the user: the card's actions go
    // to keys (arrows or Tab choose, Return or Space act, Escape closes) and
    // it stays open as under the pointer. Cards never take focus otherwise.
    void take_keyboard();
    bool has_keyboard() const { return keyboard_; }
    // The element the keys act on now.
    QString chosen() const;

    // Where an element is (window coordinates): "card", "close", "note",
    // "shot", "video", and while hovered the buttons "edit", "copy", "save",
    // "pin", "reveal". Empty when the card has no such element now.
    QRectF element(const QString& id) const;
    // The element a click at `p` reaches (buttons and the badge first).
    QString element_at(QPointF p) const;
    // Runs the click of an element as a pointer click would.
    void click(const QString& id);
    // What dragging the card carries: the screenshot or recording as one
    // file (text/uri-list); null for a notice. The caller owns it.
    QMimeData* drag_data() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool is_note() const { return std::holds_alternative<Note>(shown_); }
    QRectF card_rect() const;
    double note_text_width() const;
    // The buttons of a shot or a recording card; none for a note.
    std::vector<QString> actions() const;
    // actions() while the pointer or the keyboard is on the card.
    std::vector<QString> buttons() const;
    // What the keys choose among, in order.
    std::vector<QString> keyboard_items() const;
    void give_keyboard_back();
    void paint_note(class QPainter& p);
    void update_tip();
    void paint_media(class QPainter& p);
    void paint_chosen(class QPainter& p, double radius);
    void set_status(QString text);
    void start_drag();

    Shown shown_;
    double height_;
    QTimer timer_;
    QTimer status_timer_;
    std::optional<QString> status_;
    bool hovered_ = false;
    bool status_kept_ = false;  // the pointer left; the pill stays until status_timer_ fires
    QImage image_;              // the screenshot or still, loaded once
    double entry_ = 1;          // entry animation progress
    QVariantAnimation* animation_ = nullptr;
    QString pressed_;
    QPointF press_at_;
    QString under_pointer_;
    bool dragged_ = false;
    bool cut_to_card_ = false;  // no compositor: the window is masked to the card
    bool keyboard_ = false;     // the user put the keyboard on the card
    int chosen_ = 0;            // index into keyboard_items()
};

}  // namespace shots::preview

#pragma once
// Pinned shots: an image in a small frameless window that floats above other
// windows on every desktop until the user closes it. Dragging the card moves
// the window; a double click closes it and opens the image in the editor
// (preview::actions().edit); the close button shows while the pointer is on
// the card. Pinning only reads the file.
//
// Main thread only; needs a QApplication.

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

namespace shots::pin {

class Pinned;

// Opens one more pinned window on the screen under the pointer, centred,
// fitted to 0.6 of the screen. Null without a screen.
Pinned* open(const std::filesystem::path& path);
// The pinned windows showing, oldest first.
std::vector<Pinned*> open_pins();
// Puts the keyboard on the newest pin (the key that reaches cards, when no
// card shows): Escape or Delete closes it, Return opens it in the editor,
// the arrows move it. False without a pin.
bool focus_newest();

class Pinned : public QWidget {
public:
    explicit Pinned(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    bool hovered() const { return hovered_; }
    // The close button (window coordinates); empty while not hovered.
    QRectF close_button() const;
    // Takes the keyboard focus, asked for by the user.
    void take_keyboard();
    bool has_keyboard() const { return keyboard_; }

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
    void hideEvent(QHideEvent*) override;

private:
    void edit();

    std::filesystem::path path_;
    QImage image_;
    bool hovered_ = false;
    bool pressed_close_ = false;
    std::optional<QPointF> press_;  // a press on the card that may become a move
    bool cut_to_card_ = false;  // no compositor: the window is masked to the card
    bool keyboard_ = false;     // the user put the keyboard on the pin
};

}  // namespace shots::pin

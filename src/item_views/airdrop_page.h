#pragma once
// item_views::AirDropPage: what the file area shows on the AirDrop place
// ("airdrop"). A round badge, the title "AirDrop", a line saying where to
// drop files (or that sending isn't available here: KDE Connect with a
// reachable paired device does the sending, places/sending.h), and two
// buttons: "Choose Files…" picks files and folders to send, "Who Can Send
// to Me…" opens KDE Connect's settings. Files and items dropped on the page
// are sent; while a drag is over it the page is tinted and outlined.
//
// Main thread only.

#include <QFileDialog>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace finder {
class Finder;
}

namespace item_views {

// The chooser of "Choose Files…": several files and folders at once, confirmed
// with "Send". (A plain file dialog opens a chosen folder instead of taking it.)
class SendChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit SendChooser(QWidget* parent = nullptr);
    // The chosen items once confirmed, in the order shown.
    const std::vector<std::string>& chosen() const { return chosen_; }

public Q_SLOTS:
    void accept() override;

private:
    std::vector<std::string> chosen_;
};

class AirDropPage : public QWidget {
    Q_OBJECT
public:
    explicit AirDropPage(finder::Finder* tab, QWidget* parent = nullptr);

    // Takes the tab's state (whether a device was found) and the palette.
    void refresh();
    QLabel* text_label() const { return text_; }
    QPushButton* choose_button() const { return choose_; }
    QPushButton* settings_button() const { return settings_; }
    bool drag_over() const { return drag_over_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choose();
    void set_drag_over(bool over);

    finder::Finder* tab_;
    QWidget* badge_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* choose_;
    QPushButton* settings_;
    bool drag_over_ = false;
};

}  // namespace item_views

#pragma once
// browser_window::PreviewWindow: the application's item preview (the tab's
// Quick Look), a window that shows one of a list of paths: images scaled to
// fit, the first page of a PDF, the beginning of a text file, or the item's
// icon with its name, kind and size for anything else. Left and Right step
// through the list; Space and Escape close it; other keys go to the window
// that opened it. It is the tabs' PreviewPort and the process's shared preview
// panel (tl_quicklook_show).
//
// Regular files are read when shown, within limits: text up to 256 KiB (on
// the main thread), images through QImageReader's allocation limit (PNGs past
// it scaled while read, icons::read_png_fitting) and one PDF page, both on the
// worker pool. While a picture is read the window shows the item's icon and
// facts; stepping on stops that read (between chunks or rows) and drops what
// it gave, and one picture is read at a time, the newest asked for next. A
// folder's size is walked on the worker pool and shown when it arrives.
//
// Main thread only.

#include <QByteArray>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "ui/executor.h"

class QLabel;
class QStackedLayout;
class QPlainTextEdit;

namespace tab_view {
class ItemImage;
}

namespace browser_window {

// Where the preview window goes: `wanted` shrunk to what fits on the screen
// area `available` with the window manager's `frame` around it, centred over
// `owner` (the frame of the window it previews for; an empty rect: the
// screen's centre) and moved so that the whole frame stays on that area.
// Returns the window's own (client) geometry.
QRect preview_geometry(const QRect& owner, const QRect& available, QSize wanted, const QMargins& frame);

class PreviewWindow : public QWidget, public finder::PreviewPort {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    bool visible() const override;
    void show(const std::vector<std::string>& paths, std::size_t index) override;
    void close() override;

    // What is shown: "image", "pdf", "text" or "info"; "loading" (the icon and
    // facts) while a picture or PDF page is read.
    const QString& shown_kind() const { return kind_; }
    std::size_t index() const { return index_; }
    const std::vector<std::string>& paths() const { return paths_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One picture to read off the main thread for the item shown as `generation`.
    struct Read {
        std::uint64_t generation = 0;
        std::string path;
        QByteArray format;  // the image format, or "pdf" for a PDF's first page
        QSize room;         // the window's size in points
        qreal ratio = 1;    // its device pixel ratio
    };

    void place();
    void show_current();
    // The image format of a picture the window reads ("pdf" for a PDF), or none.
    static std::optional<QByteArray> picture_format(const std::string& path);
    void read_picture(Read read);
    void picture_read(const Read& read, QImage image);
    void stop_reading();
    bool show_text(const std::string& path);
    void show_info(const std::string& path);
    void stop_measuring();

    std::vector<std::string> paths_;
    std::size_t index_ = 0;
    std::uint64_t generation_ = 0;   // counts shown items and closes: a read for an older one is dropped
    bool reading_ = false;           // a picture is being read on the pool
    std::optional<Read> next_read_;  // asked for while another was being read
    ui::StopFlag read_stop_;         // stops the read under way
    QString kind_;
    QStackedLayout* stack_;
    QLabel* picture_;
    QWidget* text_page_;
    QPlainTextEdit* text_;
    QLabel* rest_;  // under the text of a file longer than its shown part
    QWidget* info_page_;  // the icon over the name, kind and size
    tab_view::ItemImage* icon_;
    QLabel* info_;
    ui::Task measure_;                                 // a shown folder's total, walked on the pool
    std::shared_ptr<std::atomic<bool>> measure_stop_;  // stops that walk
    QPointer<QWidget> opener_;  // gets the keys the preview doesn't use
};

}  // namespace browser_window

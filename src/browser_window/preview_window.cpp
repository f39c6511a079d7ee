#include "browser_window/preview_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "icons/png_fit.h"
#include "info/info_model.h"
#include "item_views/look.h"
#include "listing/entry.h"
#include "listing/format.h"
#include "tab_view/item_image.h"

namespace browser_window {

namespace {

constexpr qint64 kTextBytes = 256 * 1024;
constexpr int kWidth = 720, kHeight = 540;
constexpr int kIconSize = 128;

QString display(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A file whose reads fail once `stop` is set: the image readers read through
// it a chunk at a time, so a picture nobody waits for ends at its next chunk.
class StoppableFile : public QFile {
public:
    StoppableFile(const QString& name, ui::StopFlag stop) : QFile(name), stop_(std::move(stop)) {}

protected:
    qint64 readData(char* data, qint64 max) override { return stop_.stopped() ? -1 : QFile::readData(data, max); }

private:
    ui::StopFlag stop_;
};

// A picture's pixel is a point at every scale, as the PDF page's point is:
// the picture fits `room`, is never drawn larger than its own size, and is
// read at the screen's pixels (`ratio`), so that it looks the same at twice
// the scale, only sharper. Null when it can't be read or was stopped.
QImage read_image(const std::string& path, const QByteArray& format, QSize room, qreal ratio,
                  const ui::StopFlag& stop) {
    StoppableFile file(display(path), stop);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        const QSize shown = size.width() > room.width() || size.height() > room.height()
                                ? size.scaled(room, Qt::KeepAspectRatio)
                                : size;
        if (const QSize pixels = (QSizeF(shown) * ratio).toSize(); pixels != size && !pixels.isEmpty())
            reader.setScaledSize(pixels);
    }
    QImage image = reader.read();
    if (image.isNull() && format == "png" && !stop.stopped())
        image = icons::read_png_fitting(path, (QSizeF(room) * ratio).toSize(), [&stop] { return stop.stopped(); });
    return stop.stopped() ? QImage() : image;
}

// The first page of a PDF fitted to `room` at `ratio`; null when it can't be drawn.
QImage render_pdf(const std::string& path, QSize room, qreal ratio) {
    QPdfDocument doc;
    if (doc.load(display(path)) != QPdfDocument::Error::None || doc.pageCount() < 1)
        return {};
    const QSize target = doc.pagePointSize(0).scaled(QSizeF(room) * ratio, Qt::KeepAspectRatio).toSize();
    return doc.render(0, target);
}

}  // namespace

QRect preview_geometry(const QRect& owner, const QRect& available, QSize wanted, const QMargins& frame) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const QPoint centre = owner.isEmpty() ? available.center() : owner.center();
    QRect out(QPoint(0, 0), size);
    out.moveCenter(centre);
    // Keep the frame inside the area: left and top edges win over right and bottom.
    const int min_x = available.left() + frame.left(), max_x = available.right() - frame.right() - size.width() + 1;
    const int min_y = available.top() + frame.top(), max_y = available.bottom() - frame.bottom() - size.height() + 1;
    out.moveTo(std::max(min_x, std::min(out.x(), max_x)), std::max(min_y, std::min(out.y(), max_y)));
    return out;
}

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("preview-window");
    resize(kWidth, kHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedLayout;
    box->addLayout(stack_);
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);  // the window sets the size
    picture_->setObjectName("preview-picture");
    text_page_ = new QWidget(this);
    auto* text_box = new QVBoxLayout(text_page_);
    text_box->setContentsMargins(0, 0, 0, 0);
    text_box->setSpacing(0);
    text_ = new QPlainTextEdit(text_page_);
    text_->setReadOnly(true);
    text_->setObjectName("preview-text");
    text_->setFocusPolicy(Qt::NoFocus);
    rest_ = new QLabel(text_page_);
    rest_->setObjectName("preview-rest");
    rest_->setAlignment(Qt::AlignCenter);
    rest_->setWordWrap(true);
    rest_->setContentsMargins(8, 6, 8, 6);
    text_box->addWidget(text_);
    text_box->addWidget(rest_);
    info_page_ = new QWidget(this);
    auto* info_box = new QVBoxLayout(info_page_);
    info_box->setSpacing(12);
    info_box->addStretch(1);
    icon_ = new tab_view::ItemImage(kIconSize, item_views::qcolor(item_views::palette().text_secondary), info_page_);
    icon_->setObjectName("preview-icon");
    info_box->addWidget(icon_, 0, Qt::AlignHCenter);
    info_ = new QLabel(info_page_);
    info_->setAlignment(Qt::AlignCenter);
    info_->setObjectName("preview-info");
    info_->setWordWrap(true);
    info_box->addWidget(info_);
    info_box->addStretch(1);
    stack_->addWidget(picture_);
    stack_->addWidget(text_page_);
    stack_->addWidget(info_page_);
    // A picture still being read when the application quits is stopped.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { close(); });
}

bool PreviewWindow::visible() const {
    return isVisible();
}

void PreviewWindow::show(const std::vector<std::string>& paths, std::size_t index) {
    if (paths.empty())
        return;
    paths_ = paths;
    index_ = std::min(index, paths.size() - 1);
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        opener_ = active;
    if (!isVisible())
        place();
    show_current();
    QWidget::show();
    raise();
    activateWindow();
}

// On the screen of the window the preview is for (the active one), over it.
void PreviewWindow::place() {
    QWidget* owner = QApplication::activeWindow();
    if (owner == this)
        owner = nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setScreen(screen);
    // Before its first show this window's frame is unknown: the owner's, from
    // the same window manager, stands in.
    QMargins frame;
    if (isVisible() || testAttribute(Qt::WA_WState_Created))
        frame = QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull() && owner)
        frame = QMargins(owner->geometry().left() - owner->frameGeometry().left(),
                         owner->geometry().top() - owner->frameGeometry().top(),
                         owner->frameGeometry().right() - owner->geometry().right(),
                         owner->frameGeometry().bottom() - owner->geometry().bottom());
    setGeometry(preview_geometry(owner ? owner->frameGeometry() : QRect(), screen->availableGeometry(),
                                 QSize(kWidth, kHeight), frame));
}

PreviewWindow::~PreviewWindow() {
    stop_measuring();
    stop_reading();
}

void PreviewWindow::close() {
    stop_measuring();
    stop_reading();
    ++generation_;
    picture_->clear();  // a large picture isn't kept while nothing is shown
    hide();
}

// The read under way ends at its next chunk; what it gives is dropped by
// generation. The read asked for after it is forgotten.
void PreviewWindow::stop_reading() {
    read_stop_.stop();
    next_read_.reset();
}

void PreviewWindow::stop_measuring() {
    measure_.cancel();
    if (measure_stop_)
        measure_stop_->store(true);
    measure_stop_.reset();
}

void PreviewWindow::show_current() {
    stop_measuring();
    stop_reading();
    ++generation_;
    const std::string& path = paths_[index_];
    const auto slash = path.find_last_of('/');
    setWindowTitle(display(slash == std::string::npos ? path : path.substr(slash + 1)));
    // Only a regular file with bytes in it is read: opening a named pipe waits
    // for a writer, a device may never end, and an empty file has nothing to
    // show but its facts.
    struct stat st {};
    const bool contents = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (contents) {
        if (auto format = picture_format(path)) {
            // The icon and facts at once, the picture when it has been read.
            show_info(path);
            picture_->clear();
            kind_ = "loading";
            read_picture({generation_, path, *format, size(), devicePixelRatioF()});
            return;
        }
        if (show_text(path))
            return;
    }
    show_info(path);
}

// Only the first bytes are looked at here: the picture is read on the pool.
std::optional<QByteArray> PreviewWindow::picture_format(const std::string& path) {
    QImageReader reader(display(path));
    if (reader.canRead())
        return reader.format();
    QFile file(display(path));
    if (file.open(QIODevice::ReadOnly) && file.peek(5) == "%PDF-")
        return QByteArray("pdf");
    return std::nullopt;
}

void PreviewWindow::read_picture(Read read) {
    if (reading_) {
        // One picture in memory at a time: this one waits for the read under
        // way to end (stopped by show_current), and a later one replaces it.
        next_read_ = std::move(read);
        return;
    }
    reading_ = true;
    read_stop_ = ui::StopFlag();
    // The job holds no pointer into the window but the guarded one: a window
    // closed or gone meanwhile only stops it and never hears of it.
    ui::background([read = std::move(read), stop = read_stop_, self = QPointer<PreviewWindow>(this)]() mutable {
        QImage image;
        if (!stop.stopped())
            image = read.format == "pdf" ? render_pdf(read.path, read.room, read.ratio)
                                         : read_image(read.path, read.format, read.room, read.ratio, stop);
        ui::on_main([self = std::move(self), read = std::move(read), image = std::move(image)]() mutable {
            if (self)
                self->picture_read(read, std::move(image));
        });
    });
}

void PreviewWindow::picture_read(const Read& read, QImage image) {
    reading_ = false;
    if (next_read_) {
        Read next = std::move(*next_read_);
        next_read_.reset();
        read_picture(std::move(next));
    }
    if (read.generation != generation_)
        return;  // stepped on or closed since
    if (image.isNull()) {
        if (!show_text(read.path))
            kind_ = "info";  // the facts already shown stay
        return;
    }
    image.setDevicePixelRatio(read.ratio);
    picture_->setPixmap(QPixmap::fromImage(std::move(image)));
    stack_->setCurrentWidget(picture_);
    kind_ = read.format == "pdf" ? "pdf" : "image";
}

bool PreviewWindow::show_text(const std::string& path) {
    QFile file(display(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(kTextBytes);
    if (head.contains('\0'))
        return false;
    const qint64 size = file.size();
    const bool cut = size > head.size();
    if (cut) {
        // A character the cut splits isn't shown half.
        qsizetype end = head.size();
        qsizetype lead = end;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(head[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const auto c = static_cast<unsigned char>(head[lead - 1]);
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (end - (lead - 1) < length)
                head.truncate(lead - 1);
        }
    }
    auto decoded = QString::fromUtf8(head);
    if (!head.isEmpty() && decoded.count(QChar::ReplacementCharacter) > head.size() / 100)
        return false;
    text_->setPlainText(decoded);
    rest_->setVisible(cut);
    if (cut)
        rest_->setText(QStringLiteral("Only the first %1 of this %2 file is shown.")
                           .arg(QString::fromStdString(listing::human_size(static_cast<std::uint64_t>(head.size()))),
                                QString::fromStdString(listing::human_size(static_cast<std::uint64_t>(size)))));
    stack_->setCurrentWidget(text_page_);
    kind_ = "text";
    return true;
}

void PreviewWindow::show_info(const std::string& path) {
    auto entry = listing::Entry::from_path(path);
    icon_->setVisible(entry.has_value());
    if (!entry) {
        info_->setText(QStringLiteral("\u201c%1\u201d can\u2019t be previewed.").arg(display(path)));
    } else {
        icon_->set_entry(*entry);
        const std::vector<listing::Entry> item{*entry};
        auto facts = [this, name = QString::fromStdString(entry->name.str()),
                      kind = QString::fromStdString(entry->kind_label().str())](const std::string& size) {
            info_->setText(QStringLiteral("%1\n%2 \u00b7 %3").arg(name, kind, QString::fromStdString(size)));
        };
        if (entry->is_dir) {
            // A folder's size is the total below it, walked on the pool: the
            // line says it is being calculated until the total arrives.
            facts(info::size_text(item, std::nullopt));
            auto stop = std::make_shared<std::atomic<bool>>(false);
            measure_stop_ = stop;
            measure_ = ui::spawn(
                this, [folder = entry->path, stop](const ui::StopFlag&) { return info::folder_total(folder, *stop); },
                [item, facts](std::pair<std::uint64_t, std::uint64_t> total) { facts(info::size_text(item, total)); });
        } else {
            facts(entry->size_label().str());
        }
    }
    stack_->setCurrentWidget(info_page_);
    kind_ = "info";
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool next = event->key() == Qt::Key_Right;
            // One item shown: the previous or next file of its tab, as the
            // file managers' previews step.
            if (paths_.size() < 2) {
                if (finder::Finder* tab = finder::quicklook_tab())
                    tab->select_by(next ? 1 : -1);
                return;
            }
            if (next && index_ + 1 < paths_.size()) {
                ++index_;
                show_current();
            } else if (!next && index_ > 0) {
                --index_;
                show_current();
            }
            return;
        }
        case Qt::Key_Space:
        case Qt::Key_Escape:
            close();
            return;
        default:
            // Other keys act in the window that opened the preview (moving its
            // selection re-targets the preview).
            if (QWidget* to = opener_ ? (opener_->focusWidget() ? opener_->focusWidget() : opener_.data()) : nullptr) {
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                               ushort(event->count()));
                QCoreApplication::sendEvent(to, &copy);
                event->setAccepted(copy.isAccepted());
                return;
            }
            QWidget::keyPressEvent(event);
    }
}

}  // namespace browser_window

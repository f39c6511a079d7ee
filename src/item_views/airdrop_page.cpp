#include "item_views/airdrop_page.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "finder/finder.h"
#include "item_views/drag_drop.h"
#include "item_views/file_area.h"
#include "item_views/look.h"

namespace item_views {

namespace {

constexpr int kBadge = 120;
constexpr int kButtonHeight = 28;

QString css(const style::Hsla& c) {
    const QColor q = qcolor(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alphaF());
}

// The round badge with the page's symbol.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(kBadge, kBadge); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = qcolor(palette_colors().accent);
        fill.setAlphaF(fill.alphaF() * 0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        draw_symbol(p, QRectF(rect()), "dot.radiowaves.left.and.right", qcolor(palette_colors().accent), 52, 400,
                    static_cast<float>(devicePixelRatioF()));
    }

private:
    static const style::Palette& palette_colors() { return item_views::palette(); }
};

// The bytes of a chosen path, when that item exists (a name that isn't
// UTF-8 can't come back through the dialog's text).
std::optional<std::string> existing(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st {};
    if (bytes.isEmpty() || bytes.front() != '/' || ::lstat(bytes.constData(), &st) != 0)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// ---- SendChooser ----------------------------------------------------------------

SendChooser::SendChooser(QWidget* parent) : QFileDialog(parent) {
    setObjectName("airdrop-chooser");
    setWindowTitle("Choose Files");
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(QDir::home());
    // Folders can be chosen beside files.
    for (auto* view : findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The dialog's own button turns into "Open" while a folder is selected;
    // "Send" takes its place and always sends.
    if (auto* box = findChild<QDialogButtonBox*>("buttonBox")) {
        if (QPushButton* open = box->button(QDialogButtonBox::Open)) {
            box->removeButton(open);
            open->hide();
        }
        QPushButton* send = box->addButton("Send", QDialogButtonBox::AcceptRole);
        send->setObjectName("send");
        send->setDefault(true);
    }
}

void SendChooser::accept() {
    chosen_.clear();
    const QDir dir = directory();
    QAbstractItemView* view = findChild<QListView*>("listView");
    if (auto* tree = findChild<QTreeView*>("treeView"); tree && tree->isVisible())
        view = tree;
    if (view && view->selectionModel()) {
        QModelIndexList rows = view->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : rows)
            if (auto path = existing(dir.absoluteFilePath(index.data().toString())))
                chosen_.push_back(*path);
    }
    if (chosen_.empty()) {
        // Typed names: the dialog's own answer for files; a typed folder is
        // opened, as in any file dialog.
        QFileDialog::accept();
        if (result() != QDialog::Accepted)
            return;
        for (const QString& file : selectedFiles())
            if (auto path = existing(file))
                chosen_.push_back(*path);
        return;
    }
    QDialog::accept();
}

// ---- AirDropPage ----------------------------------------------------------------

AirDropPage::AirDropPage(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("airdrop");
    setAcceptDrops(true);
    // The page never widens the file area (it shares its minimum with the views).
    setMinimumSize(1, 1);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch(1);
    badge_ = new Badge(this);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    title_ = new QLabel("AirDrop", this);
    title_->setObjectName("airdrop-title");
    title_->setFont(text_font(17, 600));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    text_ = new QLabel(this);
    text_->setObjectName("airdrop-text");
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setFixedWidth(360);
    text_->setFont(text_font(13));
    column->addWidget(text_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 8, 0, 0);
    choose_ = new QPushButton("Choose Files\u2026", this);
    choose_->setObjectName("airdrop-choose");
    settings_ = new QPushButton("Who Can Send to Me\u2026", this);
    settings_->setObjectName("airdrop-settings");
    for (QPushButton* b : {choose_, settings_}) {
        b->setFixedHeight(kButtonHeight);
        b->setFont(text_font(13));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);
    column->addStretch(1);

    connect(choose_, &QPushButton::clicked, this, &AirDropPage::choose);
    connect(settings_, &QPushButton::clicked, this, [this] { tab_->airdrop_settings(); });
    refresh();
}

void AirDropPage::refresh() {
    const auto& pal = item_views::palette();
    text_->setText(QString::fromStdString(airdrop_text(*tab_)));
    QPalette text_colours = text_->palette();
    text_colours.setColor(QPalette::WindowText, qcolor(pal.text_secondary));
    text_->setPalette(text_colours);
    QPalette title_colours = title_->palette();
    title_colours.setColor(QPalette::WindowText, qcolor(pal.text));
    title_->setPalette(title_colours);
    const QString pill = QStringLiteral("QPushButton { border-radius: %1px; padding: 0 16px; ").arg(kButtonHeight / 2);
    choose_->setStyleSheet(pill + "background: " + css(pal.accent) + "; border: 1px solid " + css(pal.accent) +
                           "; color: " + css(pal.white) + "; }");
    settings_->setStyleSheet(pill + "background: " + css(pal.glass) + "; border: 1px solid " + css(pal.glass_border) +
                             "; color: " + css(pal.text) + "; }");
    update();
}

void AirDropPage::choose() {
    QPointer<AirDropPage> self(this);
    auto* chooser = new SendChooser(window());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QDialog::accepted, this, [self, chooser] {
        if (self)
            self->tab_->send_airdrop(chooser->chosen());
    });
    chooser->open();
}

void AirDropPage::paintEvent(QPaintEvent*) {
    if (!drag_over_)
        return;
    const auto& pal = item_views::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = qcolor(pal.selection);
    fill.setAlphaF(fill.alphaF() * 0.12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.fillPath(shape, fill);
    p.setPen(QPen(qcolor(pal.accent), 2));
    p.drawPath(shape);
}

void AirDropPage::set_drag_over(bool over) {
    if (over == drag_over_)
        return;
    drag_over_ = over;
    update();
}

void AirDropPage::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void AirDropPage::dragMoveEvent(QDragMoveEvent* event) {
    const bool takes = !dnd::local_paths(event->mimeData()).empty();
    set_drag_over(takes);
    if (!takes) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AirDropPage::dragLeaveEvent(QDragLeaveEvent*) {
    set_drag_over(false);
}

void AirDropPage::dropEvent(QDropEvent* event) {
    set_drag_over(false);
    auto paths = dnd::local_paths(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    tab_->send_airdrop(std::move(paths));
}

}  // namespace item_views

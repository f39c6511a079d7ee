#include "info/info_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <sstream>

#include "icons/tl_images.h"
#include "listing/format.h"
#include "macos/files.h"
#include "style/symbol.h"
#include "style/tag_color.h"

namespace info {
namespace {

QPointer<InfoWindow>& inspector_slot() {
    static QPointer<InfoWindow> slot;
    return slot;
}

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::vector<std::pair<std::string, std::string>> more_info_of(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> rows;
    char* raw = tl_more_info(path.c_str());
    if (!raw)
        return rows;
    std::istringstream lines{std::string(raw)};
    ::free(raw);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

QString app_name(const std::string& path) {
    return QFileInfo(q(path)).completeBaseName();
}

// A round tag dot that toggles its tag when clicked.
class Dot : public QWidget {
public:
    Dot(const TagDot& tag, bool on, std::function<void()> click) : on_(on), click_(std::move(click)) {
        setObjectName(tag.name);
        setFixedSize(16, 16);
        setToolTip(tag.name);
        if (auto c = style::tag_color(tag.color))
            color_ = style::to_qcolor(*c);
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color_);
        p.setPen(QPen(on_ ? palette().color(QPalette::WindowText) : palette().color(QPalette::Window), 2));
        p.drawEllipse(QRectF(1, 1, 14, 14));
    }
    void mouseReleaseEvent(QMouseEvent*) override { click_(); }

private:
    bool on_;
    std::function<void()> click_;
    QColor color_ = Qt::gray;
};

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

QWidget* fact_row(const std::string& label, const std::string& value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* l = new QLabel(q(label) + ":");
    l->setFixedWidth(84);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    l->setForegroundRole(QPalette::PlaceholderText);
    auto* v = new QLabel(q(value));
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(l);
    layout->addWidget(v, 1);
    return row;
}

}  // namespace

InfoWindow::InfoWindow(std::vector<listing::Entry> entries, bool inspector) : state_(inspector) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("info");
    resize(kWindowWidth, kWindowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_);
    QPointer<InfoWindow> self(this);
    icons_.inbox()->set_wake([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->icons_arrived();
            },
            Qt::QueuedConnection);
    });
    show_now(std::move(entries));
}

InfoWindow::~InfoWindow() = default;

void InfoWindow::show_now(std::vector<listing::Entry> entries) {
    start(state_.show_now(std::move(entries)));
}

void InfoWindow::start(std::optional<LoadRequest> request) {
    if (request) {
        auto stop = request->stop;
        load_ = ui::spawn(
            this,
            [request = *request](const ui::StopFlag&) {
                return load(request.paths, request.measure, *request.stop, more_info_of);
            },
            [this, stop](Loaded result) {
                if (state_.apply(std::move(result), stop))
                    rebuild_later();
            });
    }
    rebuild_later();
}

void InfoWindow::rebuild_later() {
    if (rebuild_queued_)
        return;
    rebuild_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuild_queued_ = false;
        rebuild();
    });
}

void InfoWindow::icons_arrived() {
    for (icons::Done& d : icons_.inbox()->take_all())
        icons_.finish(std::move(d));
    rebuild_later();
}

void InfoWindow::rebuild() {
    if (state_.close_requested()) {
        close();
        return;
    }
    // The old fields must not commit again while they are torn down.
    if (QWidget* old = scroll_->takeWidget()) {
        for (QLineEdit* field : old->findChildren<QLineEdit*>())
            field->disconnect(this);
        old->deleteLater();
    }
    setWindowTitle(q(state_.title()));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(4);
    const auto& entries = state_.entries();
    if (entries.empty()) {
        col->addStretch();
        scroll_->setWidget(content);
        return;
    }
    const listing::Entry& item = entries[0];
    const bool single = entries.size() == 1;

    // Header: icon, name or count, size line, modified date.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel;
    const auto px = static_cast<std::uint32_t>(std::lround(48 * devicePixelRatioF()));
    if (auto image = icons_.get(item, px))
        icon->setPixmap(QPixmap::fromImage(image->image).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(48, 48);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(single ? q(item.name.str()) : q(listing::count(entries.size())));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    titles->addWidget(new QLabel(q(state_.size_line())));
    if (single)
        titles->addWidget(new QLabel("Modified: " + q(listing::date_label(item.modified).str())));
    header->addLayout(titles, 1);
    col->addLayout(header);

    // Tag dots.
    auto* dots = new QHBoxLayout;
    dots->setContentsMargins(0, 8, 0, 0);
    dots->setSpacing(6);
    for (const TagDot& tag : kTagDots) {
        std::string name = tag.name;
        dots->addWidget(new Dot(tag, state_.tag_on(name), [this, name] { start(state_.toggle_tag(name)); }));
    }
    dots->addStretch();
    col->addLayout(dots);

    col->addWidget(heading("General"));
    for (const auto& [label, value] : state_.general_rows())
        col->addWidget(fact_row(label, value));
    if (single) {
        auto* locked = new QCheckBox("Locked");
        locked->setObjectName("locked");
        locked->setChecked(state_.facts().locked);
        connect(locked, &QCheckBox::clicked, this, [this] {
            state_.toggle_locked();
            rebuild_later();
        });
        col->addWidget(locked);
    }
    if (!state_.more_info().empty()) {
        col->addWidget(heading("More Info"));
        for (const auto& [label, value] : state_.more_info())
            col->addWidget(fact_row(label, value));
    }
    if (single) {
        col->addWidget(heading("Name & Extension"));
        auto* name = new QLineEdit(q(state_.facts().name));
        name->setObjectName("name");
        connect(name, &QLineEdit::editingFinished, this, [this, name] {
            state_.commit_name(name->text().toStdString());
            rebuild_later();
        });
        col->addWidget(name);
        col->addWidget(heading("Comments"));
        auto* comment = new QLineEdit(q(state_.facts().comment));
        comment->setObjectName("comment");
        comment->setPlaceholderText("Comments");
        connect(comment, &QLineEdit::editingFinished, this, [this, comment] {
            if (comment->text().toStdString() == state_.facts().comment)
                return;
            state_.commit_comment(comment->text().toStdString());
            rebuild_later();
        });
        col->addWidget(comment);
        if (!item.is_dir) {
            col->addWidget(heading("Open with"));
            const auto& app = state_.chosen_app() ? state_.chosen_app() : state_.facts().default_app;
            auto* choose = new QPushButton(app ? app_name(*app) : QString("Choose\xe2\x80\xa6"));
            choose->setObjectName("choose-app");
            connect(choose, &QPushButton::clicked, this, &InfoWindow::choose_app);
            col->addWidget(choose);
            auto* hint =
                new QLabel("Use this app to open all documents like this one (" + q(item.kind_label().str()) + ").");
            hint->setWordWrap(true);
            col->addWidget(hint);
            auto* all = new QPushButton("Change All\xe2\x80\xa6");
            all->setObjectName("change-all");
            all->setEnabled(state_.chosen_app().has_value());
            connect(all, &QPushButton::clicked, this, &InfoWindow::change_all);
            col->addWidget(all);
        }
        col->addWidget(heading("Preview"));
        auto* preview = new QLabel;
        preview->setObjectName("preview");
        preview->setFixedHeight(200);
        preview->setAlignment(Qt::AlignCenter);
        const auto big = static_cast<std::uint32_t>(std::lround(200 * devicePixelRatioF()));
        if (auto image = icons_.get(item, big))
            preview->setPixmap(
                QPixmap::fromImage(image->image).scaled(180, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        col->addWidget(preview);
        col->addWidget(heading("Sharing & Permissions"));
        for (const auto& [label, value] : state_.facts().permissions)
            col->addWidget(fact_row(label, value));
    }
    if (state_.message()) {
        auto* message = new QLabel(q(*state_.message()));
        message->setObjectName("message");
        message->setWordWrap(true);
        message->setContentsMargins(0, 8, 0, 0);
        col->addWidget(message);
    }
    col->addStretch();
    scroll_->setWidget(content);
}

void InfoWindow::choose_app() {
    if (state_.entries().size() != 1)
        return;
    auto apps = macos::apps_for(state_.entries()[0].path);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (size_t i = 0; i < apps.size(); ++i) {
        QAction* action = menu->addAction(app_name(apps[i]));
        connect(action, &QAction::triggered, this, [this, i, apps] {
            state_.choose(i, apps);
            rebuild_later();
        });
    }
    menu->popup(QCursor::pos());
}

void InfoWindow::change_all() {
    if (state_.entries().size() != 1 || !state_.chosen_app())
        return;
    std::string path = state_.entries()[0].path;
    std::string app = *state_.chosen_app();
    change_ = ui::spawn(
        this, [path, app](const ui::StopFlag&) { return macos::set_default_app(path, app); },
        [this, app](std::optional<std::string> error) {
            state_.changed_all(app, error);
            rebuild_later();
        });
}

void open(const std::vector<listing::Entry>& entries) {
    for (auto& list : window_lists(entries))
        open_window(std::move(list), false);
}

InfoWindow* open_window(std::vector<listing::Entry> entries, bool inspector) {
    size_t open_windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            ++open_windows;
    auto* window = new InfoWindow(std::move(entries), inspector);
    const int origin = window_origin(open_windows);
    window->move(origin, origin);
    window->show();
    return window;
}

void toggle_inspector(std::vector<listing::Entry> selection) {
    QPointer<InfoWindow>& slot = inspector_slot();
    if (slot) {
        slot->close();
        slot = nullptr;
        return;
    }
    slot = open_window(std::move(selection), true);
}

InfoWindow* inspector() {
    return inspector_slot().data();
}

}  // namespace info

#include "tab_view/view_options_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "finder/finder.h"
#include "finder/view_options.h"
#include "item_views/look.h"
#include "settings/global.h"
#include "tab_view/banners.h"
#include "tab_view/sheet_card.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

using finder::sheets::Sheet;
using listing::SortKey;
using settings::GroupBy;
using settings::ViewKind;

constexpr int kPanelWidth = 300;
constexpr int kPanelMargin = 12;
constexpr int kChipsPerRow = 2;

const std::pair<ViewKind, const char*> kViews[] = {{ViewKind::Icons, "Icons"},
                                                   {ViewKind::List, "List"},
                                                   {ViewKind::Columns, "Columns"},
                                                   {ViewKind::Gallery, "Gallery"}};
const std::pair<GroupBy, const char*> kGroups[] = {{GroupBy::None, "None"},
                                                   {GroupBy::Kind, "Kind"},
                                                   {GroupBy::DateModified, "Date Modified"},
                                                   {GroupBy::DateAdded, "Date Added"},
                                                   {GroupBy::Size, "Size"},
                                                   {GroupBy::Tags, "Tags"}};
const std::pair<SortKey, const char*> kSorts[] = {{SortKey::Name, "Name"},
                                                  {SortKey::Kind, "Kind"},
                                                  {SortKey::Modified, "Date Modified"},
                                                  {SortKey::Created, "Date Created"},
                                                  {SortKey::Added, "Date Added"},
                                                  {SortKey::LastOpened, "Date Last Opened"},
                                                  {SortKey::Size, "Size"}};
const std::pair<settings::Column, const char*> kColumns[] = {{settings::Column::DateModified, "Date Modified"},
                                                             {settings::Column::DateCreated, "Date Created"},
                                                             {settings::Column::DateAdded, "Date Added"},
                                                             {settings::Column::DateLastOpened, "Date Last Opened"},
                                                             {settings::Column::Size, "Size"},
                                                             {settings::Column::Kind, "Kind"},
                                                             {settings::Column::Tags, "Tags"}};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(item_views::text_font(11, 600));
    item_views::on_palette(l, [l] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, item_views::qcolor(item_views::palette().text_secondary));
        l->setPalette(pal);
    });
    return l;
}

QPushButton* chip(const QString& id, const QString& label, bool selected, QWidget* parent) {
    // Narrower side padding than other pills, so long labels fit.
    QPushButton* b = pill_button(id, label, selected, 22, parent, 6);
    b->setProperty("selected", selected);
    return b;
}

// A check row: a small box with a check mark when on, then the label.
class CheckRow : public QWidget {
public:
    CheckRow(const QString& id, const QString& label, bool on, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), on_(on), clicked_(std::move(clicked)), label_(label) {
        setObjectName(id);
        setProperty("checked", on);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(18);
        setMinimumWidth(120);
        ui::keyboard_control(this, Qt::TabFocus, [this] {
            if (clicked_)
                clicked_();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& pal = item_views::palette();
        const QRectF box(0, 2, 14, 14);
        p.setPen(QPen(item_views::qcolor(pal.glass_border), 1));
        p.setBrush(on_ ? item_views::qcolor(pal.accent) : QColor(Qt::transparent));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 5, item_views::qcolor(pal.accent));
        if (on_)
            item_views::draw_symbol(p, box, "checkmark", item_views::qcolor(pal.white), 8, 0.3f,
                                    static_cast<float>(devicePixelRatioF()));
        p.setPen(item_views::qcolor(pal.text));
        p.setFont(item_views::text_font(12));
        p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked_)
            clicked_();
    }

private:
    bool on_;
    std::function<void()> clicked_;
    QString label_;
};

// "Icon size: 64" with its minus and plus buttons.
QWidget* stepper(const QString& key, const QString& label, float size, std::function<void(bool up)> press,
                 QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* text = new QLabel(label.arg(static_cast<unsigned>(size)), line);
    text->setObjectName(key + "-size");
    text->setFont(item_views::text_font(12));
    row->addWidget(text, 1);
    auto* minus = pill_button(key + "-", QString::fromUtf8("\u2212"), false, 22, line);
    auto* plus = pill_button(key + "+", "+", false, 22, line);
    QObject::connect(minus, &QPushButton::clicked, line, [press] { press(false); });
    QObject::connect(plus, &QPushButton::clicked, line, [press] { press(true); });
    row->addWidget(minus);
    row->addWidget(plus);
    return line;
}

}  // namespace

ViewOptionsPanel::ViewOptionsPanel(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("view-options");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16 + kCardShadow, 10 + kCardShadow, 16 + kCardShadow, 12 + kCardShadow);
    // The controls scroll when the tab is too short for all of them.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; it scrolls them into view
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll_);
    connect(tab, &finder::Finder::changed, this, &ViewOptionsPanel::sync);
    connect(tab, &finder::Finder::items_reset, this, &ViewOptionsPanel::sync);
    if (settings::installed())
        settings_observer_ = settings::observe([this] { sync(); });
    hide();
    sync();
}

ViewOptionsPanel::~ViewOptionsPanel() {
    if (settings_observer_)
        settings::unobserve(settings_observer_);
}

void ViewOptionsPanel::sync() {
    if (!tab_ || tab_->sheet != Sheet::ViewOptions) {
        hide();
        return;
    }
    // Drawn afresh once the current change is over (a click may still be
    // running inside the old controls).
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (!tab_ || tab_->sheet != Sheet::ViewOptions) {
            hide();
            return;
        }
        // Drawn afresh where it was scrolled to.
        const int scrolled = scroll_->verticalScrollBar()->value();
        build();
        place();
        scroll_->verticalScrollBar()->setValue(scrolled);
        show();
        raise();
    });
}

void ViewOptionsPanel::place() {
    if (!parentWidget())
        return;
    const int outer = kPanelWidth + 2 * kCardShadow;
    const QMargins margins = layout()->contentsMargins();
    int wanted = margins.top() + margins.bottom();
    if (content_) {
        content_->layout()->activate();
        const int inner = outer - margins.left() - margins.right();
        wanted += content_->layout()->hasHeightForWidth() ? content_->layout()->totalHeightForWidth(inner)
                                                          : content_->layout()->totalSizeHint().height();
    }
    // No taller than the tab leaves below its top margin; the rest scrolls.
    const int room = parentWidget()->height() - 2 * kPanelMargin + kCardShadow;
    setFixedSize(outer, std::max(0, std::min(wanted, room)));
    move(parentWidget()->width() - outer - kPanelMargin + kCardShadow, kPanelMargin);
}

void ViewOptionsPanel::build() {
    const ui::FocusByName focused(scroll_);
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    content_ = new QWidget;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    finder::Finder& t = *tab_;
    QPointer<finder::Finder> weak(tab_);
    auto act = [weak](std::function<void(finder::Finder&)> fn) {
        return [weak, fn = std::move(fn)] {
            if (weak)
                fn(*weak);
        };
    };

    // Header: the folder's name and the close button.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(text_of(finder::display_name(t.folder)), content_);
    title->setObjectName("options-title");
    title->setFont(item_views::text_font(13, 600));
    header->addWidget(title, 1);
    auto* close = new QPushButton(content_);
    close->setObjectName("close-options");
    close->setFlat(true);
    ui::keyboard_control(close, Qt::TabFocus);
    close->setText(QString::fromUtf8("\u2715"));
    close->setFixedSize(20, 20);
    // A bare mark, with the pills' ring while it holds the focus.
    item_views::on_palette(close, [close] {
        const auto& pal = item_views::palette();
        close->setStyleSheet(QString("QPushButton { border: none; background: transparent; color: %1;"
                                     " border-radius: 10px; outline: none; }"
                                     " QPushButton:focus { border: 2px solid %2; }")
                                 .arg(item_views::qcolor(pal.text).name(QColor::HexArgb),
                                      item_views::qcolor(pal.accent).name(QColor::HexArgb)));
    });
    connect(close, &QPushButton::clicked, this, act([](finder::Finder& f) {
                if (f.sheet == Sheet::ViewOptions)
                    f.sheet.reset();
                else
                    f.sheet = Sheet::ViewOptions;
                Q_EMIT f.changed();
            }));
    header->addWidget(close);
    col->addLayout(header);

    col->addWidget(heading("View", content_));
    auto* views = new QHBoxLayout;
    views->setSpacing(4);
    for (const auto& [kind, label] : kViews) {
        auto* b = chip(label, label, t.view == kind, content_);
        connect(b, &QPushButton::clicked, this, act([kind = kind](finder::Finder& f) { f.set_view(kind); }));
        views->addWidget(b);
    }
    col->addLayout(views);

    auto chips = [&](const QString& title_text, auto& table, auto selected, auto clicked, const char* prefix) {
        col->addWidget(heading(title_text, content_));
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        int i = 0;
        for (const auto& [value, label] : table) {
            auto* b = chip(QString(prefix) + label, label, selected(value), content_);
            connect(b, &QPushButton::clicked, this,
                    act([value = value, clicked](finder::Finder& f) { clicked(f, value); }));
            grid->addWidget(b, i / kChipsPerRow, i % kChipsPerRow);
            ++i;
        }
        col->addLayout(grid);
    };
    chips(
        "Group By", kGroups, [&](GroupBy g) { return t.group == g; },
        [](finder::Finder& f, GroupBy g) {
            f.group = g;
            f.save_folder_view();
            f.refresh_rows();
        },
        "group-");
    chips(
        "Sort By", kSorts, [&](SortKey k) { return t.sort == k; },
        [](finder::Finder& f, SortKey k) {
            if (f.sort != k)
                f.set_sort(k);
        },
        "sort-");

    if (t.view == ViewKind::Icons) {
        col->addWidget(heading("Icons", content_));
        col->addWidget(stepper(
            "icon", "Icon size: %1", t.icon_size,
            [weak](bool up) {
                if (weak)
                    weak->step_size(true, up);
            },
            content_));
    }
    col->addWidget(stepper(
        "text", "Text size: %1", t.text_size,
        [weak](bool up) {
            if (weak)
                weak->step_size(false, up);
        },
        content_));

    const settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    if (t.view == ViewKind::List) {
        col->addWidget(heading("Show Columns", content_));
        const auto& names = settings::EnumNames<settings::Column>::names;
        for (const auto& [column, label] : kColumns) {
            const bool on = std::any_of(s.columns.begin(), s.columns.end(),
                                        [column = column](const auto& c) { return c.column == column; });
            const auto name = names[static_cast<std::size_t>(column)];
            col->addWidget(new CheckRow("col-" + QString::fromLatin1(name.data(), name.size()), label, on,
                                        act([column = column](finder::Finder& f) {
                                            f.toggle_column(column);
                                            Q_EMIT f.changed();
                                        }),
                                        content_));
        }
    }
    col->addWidget(new CheckRow("sizes", "Calculate all sizes", s.calculate_sizes,
                                act([](finder::Finder& f) { f.flip_calculate_sizes(); }), content_));
    auto* defaults = pill_button("defaults", "Use as Defaults", false, 26, content_);
    connect(defaults, &QPushButton::clicked, this, act([](finder::Finder& f) { f.use_as_defaults(); }));
    col->addWidget(defaults, 0, Qt::AlignLeft);
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);  // the card shows through
    focused.restore(content_);
}

void ViewOptionsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_card(p, rect(), 14);
}

void ViewOptionsPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();  // clicks on the panel stay on it
}

}  // namespace tab_view

#include "disk_usage/window_ui.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <utility>

#include "disk_usage/clean_ui.h"
#include "disk_usage/paint_ui.h"
#include "listing/format.h"
#include "macos/files.h"
#include "style/appearance_ui.h"
#include "style/glass.h"
#include "style/symbol.h"
#include "ui/dispatch.h"
#include "ui/focus.h"
#include "ui/screen_fit.h"

namespace disk_usage {

namespace {

Wiring& wiring() {
    static Wiring w;
    return w;
}
MenuShower& menu_shower() {
    static MenuShower s;
    return s;
}
Asker& asker() {
    static Asker a;
    return a;
}
QPointer<Window>& open_window() {
    static QPointer<Window> w;
    return w;
}

using look::color;
using look::HotRows;
using look::q;
using look::text_font;

// A blend of `base` with black (light) or white (dark) at a few percent: the
// sidebar and the chart's track.
QColor track(const style::Palette& p, bool dark) {
    QColor base = color(p.background);
    const QColor with = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const float a = dark ? 0.06f : 0.04f;
    return QColor::fromRgbF(base.redF() * (1 - a) + with.redF() * a, base.greenF() * (1 - a) + with.greenF() * a,
                            base.blueF() * (1 - a) + with.blueF() * a);
}

QColor lighter(const style::Hsla& c) {
    QColor base = color(c);
    const float a = 0.35f;
    return QColor::fromRgbF(base.redF() * (1 - a) + a, base.greenF() * (1 - a) + a, base.blueF() * (1 - a) + a);
}

QColor slice_color(const std::vector<Slice>& slices, const std::string& path, const style::Palette& p) {
    for (const auto& s : slices)
        if (s.path == path)
            return color(s.color);
    return color(p.text_tertiary);
}

void draw_symbol(QPainter& painter, std::string_view name, const style::Hsla& c, float points, float weight,
                 QPointF centre) {
    auto sym = style::symbol(name, c, points, weight, static_cast<float>(painter.device()->devicePixelRatioF()));
    if (sym.image.isNull())
        return;
    painter.drawImage(QRectF(centre.x() - sym.size.width() / 2, centre.y() - sym.size.height() / 2, sym.size.width(),
                             sym.size.height()),
                      sym.image);
}

// One line of text, cut with an ellipsis.
class Line : public QWidget {
public:
    Line(const char* name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void set(const std::string& text, const QFont& f, const QColor& c, Qt::Alignment align = Qt::AlignVCenter) {
        if (text_ == text && font_ == f && color_ == c)
            return;
        text_ = text;
        font_ = f;
        color_ = c;
        align_ = align;
        setAccessibleName(q(text));
        setMinimumHeight(QFontMetrics(f).height());
        update();
    }
    const std::string& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_);
        p.drawText(rect(), static_cast<int>(align_), QFontMetrics(font_).elidedText(q(text_), Qt::ElideRight, width()));
    }

private:
    std::string text_;
    QFont font_;
    QColor color_;
    Qt::Alignment align_ = Qt::AlignVCenter;
};

// A symbol in a glass pill that calls back when clicked.
class Pill : public QWidget {
public:
    Pill(const char* name, std::string symbol, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), clicked_(std::move(clicked)) {
        setObjectName(name);
        setAccessibleName(name);
        setFixedSize(28, 26);
        setCursor(Qt::PointingHandCursor);
        ui::keyboard_control(this, Qt::StrongFocus, [this] { clicked_(); });
    }
    void set_colors(const style::Palette& p) {
        palette_ = p;
        update();
    }
    void click() { clicked_(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        p.fillPath(path, color(palette_.glass));
        p.setPen(QPen(color(palette_.glass_border), 1));
        p.drawPath(path);
        draw_symbol(p, symbol_, palette_.text, 12, 0.3f, QRectF(rect()).center());
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 13, color(palette_.accent));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            clicked_();
    }

private:
    std::string symbol_;
    std::function<void()> clicked_;
    style::Palette palette_;
};

// One breadcrumb: a chevron before all but the first, then the label.
class CrumbButton : public QWidget {
public:
    CrumbButton(int index, Crumb crumb, bool last, const style::Palette& p, std::function<void()> clicked,
                QWidget* parent)
        : QWidget(parent),
          crumb_(std::move(crumb)),
          index_(index),
          last_(last),
          palette_(p),
          clicked_(std::move(clicked)) {
        setObjectName("crumb" + QString::number(index));
        setAccessibleName(q(crumb_.label));
        setAttribute(Qt::WA_Hover);
        const QFontMetrics m(text_font(13, last ? 600 : 400));
        const int chevron = index > 0 ? 13 : 0;
        setFixedSize(chevron + 8 + m.horizontalAdvance(q(crumb_.label)) + 2, 22);
        if (!last) {
            setCursor(Qt::PointingHandCursor);
            ui::keyboard_control(this, Qt::StrongFocus, [this] { clicked_(); });
        }
    }
    const Crumb& crumb() const { return crumb_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int x = 0;
        if (index_ > 0) {
            draw_symbol(p, "chevron.right", palette_.text_tertiary, 9, 0.23f, QPointF(4.5, height() / 2.0));
            x = 13;
        }
        const bool hot = !last_ && underMouse();
        p.setFont(text_font(13, last_ ? 600 : 400));
        p.setPen(color(hot ? palette_.text : (last_ ? palette_.text : palette_.text_secondary)));
        p.drawText(QRect(x + 4, 0, width() - x - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, q(crumb_.label));
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(x, 0, width() - x, height()), 6, color(palette_.accent));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!last_ && e->button() == Qt::LeftButton)
            clicked_();
    }

private:
    Crumb crumb_;
    int index_;
    bool last_;
    style::Palette palette_;
    std::function<void()> clicked_;
};

// Where a trail too long for its room leaves crumbs out: a chevron and "…".
class CrumbGap : public QWidget {
public:
    CrumbGap(const style::Palette& p, QWidget* parent) : QWidget(parent), palette_(p) {
        setObjectName("crumb-gap");
        setAccessibleName("\u2026");
        setFixedSize(13 + 8 + QFontMetrics(text_font(13)).horizontalAdvance("\u2026") + 2, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        draw_symbol(p, "chevron.right", palette_.text_tertiary, 9, 0.23f, QPointF(4.5, height() / 2.0));
        p.setFont(text_font(13));
        p.setPen(color(palette_.text_secondary));
        p.drawText(QRect(17, 0, width() - 17, height()), Qt::AlignVCenter | Qt::AlignLeft, "\u2026");
    }

private:
    style::Palette palette_;
};

// Escape (with any modifiers), Ctrl+[ and Ctrl+Up go up one folder.
bool goes_up(const QKeyEvent* e) {
    const bool cmd = e->modifiers() & Qt::ControlModifier;
    return e->key() == Qt::Key_Escape || (cmd && (e->key() == Qt::Key_BracketLeft || e->key() == Qt::Key_Up));
}

}  // namespace

constexpr clean::List kCleanLists[3] = {clean::List::Space, clean::List::Large, clean::List::Copies};
constexpr const char* kCleanSymbols[3] = {"sparkles", "doc.badge.ellipsis", "doc.on.doc"};
constexpr const char* kCleanTitles[3] = {"Free Up Space", "Large Files", "Duplicates"};

// The volumes, and the row of the selected one.
class Sidebar : public HotRows {
public:
    static constexpr int kHeader = 24, kRow = 58;

    explicit Sidebar(Window* window) : HotRows(window), window_(window) {
        setObjectName("sidebar");
        setFixedWidth(210);
        // Tab reaches the sidebar: Up and Down light a volume or Clean Up
        // row, Return or Space opens it.
        ui::keyboard_control(this, Qt::StrongFocus, [this] { open_row(hot()); });
    }
    static constexpr int kCleanRow = 44;
    // The row of a volume, for clicks and tests.
    QRect row_rect(std::size_t i) const { return QRect(8, 8 + kHeader + static_cast<int>(i) * (kRow + 4), 194, kRow); }
    // The rows of the Clean Up section: Free Up Space, Large Files, Duplicates.
    QRect clean_rect(int i) const {
        const int top = row_rect(window_->model().volumes.size()).y() + 12 + kHeader;
        return QRect(8, top + i * (kCleanRow + 4), 194, kCleanRow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& pal = window_->colors();
        const auto& m = window_->model();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), track(pal, m.dark));
        p.fillRect(QRect(width() - 1, 0, 1, height()), color(pal.separator));
        p.setFont(text_font(11, 600));
        p.setPen(color(pal.text_secondary));
        p.drawText(QRect(16, 8, width() - 24, kHeader), Qt::AlignVCenter, "Disks");
        const auto page = m.clean->page;
        for (std::size_t i = 0; i < m.volumes.size(); ++i) {
            const Volume& v = m.volumes[i];
            const QRect r = row_rect(i);
            if ((page == clean::List::Disks && v.path == m.root) || static_cast<int>(i) == hot()) {
                QPainterPath bg;
                bg.addRoundedRect(r, 8, 8);
                p.fillPath(bg, color(pal.overlay_strong));
            }
            if (static_cast<int>(i) == hot() && ui::shows_focus_ring(this))
                ui::paint_focus_ring(p, QRectF(r), 8, color(pal.accent));
            p.setFont(text_font(13, 500));
            p.setPen(color(pal.text));
            const QRect name(r.x() + 8, r.y() + 8, r.width() - 16, 16);
            p.drawText(name, Qt::AlignVCenter,
                       QFontMetrics(p.font()).elidedText(q(v.name), Qt::ElideRight, name.width()));
            const QRectF bar(r.x() + 8, r.y() + 28, r.width() - 16, 5);
            QPainterPath track_path;
            track_path.addRoundedRect(bar, 2.5, 2.5);
            p.fillPath(track_path, color(pal.separator));
            const double used =
                v.total ? static_cast<double>(v.total > v.free ? v.total - v.free : 0) / static_cast<double>(v.total)
                        : 0.0;
            if (used > 0) {
                QPainterPath fill;
                fill.addRoundedRect(QRectF(bar.x(), bar.y(), bar.width() * used, bar.height()), 2.5, 2.5);
                p.fillPath(fill, color(pal.accent));
            }
            p.setFont(text_font(11));
            p.setPen(color(pal.text_secondary));
            p.drawText(QRect(r.x() + 8, r.y() + 37, r.width() - 16, 14), Qt::AlignVCenter,
                       q(listing::human_size(v.free) + " free of " + listing::human_size(v.total)));
        }
        const QRect head(16, clean_rect(0).y() - kHeader, width() - 24, kHeader);
        p.setFont(text_font(11, 600));
        p.setPen(color(pal.text_secondary));
        p.drawText(head, Qt::AlignVCenter, "Clean Up");
        const auto& c = *m.clean;
        for (int i = 0; i < 3; ++i) {
            const QRect r = clean_rect(i);
            const clean::List list = kCleanLists[i];
            const bool selected = page == list || (list == clean::List::Space && clean::is_kind(page));
            if (selected || hot() == 1000 + i) {
                QPainterPath bg;
                bg.addRoundedRect(r, 8, 8);
                p.fillPath(bg, color(pal.overlay_strong));
            }
            if (hot() == 1000 + i && ui::shows_focus_ring(this))
                ui::paint_focus_ring(p, QRectF(r), 8, color(pal.accent));
            draw_symbol(p, kCleanSymbols[i], pal.accent, 13, 0.23f, QPointF(r.x() + 16, r.center().y()));
            p.setFont(text_font(13, 500));
            p.setPen(color(pal.text));
            p.drawText(QRect(r.x() + 32, r.y() + 6, r.width() - 40, 16), Qt::AlignVCenter, kCleanTitles[i]);
            std::string detail;
            if (i == 0) {
                const auto total = c.freeable();
                detail = total && *total > 0 ? "Up to " + listing::human_size(*total) + " to free"
                                             : "What's safe to let go of";
            } else if (i == 1) {
                auto it = c.found.find(clean::List::Large);
                if (it != c.found.end() && !it->second.first.empty()) {
                    std::uint64_t sum = 0;
                    for (const auto& f : it->second.first)
                        sum += f.frees;
                    detail = listing::thousands(it->second.first.size()) + " \u00b7 " + listing::human_size(sum);
                } else {
                    detail = "100 MB and more";
                }
            } else {
                if (c.copy_progress) {
                    detail = "Comparing\u2026";
                } else if (c.copies) {
                    std::uint64_t sum = 0;
                    for (const auto& g : *c.copies)
                        sum += g.freeable;
                    detail = listing::human_size(sum) + " to free";
                } else {
                    detail = "In your home folder";
                }
            }
            p.setFont(text_font(11));
            p.setPen(color(pal.text_secondary));
            const QRect d(r.x() + 32, r.y() + 23, r.width() - 40, 14);
            p.drawText(d, Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(q(detail), Qt::ElideRight, d.width()));
        }
    }
    int row_at(QPoint pos) const override {
        for (std::size_t i = 0; i < window_->model().volumes.size(); ++i)
            if (row_rect(i).contains(pos))
                return static_cast<int>(i);
        for (int i = 0; i < 3; ++i)
            if (clean_rect(i).contains(pos))
                return 1000 + i;
        return -1;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int row = row_at(e->position().toPoint());
        if (row < 0 || e->button() != Qt::LeftButton)
            return;
        open_row(row);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || (key != Qt::Key_Down && key != Qt::Key_Up)) {
            HotRows::keyPressEvent(e);
            return;
        }
        // The volumes, then the three Clean Up rows.
        std::vector<int> rows;
        for (std::size_t i = 0; i < window_->model().volumes.size(); ++i)
            rows.push_back(static_cast<int>(i));
        for (int i = 0; i < 3; ++i)
            rows.push_back(1000 + i);
        const auto at = std::find(rows.begin(), rows.end(), hot());
        if (at == rows.end())
            set_hot(key == Qt::Key_Down ? rows.front() : rows.back(), true);
        else if (key == Qt::Key_Down && at + 1 != rows.end())
            set_hot(*(at + 1), true);
        else if (key == Qt::Key_Up && at != rows.begin())
            set_hot(*(at - 1), true);
    }
    void focusInEvent(QFocusEvent* e) override {
        HotRows::focusInEvent(e);
        if (hot() < 0 && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason))
            set_hot(window_->model().volumes.empty() ? 1000 : 0, true);
        update();
    }
    // The row the keys lit goes out with the focus, so that it isn't taken
    // for the page shown: the row under the pointer, if any, stays lit. A
    // menu or another window leaves it.
    void focusOutEvent(QFocusEvent* e) override {
        HotRows::focusOutEvent(e);
        if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
            set_hot(underMouse() ? row_at(mapFromGlobal(QCursor::pos())) : -1);
        update();
    }

private:
    // A volume row shows the volume; a Clean Up row opens its list.
    void open_row(int row) {
        auto& m = window_->model();
        if (row >= 1000 && row < 1003) {
            m.clean->open_list(kCleanLists[row - 1000]);
            return;
        }
        if (row < 0 || static_cast<std::size_t>(row) >= m.volumes.size())
            return;
        m.clean->page = clean::List::Disks;
        m.show(m.volumes[static_cast<std::size_t>(row)].path);
    }

    Window* window_;
};

namespace {

// Whether `text` in `font` is drawn whole in `room`, as elidedText measures it.
bool fits(const QString& text, const QFont& font, int room) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, room) == text;
}

}  // namespace

std::vector<CentreLine> centre_lines(const usage::Node& node, bool back_out, float hole) {
    // Lines keep inside the hole with a little room at the sides.
    const int room = std::max(1, static_cast<int>(hole * 2 * 0.9f));
    auto fitted = [room](QString text, int pixels, int weight, int least, int gap, CentreLine::Role role) {
        QFont font = text_font(pixels, weight);
        while (pixels > least && !fits(text, font, room))
            font = text_font(--pixels, weight);
        text = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
        return CentreLine{std::move(text), font, gap, role};
    };
    std::vector<CentreLine> lines;
    lines.push_back(fitted(q(node.name), 13, 600, 9, 0, CentreLine::Name));
    lines.push_back(fitted(q(listing::human_size(node.bytes)), 20, 600, 9, 0, CentreLine::Size));
    // A count too long for the hole keeps its digits and lets the word go.
    QString detail = node.is_folder ? q(listing::thousands(node.items) + " items") : QString("File");
    if (node.is_folder && !fits(detail, text_font(8), room))
        detail = q(listing::thousands(node.items));
    lines.push_back(fitted(detail, 11, 400, 8, 0, CentreLine::Detail));
    if (back_out)
        lines.push_back(fitted("Click to go back out", 11, 400, 8, 4, CentreLine::Hint));
    return lines;
}

// The ring chart with its centre label.
class ChartView : public QWidget {
public:
    explicit ChartView(Window* window) : QWidget(window), window_(window) {
        setObjectName("chart");
        // With the sidebar (210) and the folder list (320) the window's least width (760).
        setMinimumWidth(230);
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        window_->model().chart_bounds = {0, 0, static_cast<float>(width()), static_cast<float>(height())};
    }
    void paintEvent(QPaintEvent*) override {
        auto& m = window_->model();
        m.chart_bounds = {0, 0, static_cast<float>(width()), static_cast<float>(height())};
        const auto& pal = window_->colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Geometry g = Geometry::of(m.chart_bounds);
        auto polygon = [](const std::vector<std::pair<float, float>>& pts) {
            QPolygonF poly;
            poly.reserve(static_cast<int>(pts.size()));
            for (auto [x, y] : pts)
                poly << QPointF(x, y);
            return poly;
        };
        p.setPen(Qt::NoPen);
        p.setBrush(track(pal, m.dark));
        p.drawPolygon(polygon(hole_outline(g)));
        for (const auto& s : m.slices) {
            const bool lit = m.hover && at_or_below(s.path, *m.hover);
            p.setBrush(lit ? lighter(s.color) : color(s.color));
            p.drawPolygon(polygon(outline(g, s)));
        }
        // The centre label.
        const usage::Node* n = m.label_node();
        if (!n)
            return;
        const bool is_root = n == m.tree.get();
        const auto lines = centre_lines(*n, is_root && !m.at_volume_root(), g.hole);
        int total = 0;
        for (const auto& line : lines)
            total += QFontMetrics(line.font).height() + line.gap;
        int y = static_cast<int>(g.cy) - total / 2;
        for (const auto& line : lines) {
            y += line.gap;
            const int h = QFontMetrics(line.font).height();
            p.setFont(line.font);
            p.setPen(color(line.role == CentreLine::Detail ? pal.text_secondary
                           : line.role == CentreLine::Hint ? pal.text_tertiary
                                                           : pal.text));
            p.drawText(QRect(0, y, width(), h), Qt::AlignCenter, line.text);
            y += h;
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        window_->model().point_at_chart(static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        const float x = static_cast<float>(e->position().x()), y = static_cast<float>(e->position().y());
        if (e->button() == Qt::LeftButton) {
            window_->model().click_chart(x, y);
        } else if (e->button() == Qt::RightButton) {
            if (auto path = window_->model().slice_at(x, y))
                window_->item_menu(*path);
        }
    }

private:
    Window* window_;
};

// The shown folder's children, one painted row each, and the folded rest.
class UsageList : public HotRows {
public:
    static constexpr int kRow = 36;

    explicit UsageList(Window* window) : HotRows(window), window_(window) {
        setObjectName("usage-list");
        // Tab reaches the list: Up and Down light a row, Return or Space
        // opens a folder row, the menu key or Shift+F10 shows a row's menu.
        ui::keyboard_control(this, Qt::StrongFocus, [this] {
            if (const usage::Node* c = keyed())
                window_->model().click_row(c->path);
        });
    }
    void sync() {
        const auto* tree = window_->model().tree.get();
        const std::size_t rows = tree ? tree->children.size() + (tree->folded_bytes > 0 ? 1 : 0) : 0;
        setFixedHeight(8 + static_cast<int>(rows) * kRow + 8);
        // Another folder's rows: the keys start again at its first.
        if (!tree || tree->path != shown_) {
            const std::string was = std::exchange(shown_, tree ? tree->path : std::string());
            set_hot(-1);
            // Gone in or out by keys: a row stays lit, the folder just left
            // or else the first, so Return and the arrows go on from there.
            if (tree && !tree->children.empty() && ui::shows_focus_ring(this)) {
                std::size_t at = 0;
                for (std::size_t i = 0; i < tree->children.size(); ++i)
                    if (tree->children[i].path == was)
                        at = i;
                set_hot(static_cast<int>(at), true);
                const std::string lit = tree->children[at].path;
                window_->model().point_at_row(lit);
            }
        }
        update();
    }
    QRect row_rect(std::size_t i) const { return QRect(8, 8 + static_cast<int>(i) * kRow, width() - 16, kRow - 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& m = window_->model();
        const auto& pal = window_->colors();
        const usage::Node* tree = m.tree.get();
        if (!tree)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont name_font = text_font(12), size_font = text_font(12);
        for (std::size_t i = 0; i < tree->children.size(); ++i) {
            const usage::Node& c = tree->children[i];
            const QRect r = row_rect(i);
            if ((m.hover && *m.hover == c.path) || static_cast<int>(i) == hot()) {
                QPainterPath bg;
                bg.addRoundedRect(r, 6, 6);
                p.fillPath(bg, color(pal.overlay_strong));
            }
            if (static_cast<int>(i) == hot() && ui::shows_focus_ring(this))
                ui::paint_focus_ring(p, QRectF(r), 6, color(pal.accent));
            const QColor dot = slice_color(m.slices, c.path, pal);
            const int line_y = r.y() + 5;
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QRectF(r.x() + 8, line_y + 3.5, 9, 9));
            const QString size = q(listing::human_size(c.bytes));
            const int size_w = QFontMetrics(size_font).horizontalAdvance(size);
            int name_right = r.right() - 8 - size_w - 8;
            if (c.is_folder) {
                draw_symbol(p, "chevron.right", pal.text_tertiary, 9, 0.23f, QPointF(name_right - 4.5, line_y + 8));
                name_right -= 17;
            }
            p.setFont(name_font);
            p.setPen(color(pal.text));
            const QRect name_rect(r.x() + 25, line_y, std::max(name_right - r.x() - 25, 0), 16);
            p.drawText(name_rect, Qt::AlignVCenter,
                       QFontMetrics(name_font).elidedText(q(c.name), Qt::ElideRight, name_rect.width()));
            p.setFont(size_font);
            p.setPen(color(pal.text_secondary));
            p.drawText(QRect(r.right() - 8 - size_w, line_y, size_w, 16), Qt::AlignVCenter, size);
            const QRectF bar(r.x() + 25, line_y + 19, r.width() - 33, 3);
            QPainterPath bar_path;
            bar_path.addRoundedRect(bar, 1.5, 1.5);
            p.fillPath(bar_path, color(pal.separator));
            const double share =
                tree->bytes ? std::max(static_cast<double>(c.bytes) / static_cast<double>(tree->bytes), 0.004) : 0.004;
            QPainterPath fill;
            fill.addRoundedRect(QRectF(bar.x(), bar.y(), bar.width() * std::min(share, 1.0), 3), 1.5, 1.5);
            p.fillPath(fill, dot);
        }
        if (tree->folded_bytes > 0) {
            const QRect r = row_rect(tree->children.size());
            const std::string count = tree->folded_items == 1
                                          ? std::string("1 smaller item")
                                          : listing::thousands(tree->folded_items) + " smaller items";
            p.setFont(name_font);
            p.setPen(color(pal.text_secondary));
            const QString size = q(listing::human_size(tree->folded_bytes));
            const int size_w = QFontMetrics(name_font).horizontalAdvance(size);
            p.drawText(QRect(r.x() + 25, r.y() + 5, r.width() - 33 - size_w - 8, 16), Qt::AlignVCenter, q(count));
            p.drawText(QRect(r.right() - 8 - size_w, r.y() + 5, size_w, 16), Qt::AlignVCenter, size);
        }
    }
    const usage::Node* child_at(QPoint pos, int* index = nullptr) const {
        const usage::Node* tree = window_->model().tree.get();
        if (!tree)
            return nullptr;
        for (std::size_t i = 0; i < tree->children.size(); ++i)
            if (row_rect(i).contains(pos)) {
                if (index)
                    *index = static_cast<int>(i);
                return &tree->children[i];
            }
        return nullptr;
    }
    int row_at(QPoint pos) const override {
        int index = -1;
        child_at(pos, &index);
        return index;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        int index = -1;
        const usage::Node* c = child_at(e->position().toPoint(), &index);
        set_hot(index);
        if (c)
            window_->model().point_at_row(c->path);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const usage::Node* c = child_at(e->position().toPoint());
        if (!c)
            return;
        const std::string path = c->path;
        if (e->button() == Qt::LeftButton)
            window_->model().click_row(path);
        else if (e->button() == Qt::RightButton)
            window_->item_menu(path);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const usage::Node* tree = window_->model().tree.get();
        const int rows = tree ? static_cast<int>(tree->children.size()) : 0;
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        const int key = e->key();
        // Here, not in the window: the scroll area around the list would take
        // Ctrl+Up as a scroll.
        if (window_->step_back(e))
            return;
        if (const int at = step(e, rows, [this](int row) { return row_rect(static_cast<std::size_t>(row)); });
            at >= 0) {
            window_->model().point_at_row(tree->children[static_cast<std::size_t>(at)].path);
            return;
        }
        if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            if (const usage::Node* c = keyed()) {
                const std::string path = c->path;
                window_->item_menu(path);
            }
            return;
        }
        HotRows::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        HotRows::focusInEvent(e);
        // Reached by Tab: the first row is lit, so the ring shows where the keys act.
        const usage::Node* tree = window_->model().tree.get();
        if (hot() < 0 && tree && !tree->children.empty() &&
            (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)) {
            set_hot(0, true);
            window_->model().point_at_row(tree->children.front().path);
        }
        update();
    }

private:
    // The row the keys act on: the lit one.
    const usage::Node* keyed() const {
        const usage::Node* tree = window_->model().tree.get();
        if (!tree || hot() < 0 || hot() >= static_cast<int>(tree->children.size()))
            return nullptr;
        return &tree->children[static_cast<std::size_t>(hot())];
    }

    Window* window_;
    std::string shown_;  // the folder whose rows are listed
};

namespace {

// Tab follows the window as it reads: the sidebar first, the pills and crumbs
// of the toolbar from left to right, the folder list, then the Clean Up pages'
// controls (shown instead of the toolbar and the list).
void order_tab_stops(QWidget* sidebar, QWidget* back, QWidget* refresh, QWidget* crumbs, QWidget* list) {
    std::vector<QWidget*> stops = {sidebar, back, refresh};
    for (int i = 0; i < crumbs->layout()->count(); ++i)
        if (QWidget* crumb = crumbs->layout()->itemAt(i)->widget())
            stops.push_back(crumb);
    stops.push_back(list);
    QWidget* window = sidebar->window();
    for (QWidget* w = window->nextInFocusChain(); w != sidebar && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && std::find(stops.begin(), stops.end(), w) == stops.end())
            stops.push_back(w);
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace

void set_wiring(Wiring w) {
    const std::string first = wiring().first_folder;
    wiring() = std::move(w);
    wiring().first_folder = first;
}

void set_first_folder(std::string folder) {
    wiring().first_folder = std::move(folder);
}

void set_menu_shower(MenuShower shower) {
    menu_shower() = std::move(shower);
}

void set_asker(Asker a) {
    asker() = std::move(a);
}

bool ask(QWidget* from, const std::string& question, const std::string& detail, const std::string& button) {
    if (asker())
        return asker()(question, detail, button);
    // The question is the dialog's text; its title names only the window it
    // comes from, short enough for any title bar.
    QWidget* parent = from ? from->window() : nullptr;
    const QString title = parent ? parent->windowTitle() : QGuiApplication::applicationDisplayName();
    QMessageBox box(QMessageBox::Warning, title, q(question), QMessageBox::NoButton, parent);
    box.setObjectName("disk-usage-question");
    box.setInformativeText(q(detail));
    auto* go = box.addButton(q(button), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

Window::Window(DiskUsage::Ports ports, QWidget* parent) : QWidget(parent) {
    setObjectName("disk-usage");
    setWindowTitle("Disk Usage");
    setAttribute(Qt::WA_DeleteOnClose);
    ui::set_key_context(this, "Utility");
    model_ = std::make_unique<DiskUsage>(std::move(ports));
    const auto appearance = style::system_appearance();
    palette_ = style::window_palette(appearance);
    model_->dark = style::is_dark(appearance);
    auto* watcher = new style::AppearanceWatcher(this);
    connect(watcher, &style::AppearanceWatcher::changed, this, [this](style::Appearance a) { set_appearance(a); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(this);
    row->addWidget(sidebar_);

    auto* pages_host = new QWidget(this);
    pages_ = new QStackedLayout(pages_host);
    row->addWidget(pages_host, 1);
    auto* analyser = new QWidget(pages_host);
    analyser->setObjectName("analyser");
    auto* column = new QVBoxLayout(analyser);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_->addWidget(analyser);
    space_ = new clean::SpacePage(this);
    pages_->addWidget(space_);
    list_page_ = new clean::ListPage(this);
    pages_->addWidget(list_page_);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("toolbar");
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    auto* back = new Pill(
        "back", "chevron.left", [this] { model_->go_up(); }, toolbar);
    auto* refresh = new Pill(
        "refresh", "arrow.clockwise", [this] { model_->refresh(); }, toolbar);
    back_ = back;
    refresh_ = refresh;
    back_->setGraphicsEffect(new QGraphicsOpacityEffect(back_));
    bar->addWidget(back_);
    bar->addWidget(refresh_);
    crumbs_ = new QWidget(toolbar);
    crumbs_->setObjectName("crumbs");
    auto* crumb_row = new QHBoxLayout(crumbs_);
    crumb_row->setContentsMargins(0, 0, 0, 0);
    crumb_row->setSpacing(4);
    crumb_row->addStretch(1);
    bar->addWidget(crumbs_, 1);
    column->addWidget(toolbar);
    toolbar->installEventFilter(this);
    auto* rule = new QWidget(this);
    rule->setObjectName("toolbar-rule");
    rule->setFixedHeight(1);
    column->addWidget(rule);

    body_ = new QWidget(this);
    auto* stack = new QStackedLayout(body_);
    message_ = new Line("body-message", body_);
    stack->addWidget(message_);
    auto* shown = new QWidget(body_);
    auto* shown_row = new QHBoxLayout(shown);
    shown_row->setContentsMargins(0, 0, 0, 0);
    shown_row->setSpacing(0);
    chart_ = new ChartView(this);
    shown_row->addWidget(chart_, 1);
    auto* scroll = new look::RowsScroll(shown);
    scroll->setObjectName("usage-scroll");
    scroll->setFixedWidth(320);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // the list inside takes the focus
    list_ = new UsageList(this);
    scroll->setWidget(list_);
    list_scroll_ = scroll;
    shown_row->addWidget(scroll);
    stack->addWidget(shown);
    column->addWidget(body_, 1);

    auto* status_rule = new QWidget(this);
    status_rule->setObjectName("status-rule");
    status_rule->setFixedHeight(1);
    column->addWidget(status_rule);
    auto* status_box = new QWidget(this);
    auto* status_row = new QHBoxLayout(status_box);
    status_row->setContentsMargins(12, 4, 12, 4);
    status_ = new Line("status", status_box);
    status_row->addWidget(status_);
    column->addWidget(status_box);

    order_tab_stops(sidebar_, back_, refresh_, crumbs_, list_);
    connect(model_.get(), &DiskUsage::changed, this, [this] { render(); });
    set_appearance(appearance);
    setMinimumSize(760, 480);
}

void Window::set_appearance(style::Appearance appearance) {
    palette_ = style::window_palette(appearance);
    QPalette qp = palette();
    qp.setColor(QPalette::Window, color(palette_.background));
    qp.setColor(QPalette::Base, color(palette_.background));
    qp.setColor(QPalette::WindowText, color(palette_.text));
    setPalette(qp);
    setAutoFillBackground(true);
    for (const char* name : {"toolbar-rule", "status-rule"}) {
        if (auto* w = findChild<QWidget*>(name)) {
            QPalette rp = w->palette();
            rp.setColor(QPalette::Window, color(palette_.separator));
            w->setPalette(rp);
            w->setAutoFillBackground(true);
        }
    }
    static_cast<Pill*>(back_)->set_colors(palette_);
    static_cast<Pill*>(refresh_)->set_colors(palette_);
    shown_crumbs_.clear();
    model_->set_dark(style::is_dark(appearance));
}

void Window::render() {
    const auto& m = *model_;
    const auto page = m.clean->page;
    if (page == clean::List::Space) {
        pages_->setCurrentWidget(space_);
        space_->render();
    } else if (page != clean::List::Disks) {
        pages_->setCurrentWidget(list_page_);
        list_page_->render();
    } else {
        pages_->setCurrentIndex(0);
    }
    settle_focus(std::exchange(shown_page_, page) != page);
    static_cast<QGraphicsOpacityEffect*>(back_->graphicsEffect())->setOpacity(m.at_volume_root() ? 0.4 : 1.0);

    auto trail = crumbs(m.root, m.path);
    const bool same = trail.size() == shown_crumbs_.size() &&
                      std::equal(trail.begin(), trail.end(), shown_crumbs_.begin(),
                                 [](const Crumb& a, const Crumb& b) { return a.path == b.path && a.label == b.label; });
    if (!same) {
        auto* layout = static_cast<QHBoxLayout*>(crumbs_->layout());
        for (auto* old : crumbs_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
        crumb_gap_ = nullptr;
        for (std::size_t i = 0; i < trail.size(); ++i) {
            const std::string target = trail[i].path;
            auto* crumb = new CrumbButton(
                static_cast<int>(i), trail[i], i + 1 == trail.size(), palette_,
                [this, target] {
                    if (model_->path != target)
                        model_->show(target);
                },
                crumbs_);
            layout->insertWidget(static_cast<int>(i), crumb);
        }
        shown_crumbs_ = trail;
        order_tab_stops(sidebar_, back_, refresh_, crumbs_, list_);
        crumb_gap_ = new CrumbGap(palette_, crumbs_);
        crumb_gap_->hide();
        layout->insertWidget(1, crumb_gap_);
        fit_crumbs();
    }

    auto* stack = static_cast<QStackedLayout*>(body_->layout());
    if (!m.tree) {
        static_cast<Line*>(message_)->set(m.scanning() ? "Scanning\u2026" : "Working it out\u2026", text_font(13),
                                          color(palette_.text_secondary), Qt::AlignCenter);
        stack->setCurrentIndex(0);
    } else {
        stack->setCurrentIndex(1);
    }
    list_->sync();
    chart_->update();
    sidebar_->update();
    static_cast<Line*>(status_)->set(m.status_line(), text_font(11), color(palette_.text_secondary));
}

void Window::settle_focus(bool page_changed) {
    const auto page = model_->clean->page;
    if (page == clean::List::Space || page == clean::List::Disks) {
        focus_lines_ = false;
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return;
    const auto* pill = dynamic_cast<const clean::TextPill*>(focus);
    const bool stale = (page_changed && (list_page_->isAncestorOf(focus) || space_->isAncestorOf(focus))) ||
                       (pill && !pill->enabled() && list_page_->isAncestorOf(focus));
    if (!stale && !(focus_lines_ && focus == this)) {
        if (focus != this)
            focus_lines_ = false;  // the user took the focus elsewhere
        return;
    }
    auto* lines = list_page_->findChild<clean::Lines*>("clean-lines");
    if (lines && !lines->rows().empty()) {
        focus_lines_ = false;
        lines->setFocus(testAttribute(Qt::WA_KeyboardFocusChange) ? Qt::TabFocusReason : Qt::OtherFocusReason);
    } else {
        focus_lines_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void Window::fit_crumbs() {
    std::vector<QWidget*> trail;
    for (int i = 0;; ++i) {
        QWidget* crumb = crumbs_->findChild<QWidget*>("crumb" + QString::number(i), Qt::FindDirectChildrenOnly);
        if (!crumb)
            break;
        trail.push_back(crumb);
    }
    if (trail.size() < 3 || !crumb_gap_)
        return;
    QWidget* bar = crumbs_->parentWidget();
    const int room = bar->width() - bar->layout()->contentsMargins().right() - crumbs_->x();
    const int gap = static_cast<QHBoxLayout*>(crumbs_->layout())->spacing();
    int width = -gap;
    for (QWidget* crumb : trail)
        width += crumb->width() + gap;
    // The crumbs after the volume's go, from the second on, until the rest
    // fits: the volume and the folder shown stay, as a path cut in its middle
    // keeps its start and its end.
    std::size_t first_shown = 1;  // of the middle crumbs
    if (width > room)
        width += crumb_gap_->width() + gap;
    while (width > room && first_shown + 1 < trail.size())
        width -= trail[first_shown++]->width() + gap;
    for (std::size_t i = 1; i + 1 < trail.size(); ++i)
        trail[i]->setVisible(i >= first_shown);
    crumb_gap_->setVisible(first_shown > 1);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && crumbs_ && watched == crumbs_->parentWidget())
        fit_crumbs();
    return QWidget::eventFilter(watched, event);
}

bool Window::step_back(const QKeyEvent* event) {
    if (!goes_up(event))
        return false;
    clean::Clean& c = *model_->clean;
    if (c.page == clean::List::Disks)
        model_->go_up();
    else if (c.page == clean::List::Space)
        c.open_list(clean::List::Disks);
    else
        c.open_list(clean::List::Space);
    return true;
}

bool Window::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        model_->follow();
    return QWidget::event(event);
}

void Window::keyPressEvent(QKeyEvent* event) {
    if (!step_back(event))
        QWidget::keyPressEvent(event);
}

void Window::item_menu(const std::string& path) {
    const std::string word = macos::trash_word();
    std::vector<macos::MenuItem> items(3);
    items[0].title = "Show in " + QGuiApplication::applicationDisplayName().toStdString();
    items[0].tag = 0;
    items[2].title = "Move to " + word;
    items[2].tag = 1;
    QPointer<Window> self(this);
    const auto chosen = menu_shower() ? menu_shower()(items) : macos::popup_menu(items);
    if (!self || !chosen)
        return;
    if (*chosen == 0) {
        model_->show_in_folder(path);
    } else if (*chosen == 1) {
        const usage::Node* n = node(model_->tree.get(), path);
        if (n && n->is_folder) {
            const std::string count = n->items == 1 ? "1 item" : listing::thousands(n->items) + " items";
            const std::string detail = "It holds " + count + " (" + listing::human_size(n->bytes) +
                                       "). You can put it back from the " + word + ".";
            if (!ask(this, "Move \u201c" + n->name + "\u201d to the " + word + "?", detail, "Move to " + word) || !self)
                return;
        }
        model_->trash(path);
    }
}

QWidget* window() {
    return open_window().data();
}

QWidget* open_on(int page) {
    if (auto* w = open_window().data()) {
        static_cast<Window*>(w)->model().follow();
        w->show();
        w->raise();
        w->activateWindow();
        if (page >= 0 && page < 7)
            static_cast<Window*>(w)->model().clean->open_list(static_cast<clean::List>(page));
        return w;
    }
    DiskUsage::Ports ports;
    ports.search = wiring().search;
    ports.open_window = wiring().open_window;
    auto* w = new Window(std::move(ports));
    w->resize(1080, 720);
    ui::center_frame(w);
    open_window() = w;
    w->show();
    // The window itself holds the keys until the first Tab, which reaches the sidebar.
    w->setFocus(Qt::OtherFocusReason);
    w->raise();
    w->activateWindow();
    w->model().show(wiring().first_folder);
    if (page >= 0 && page < 7)
        w->model().clean->open_list(static_cast<clean::List>(page));
    return w;
}

}  // namespace disk_usage

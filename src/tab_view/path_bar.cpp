#include "tab_view/path_bar.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "icons/icons.h"
#include "item_views/drag_drop.h"
#include "item_views/look.h"
#include "macos/files.h"
#include "settings/global.h"
#include "style/texts.h"
#include "tab_view/sidebar.h"

namespace tab_view {

namespace {

constexpr int kHeight = 26;
constexpr float kPadding = 12;
constexpr float kGap = 4;
constexpr float kSegmentPadding = 4;
constexpr float kMinSegment = 28;
constexpr float kIcon = 14;
constexpr float kChevron = 8;
constexpr float kTextSize = 12;

// The path and its ancestors, root first, each named after its last
// component ("/" after the root volume), in one pass over the path: the
// ancestors are in normal form, the last is `path` as given.
std::vector<SegmentPath> ladder(const std::string& path, const std::string& root_name) {
    std::vector<SegmentPath> out;
    std::string prefix;
    if (!path.empty() && path.front() == '/') {
        prefix = "/";
        out.push_back({prefix, root_name});
    }
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string_view part = std::string_view(path).substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        prefix += part;
        out.push_back({prefix, std::string(part)});
    }
    if (out.empty() && !path.empty())
        out.push_back({path, root_name});
    if (!out.empty())
        out.back().path = path;
    return out;
}

bool show_all_extensions() {
    return settings::installed() && settings::current().show_all_extensions;
}

}  // namespace

std::vector<SegmentPath> segment_paths(const std::string& target, const std::optional<archives::Source>& source,
                                       const std::string& root_name) {
    std::vector<SegmentPath> out;
    if (!source)
        return ladder(target, root_name);
    // The folders holding the archive file, then the copy from its root down.
    if (auto holder = finder::parent_of(source->archive))
        out = ladder(*holder, root_name);
    if (!finder::at_or_below(target, source->root))
        return out;
    const std::string archive_name = finder::last_component(source->archive);
    // The target's ancestors from the one that is the copy's root.
    const std::size_t root_at = ladder(source->root, root_name).size();
    auto steps = ladder(target, root_name);
    for (std::size_t k = root_at == 0 ? 0 : root_at - 1; k < steps.size(); ++k) {
        if (k + 1 == root_at)
            steps[k].name = archive_name.empty() ? std::string("Archive") : archive_name;
        out.push_back(std::move(steps[k]));
    }
    return out;
}

std::optional<std::string> path_target(const finder::Finder& tab) {
    if (tab.cursor && *tab.cursor < tab.items.size())
        return tab.items[*tab.cursor].path;
    if (!tab.searching && !tab.place)
        return tab.folder;
    return std::nullopt;
}

std::optional<std::string> trash_folder_of(const std::string& path) {
    if (!trash::contains(path))
        return std::nullopt;
    for (std::optional<std::string> at = path; at; at = finder::parent_of(*at)) {
        if (trash::is_files_folder(*at))
            return at;
        if (!trash::contains(*at))
            break;
    }
    return std::nullopt;
}

std::vector<listing::Entry> path_segments(const finder::Finder& tab) {
    std::vector<listing::Entry> out;
    auto target = path_target(tab);
    const bool trash_place = tab.place && tab.place->kind == finder::places::VirtualKind::Trash;
    // The Trash is one place, named as the sidebar names it: its own folders
    // stay out of the bar.
    auto trash_entry = [](std::string path) {
        listing::Entry e;
        e.path = std::move(path);
        e.name = macos::trash_word();
        e.is_dir = true;
        return e;
    };
    if (!target) {
        if (trash_place && !tab.searching)
            out.push_back(trash_entry({}));
        return out;
    }
    const auto trash_folder = trash_folder_of(*target);
    if (trash_folder)
        out.push_back(trash_entry(*trash_folder));
    for (auto& seg : segment_paths(*target, archives::of(*target), style::root_volume_name())) {
        if (trash_folder && !finder::at_or_below(seg.path, *trash_folder))
            continue;
        if (trash_folder && finder::same_path(*trash_folder, seg.path))
            continue;
        listing::Entry e;
        e.path = std::move(seg.path);
        e.name = std::move(seg.name);
        e.is_dir = true;
        out.push_back(std::move(e));
    }
    const bool has_cursor = tab.cursor && *tab.cursor < tab.items.size();
    if (has_cursor && !out.empty() && !tab.items[*tab.cursor].server)
        out.back() = tab.items[*tab.cursor];
    return out;
}

void on_icons_ready(QObject* owner, icons::Icons* icons, std::function<void()> ready) {
    QPointer<QObject> guard(owner);
    icons->inbox()->set_wake([guard, icons, ready] {
        QMetaObject::invokeMethod(
            qApp,
            [guard, icons, ready] {
                if (!guard)
                    return;
                for (auto& done : icons->inbox()->take_all())
                    icons->finish(std::move(done));
                ready();
            },
            Qt::QueuedConnection);
    });
}

PathBar::PathBar(finder::Finder* tab, QWidget* parent)
    : QWidget(parent), tab_(tab), icons_(std::make_unique<icons::Icons>()) {
    setObjectName("path-bar");
    setFixedHeight(kHeight);
    setFont(item_views::text_font(kTextSize));
    setAcceptDrops(true);
    on_icons_ready(this, icons_.get(), [this] { update(); });
    connect(tab, &finder::Finder::changed, this, &PathBar::refresh);
    connect(tab, &finder::Finder::items_reset, this, &PathBar::refresh);
    connect(tab, &finder::Finder::selection_changed, this, &PathBar::refresh);
    refresh();
}

PathBar::~PathBar() {
    icons_->inbox()->set_wake({});
}

QSize PathBar::sizeHint() const {
    return {200, kHeight};
}

void PathBar::refresh() {
    auto next = path_segments(*tab_);
    const bool same = next.size() == segments_.size() &&
                      std::equal(next.begin(), next.end(), segments_.begin(), [](const auto& a, const auto& b) {
                          return a.path == b.path && a.name == b.name && a.is_dir == b.is_dir;
                      });
    if (same)
        return;
    segments_ = std::move(next);
    has_trash_ = !segments_.empty() && segments_.front().name.view() == macos::trash_word() &&
                 (segments_.front().path.empty() || trash::is_files_folder(segments_.front().path));
    lay_out();
    update();
}

void PathBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

// Natural widths first; when they do not fit, every segment but the last
// gives way, from the top end down, to at least the minimum width.
void PathBar::lay_out() {
    rects_.clear();
    const QFontMetricsF fm(font());
    const bool all_ext = show_all_extensions();
    std::vector<float> widths;
    float total = 0;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        QString name = QString::fromStdString(segments_[k].display_name(all_ext).str());
        float text = std::ceil(static_cast<float>(fm.horizontalAdvance(name))) + 1;  // elision works in whole pixels
        float w = std::max(kMinSegment, kSegmentPadding * 2 + kIcon + kGap + text);
        widths.push_back(w);
        total += w + (k > 0 ? kChevron + 2 * kGap : 0);
    }
    float excess = total - (static_cast<float>(width()) - 2 * kPadding);
    for (std::size_t k = 0; excess > 0 && k + 1 < widths.size(); ++k) {
        float give = std::min(excess, widths[k] - kMinSegment);
        widths[k] -= give;
        excess -= give;
    }
    float x = kPadding;
    for (std::size_t k = 0; k < widths.size(); ++k) {
        if (k > 0)
            x += kChevron + 2 * kGap;
        rects_.emplace_back(x, 2, widths[k], kHeight - 3);
        x += widths[k];
    }
}

QRectF PathBar::segment_rect(std::size_t k) const {
    return k < rects_.size() ? rects_[k] : QRectF();
}

std::optional<std::size_t> PathBar::segment_at(QPointF pos) const {
    for (std::size_t k = 0; k < rects_.size(); ++k)
        if (rects_[k].contains(pos))
            return k;
    return std::nullopt;
}

bool PathBar::clickable(std::size_t k) const {
    return k < segments_.size() && segments_[k].is_dir && (trash_segment(k) || !listing::is_package(segments_[k].path));
}

bool PathBar::trash_segment(std::size_t k) const {
    return k == 0 && has_trash_;
}

void PathBar::mouseReleaseEvent(QMouseEvent* event) {
    auto k = segment_at(event->position());
    if (event->button() != Qt::LeftButton || !k || !clickable(*k))
        return QWidget::mouseReleaseEvent(event);
    if (trash_segment(*k))
        tab_->go_to(finder::Loc::of_place({finder::places::VirtualKind::Trash, {}}));
    else
        tab_->navigate(std::string(segments_[*k].path));
    Q_EMIT tab_->focus_requested();
}

std::optional<std::size_t> PathBar::drop_segment(QPointF pos, const QMimeData* mime) const {
    auto k = segment_at(pos);
    if (!k || !clickable(*k) || trash_segment(*k) || !mime || !tab_->takes_transfers() ||
        !item_views::dnd::takes(segments_[*k].path, item_views::dnd::local_paths(mime)))
        return std::nullopt;
    return k;
}

void PathBar::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
    if (!event->isAccepted() && tab_->takes_transfers() && !item_views::dnd::local_paths(event->mimeData()).empty())
        item_views::dnd::stay_in(event);
}

void PathBar::dragMoveEvent(QDragMoveEvent* event) {
    auto k = drop_segment(event->position(), event->mimeData());
    item_views::dnd::spring_hover(tab_, segment_folder(drop_), segment_folder(k), event);
    if (k != drop_) {
        drop_ = k;
        update();
    }
    if (!k)
        return event->ignore();
    item_views::dnd::answer(event, tab_, segments_[*k].path);
}

std::optional<std::string> PathBar::segment_folder(std::optional<std::size_t> k) const {
    return k && *k < segments_.size() ? std::optional<std::string>(segments_[*k].path) : std::nullopt;
}

void PathBar::dragLeaveEvent(QDragLeaveEvent*) {
    item_views::dnd::spring_hover(tab_, segment_folder(drop_), std::nullopt, nullptr);
    drop_.reset();
    update();
}

void PathBar::dropEvent(QDropEvent* event) {
    auto k = drop_segment(event->position(), event->mimeData());
    item_views::dnd::spring_hover(tab_, segment_folder(drop_), std::nullopt, nullptr);
    drop_.reset();
    update();
    if (!k)
        return event->ignore();
    item_views::dnd::drop_into(event, tab_, segments_[*k].path);
}

void PathBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    p.fillRect(rect(), item_views::qcolor(pal.background));
    p.fillRect(QRect(0, 0, width(), 1), item_views::qcolor(pal.separator));
    const float scale = static_cast<float>(devicePixelRatioF());
    const QColor secondary = item_views::qcolor(pal.text_secondary);
    const bool all_ext = show_all_extensions();
    for (std::size_t k = 0; k < segments_.size() && k < rects_.size(); ++k) {
        const QRectF r = rects_[k];
        if (drop_ == k) {
            QColor tint = item_views::qcolor(pal.selection);
            tint.setAlphaF(tint.alphaF() * 0.35f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(r, 4, 4);
        }
        if (k > 0) {
            QRectF chevron(r.left() - kGap - kChevron, r.top(), kChevron, r.height());
            item_views::draw_symbol(p, chevron, "chevron.right", item_views::qcolor(pal.text_tertiary), kChevron, 0.3f,
                                    scale);
        }
        const auto& e = segments_[k];
        QRectF icon_box(r.left() + kSegmentPadding, r.center().y() - kIcon / 2, kIcon, kIcon);
        if (trash_segment(k)) {
            item_views::draw_symbol(p, icon_box, "trash", secondary, kIcon, 0.3f, scale);
        } else {
            std::optional<QImage> image;
            if (auto got = icons_->get(e, static_cast<std::uint32_t>(std::lround(kIcon * scale))))
                image = got->image;
            item_views::draw_file_image(p, icon_box, image, e, secondary, kIcon, scale);
        }
        QRectF text_box(icon_box.right() + kGap, r.top(), r.right() - kSegmentPadding - icon_box.right() - kGap,
                        r.height());
        QString name = QString::fromStdString(e.display_name(all_ext).str());
        p.setPen(secondary);
        p.drawText(text_box, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(text_box.width())));
    }
}

}  // namespace tab_view

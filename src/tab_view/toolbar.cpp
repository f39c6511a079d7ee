#include "tab_view/toolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "browser/browser.h"
#include "finder/finder.h"
#include "finder/menu/command.h"
#include "item_views/clicks.h"
#include "item_views/look.h"
#include "settings/global.h"
#include "style/glass.h"
#include "tab_view/drag_area.h"
#include "tab_view/popup_menu.h"
#include "tab_view/search_tips.h"
#include "ui/dispatch.h"
#include "ui/focus.h"
#include "ui/menu_letters.h"

namespace tab_view {

namespace {

constexpr float kPillHeight = 34;
constexpr int kGap = 8;  // between controls, shadow margins of the pills included below
constexpr int kGlassMargin = 2 * style::Glass::kShadowBlur;
constexpr int kTitleMargin = 8 - kGlassMargin / 2;  // left of the title text

bool listed(const std::vector<settings::Tool>& tools, settings::Tool tool) {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

QColor tint_color(SymbolButton::Tint tint) {
    const auto& p = item_views::palette();
    switch (tint) {
        case SymbolButton::Tint::Label:
            return item_views::qcolor(p.text);
        case SymbolButton::Tint::Secondary:
            return item_views::qcolor(p.text_secondary);
        case SymbolButton::Tint::Tertiary:
            return item_views::qcolor(p.text_tertiary);
        case SymbolButton::Tint::Accent:
            return item_views::qcolor(p.accent);
    }
    return {};
}

// The seven standard tags, in table order: name and colour number.
constexpr std::pair<const char*, std::uint8_t> kStandardTags[] = {
    {"Red", 6}, {"Orange", 7}, {"Yellow", 5}, {"Green", 2}, {"Blue", 4}, {"Purple", 3}, {"Gray", 1},
};

}  // namespace

float toolbar_inset(bool show_sidebar, std::uint8_t pane) {
    return !show_sidebar && pane != 1 ? kWindowButtonsInset : 0;
}

float title_room(const QString& title, const QFont& font, float content_width) {
    const float measured = static_cast<float>(QFontMetricsF(font).horizontalAdvance(title)) + kTitleMargin + kGap + 2;
    return std::max(kTitleReserve, std::min(measured, 0.4f * content_width));
}

ToolbarPlan plan_toolbar(const std::vector<settings::Tool>& tools, float content_width, bool search_expanded,
                         float inset, float title_width) {
    using settings::Tool;
    ToolbarPlan plan;
    plan.inset = inset;
    plan.back_forward = listed(tools, Tool::BackForward);
    plan.view = listed(tools, Tool::View);
    plan.search = listed(tools, Tool::Search);
    plan.search_expanded = plan.search && search_expanded;
    float budget = content_width - 16 - inset - std::max(kTitleReserve, title_width);
    if (plan.back_forward)
        budget -= kBackForwardWidth;
    if (plan.view)
        budget -= kViewSwitcherWidth;
    if (plan.search)
        budget -= search_expanded ? kSearchExpandedWidth : kToolWidth;
    std::vector<Tool> fits;
    for (Tool tool :
         {Tool::Action, Tool::Share, Tool::Tags, Tool::Group, Tool::NewFolder, Tool::GetInfo, Tool::Delete}) {
        if (!listed(tools, tool))
            continue;
        budget -= kToolWidth;
        if (budget < 0)
            break;
        fits.push_back(tool);
    }
    for (Tool tool :
         {Tool::Group, Tool::Share, Tool::Tags, Tool::Action, Tool::NewFolder, Tool::Delete, Tool::GetInfo}) {
        if (listed(fits, tool))
            plan.commands.push_back(tool);
    }
    return plan;
}

// ---- SymbolButton ------------------------------------------------------------

SymbolButton::SymbolButton(const char* id, const char* symbol, const char* label, float point_size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), point_size_(point_size) {
    setObjectName(id);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void SymbolButton::set_tint(Tint tint) {
    if (tint_ != tint) {
        tint_ = tint;
        update();
    }
}

void SymbolButton::set_symbol(const char* symbol) {
    symbol_ = symbol;
    update();
}

void SymbolButton::set_filled(bool filled) {
    if (filled_ != filled) {
        filled_ = filled;
        update();
    }
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.35);
    else if (down_)
        p.setOpacity(0.6);
    if (filled_ || (fill_on_hover_ && hover_ && isEnabled())) {
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = radius_ > 0 ? radius_ : std::min(r.width(), r.height()) / 2;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, item_views::qcolor(item_views::palette().overlay_strong));
    }
    item_views::draw_symbol(p, QRectF(rect()), symbol_, tint_color(tint_), point_size_, 0.23f,
                            static_cast<float>(devicePixelRatioF()));
    if (ui::shows_focus_ring(this)) {
        const QRectF r(rect());
        ui::paint_focus_ring(p, r, radius_ > 0 ? radius_ : std::min(r.width(), r.height()) / 2,
                             item_views::qcolor(item_views::palette().accent));
    }
}

void SymbolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    down_ = true;
    update();
    Q_EMIT pressed();
}

void SymbolButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !down_)
        return;
    down_ = false;
    update();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void SymbolButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void SymbolButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void SymbolButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// ---- SearchField -------------------------------------------------------------

SearchField::SearchField(finder::Finder* tab, QWidget* parent) : QLineEdit(parent), tab_(tab) {
    setObjectName("search-field");
    setAccessibleName("Search");
    setPlaceholderText("Search");
    setFrame(false);
    setClearButtonEnabled(true);
    setFont(item_views::text_font(12));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    follow_appearance();
    if (tab)
        setText(QString::fromStdString(tab->query));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (tab_ && text.toStdString() != tab_->query)
            tab_->set_query(text.toStdString());
    });
}

void SearchField::follow_appearance() {
    const auto& look = item_views::palette();
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text,
                   item_views::qcolor(group == QPalette::Disabled ? look.text_tertiary : look.text));
        p.setColor(group, QPalette::PlaceholderText, item_views::qcolor(look.text_secondary));
        p.setBrush(group, QPalette::Base, Qt::transparent);
    }
    if (p != palette())
        setPalette(p);
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    if (!tab_) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (plain) {
                const long step = tab_->view == settings::ViewKind::Icons
                                      ? static_cast<long>(std::max<std::size_t>(1, tab_->grid_columns))
                                      : 1;
                tab_->select_by(event->key() == Qt::Key_Down ? step : -step);
                return;
            }
            break;
        case Qt::Key_Escape:
            tab_->escape();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto entries = tab_->selected_entries();
            if (!entries.empty())
                item_views::open_entries(*tab_, entries);
            return;
        }
        default:
            break;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    Q_EMIT focus_changed();
}

void SearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Q_EMIT focus_changed();
}

// ---- Toolbar -----------------------------------------------------------------

Toolbar::Toolbar(finder::Finder* tab, browser::Browser* window, QWidget* parent)
    : QWidget(parent), tab_(tab), window_(window) {
    setObjectName("toolbar");
    setAccessibleName("Toolbar");
    setFixedHeight(static_cast<int>(kToolbarHeight));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    const auto& palette = item_views::palette();

    auto* row = new QHBoxLayout(this);
    row->setSpacing(kGap - kGlassMargin);

    pair_ = style::glass(palette, kPillHeight, this);
    pair_->setObjectName("back-forward");
    back_ = new SymbolButton("back", "chevron.left", "Back", 15, pair_);
    forward_ = new SymbolButton("forward", "chevron.right", "Forward", 15, pair_);
    for (auto* b : {back_, forward_})
        b->setFixedSize(38, static_cast<int>(kPillHeight));
    auto* split = new QWidget(pair_);
    split->setFixedSize(1, 18);
    split->setAutoFillBackground(true);
    QPalette sp = split->palette();
    sp.setColor(QPalette::Window, item_views::qcolor(palette.separator));
    split->setPalette(sp);
    pair_->row()->addWidget(back_);
    pair_->row()->addWidget(split, 0, Qt::AlignVCenter);
    pair_->row()->addWidget(forward_);
    connect(back_, &SymbolButton::clicked, this, [this] {
        if (tab_)
            tab_->go_back();
    });
    connect(forward_, &SymbolButton::clicked, this, [this] {
        if (tab_)
            tab_->go_forward();
    });
    row->addWidget(pair_);

    title_ = new DragArea("title", this);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* title_row = new QHBoxLayout(title_);
    title_row->setContentsMargins(kTitleMargin, 0, 0, 0);
    title_label_ = new QLabel(title_);
    title_label_->setObjectName("title-text");
    title_label_->setFont(item_views::text_font(15, 700));
    title_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_label_->installEventFilter(this);
    title_row->addWidget(title_label_);
    row->addWidget(title_, 1);

    views_ = style::glass(palette, kPillHeight, this);
    views_->setObjectName("view-switcher");
    views_->row()->setContentsMargins(3, 0, 3, 0);
    const char* ids[] = {"as-icons", "as-list", "as-columns", "as-gallery"};
    const char* symbols[] = {"square.grid.2x2", "list.bullet", "rectangle.split.3x1", "squares.below.rectangle"};
    const char* labels[] = {"as Icons", "as List", "as Columns", "as Gallery"};
    for (int i = 0; i < 4; ++i) {
        auto* seg = new SymbolButton(ids[i], symbols[i], labels[i], 14, views_);
        seg->setFixedSize(36, 26);
        segments_.push_back(seg);
        views_->row()->addWidget(seg, 0, Qt::AlignVCenter);
        connect(seg, &SymbolButton::clicked, this, [this, i] {
            if (tab_)
                tab_->set_view(static_cast<settings::ViewKind>(i));
            sync();
        });
    }
    row->addWidget(views_);

    using settings::Tool;
    row->addWidget(command(Tool::Group, "group", "square.grid.3x1.below.line.grid.1x2", "Group"));
    row->addWidget(command(Tool::Share, "share", "square.and.arrow.up", "Share"));
    row->addWidget(command(Tool::Tags, "tags", "tag", "Edit Tags"));
    row->addWidget(command(Tool::Action, "action", "ellipsis.circle", "Action"));
    row->addWidget(command(Tool::NewFolder, "new-folder", "folder.badge.plus", "New Folder"));
    row->addWidget(command(Tool::Delete, "delete", "trash", "Delete"));
    row->addWidget(command(Tool::GetInfo, "get-info", "info.circle", "Get Info"));

    search_button_ = style::glass(palette, kPillHeight, this);
    search_button_->setObjectName("search-collapsed");
    auto* search = new SymbolButton("search", "magnifyingglass", "Search", 14, search_button_);
    search->setFixedSize(38, static_cast<int>(kPillHeight));
    search_button_->row()->addWidget(search);
    connect(search, &SymbolButton::clicked, this, &Toolbar::focus_search);
    row->addWidget(search_button_);

    search_pill_ = style::glass(palette, kPillHeight, this);
    search_pill_->setObjectName("search-expanded");
    search_pill_->setFixedWidth(220 + kGlassMargin);
    search_pill_->row()->setContentsMargins(12, 0, 4, 0);
    search_pill_->row()->setSpacing(4);
    auto* glass_icon = new SymbolButton("search-icon", "magnifyingglass", "", 13, search_pill_);
    glass_icon->set_tint(SymbolButton::Tint::Secondary);
    glass_icon->setFixedSize(16, 22);
    glass_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    field_ = new SearchField(tab, search_pill_);
    tips_button_ = new SymbolButton("search-tips-button", "questionmark.circle", "Search Tips", 13, search_pill_);
    tips_button_->setFixedSize(22, 22);
    tips_button_->set_fill_on_hover(true);
    tips_button_->setCursor(Qt::PointingHandCursor);
    search_pill_->row()->addWidget(glass_icon, 0, Qt::AlignVCenter);
    search_pill_->row()->addWidget(field_, 1);
    search_pill_->row()->addWidget(tips_button_, 0, Qt::AlignVCenter);
    // A press on the tips button never takes the focus from the field.
    connect(tips_button_, &SymbolButton::clicked, this, &Toolbar::toggle_tips);
    row->addWidget(search_pill_);

    auto focus_moved = [this] {
        keep_field_focus();
        sync();
        Q_EMIT search_state_changed();
    };
    connect(field_, &SearchField::focus_changed, this, focus_moved);
    // The focus coming to or leaving a control of the chrome; the field's
    // own moves are above.
    connect(qApp, &QApplication::focusChanged, this, [this, focus_moved](QWidget* old, QWidget* now) {
        if ((in_chrome(old) || in_chrome(now)) && old != field_ && now != field_)
            focus_moved();
    });
    if (tab) {
        connect(tab, &finder::Finder::changed, this, &Toolbar::sync);
        connect(tab, &finder::Finder::title_changed, this, &Toolbar::sync);
        connect(tab, &finder::Finder::selection_changed, this, &Toolbar::sync);
        connect(tab, &finder::Finder::search_focus_requested, this, &Toolbar::focus_search);
        connect(tab, &finder::Finder::query_reset, this, [this] {
            const QString text = QString::fromStdString(tab_->query);
            if (field_->text() != text)
                field_->setText(text);
            sync();
        });
    }
    if (settings::installed())
        settings_observer_ = settings::observe([this] { sync(); });
    sync();
}

Toolbar::~Toolbar() {
    if (settings_observer_)
        settings::unobserve(settings_observer_);
    delete tips_.data();
}

style::Glass* Toolbar::command(settings::Tool tool, const char* id, const char* symbol, const char* label) {
    auto* pill = style::glass(item_views::palette(), kPillHeight, this);
    pill->setObjectName(QString(id) + "-pill");
    auto* button = new SymbolButton(id, symbol, label, 14, pill);
    button->setFixedSize(38, static_cast<int>(kPillHeight));
    pill->row()->addWidget(button);
    connect(button, &SymbolButton::clicked, this, [this, tool] { run_tool(tool); });
    commands_[tool] = pill;
    return pill;
}

void Toolbar::keep_field_focus() {
    // Qt's click focus walks up from the pressed widget to the first one that
    // takes focus (the tab's root) and stops early only at a widget whose
    // focus proxy holds the focus. While the field has it, the chrome around
    // it names it as proxy, so presses there leave the focus in the field;
    // a piece of chrome whose own control has it names that control.
    QWidget* proxy = field_->hasFocus() ? field_ : nullptr;
    setFocusProxy(proxy);
    if (tips_)
        tips_->setFocusProxy(proxy);
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w : extra_chrome_) {
        if (w)
            w->setFocusProxy(proxy ? proxy : focus && w->isAncestorOf(focus) ? focus : nullptr);
    }
}

void Toolbar::add_chrome(QWidget* widget) {
    extra_chrome_.push_back(widget);
    keep_field_focus();
}

bool Toolbar::in_chrome(const QWidget* w) const {
    return w && std::any_of(extra_chrome_.begin(), extra_chrome_.end(),
                            [w](const QPointer<QWidget>& c) { return c && c->isAncestorOf(w); });
}

SearchTips* Toolbar::tips() const {
    return tips_.data();
}

bool Toolbar::query_focused() const {
    return field_->hasFocus();
}

bool Toolbar::search_focused() const {
    return query_focused() || in_chrome(QApplication::focusWidget());
}

bool Toolbar::expanded() const {
    return search_focused() || !field_->text().isEmpty() || (tab_ && tab_->tips_open);
}

void Toolbar::focus_search() {
    search_pill_->setVisible(true);
    search_button_->setVisible(false);
    field_->setFocus(Qt::ShortcutFocusReason);
    sync();
    Q_EMIT search_state_changed();
}

void Toolbar::toggle_tips() {
    if (!tab_)
        return;
    tab_->tips_open = !tab_->tips_open;
    sync();
    Q_EMIT tab_->changed();
}

void Toolbar::sync() {
    if (!tab_)
        return;
    std::vector<settings::Tool> tools = settings::default_toolbar();
    bool show_sidebar = true;
    if (settings::installed()) {
        tools = settings::current().toolbar;
        show_sidebar = settings::current().show_sidebar;
    }
    const float inset = toolbar_inset(show_sidebar, tab_->pane);
    const float width = tab_->content_width > 0 ? tab_->content_width : static_cast<float>(this->width());
    title_text_ = QString::fromStdString(tab_->title());
    plan_ = plan_toolbar(tools, width, expanded(), inset, title_room(title_text_, title_label_->font(), width));

    layout()->setContentsMargins(inset > 0 ? static_cast<int>(inset) : 4 - kGlassMargin / 2, 0, 12 - kGlassMargin / 2,
                                 0);
    pair_->setVisible(plan_.back_forward);
    back_->set_tint(tab_->back.empty() ? SymbolButton::Tint::Tertiary : SymbolButton::Tint::Label);
    forward_->set_tint(tab_->forward.empty() ? SymbolButton::Tint::Tertiary : SymbolButton::Tint::Label);
    show_title();
    title_label_->setToolTip(QString());
    views_->setVisible(plan_.view);
    for (std::size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->set_filled(static_cast<std::size_t>(tab_->view) == i);
    // The focused field stays where it is even when the setting drops it.
    search_pill_->setVisible(plan_.search && plan_.search_expanded);
    search_button_->setVisible(plan_.search && !plan_.search_expanded);
    keep_title_room(this->width() > 0 ? static_cast<float>(this->width()) : width);
    for (auto& [tool, pill] : commands_)
        pill->setVisible(std::find(plan_.commands.begin(), plan_.commands.end(), tool) != plan_.commands.end());
    // A browsed archive's copy takes no new folder, and its items are neither
    // trashed nor tagged: those tools are greyed there.
    const bool archive = tab_->in_archive();
    for (settings::Tool tool : {settings::Tool::NewFolder, settings::Tool::Delete, settings::Tool::Tags})
        if (auto it = commands_.find(tool); it != commands_.end())
            it->second->setEnabled(!archive);
    fit_search(this->width() > 0 ? static_cast<float>(this->width()) : width);
    tips_button_->set_filled(tab_->tips_open);
    tips_button_->set_tint(tab_->tips_open ? SymbolButton::Tint::Accent : SymbolButton::Tint::Secondary);
    sync_tips();
}

void Toolbar::sync_tips() {
    QWidget* holder = parentWidget();
    if (!tab_ || !holder)
        return;
    if (!tab_->tips_open) {
        if (tips_) {
            // Closed from one of its examples: the keys go back to the field
            // it was opened from, not on through the window.
            const bool had_focus = tips_->isAncestorOf(QApplication::focusWidget());
            tips_->hide();
            if (had_focus && field_->isVisible())
                field_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!tips_) {
        tips_ = new SearchTips(holder);
        keep_field_focus();
        connect(tips_, &SearchTips::close_requested, this, &Toolbar::toggle_tips);
        connect(tips_, &SearchTips::example_chosen, this, [this](const QString& example) {
            if (!tab_)
                return;
            field_->blockSignals(true);
            field_->setText(example);
            field_->blockSignals(false);
            field_->setFocus(Qt::OtherFocusReason);
            run_tip(*tab_, example.toStdString());
            sync();
        });
        // Tab goes from the field into the card: its close button, then the
        // examples from the top.
        QWidget* previous = field_;
        for (QWidget* w : tips_->findChildren<QWidget*>()) {
            if (!ui::is_keyboard_control(w))
                continue;
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    place_tips();
    tips_->show();
    tips_->raise();
}

void Toolbar::place_tips() {
    if (!tips_)
        return;
    const QWidget* win = window();
    const float viewport = static_cast<float>(win ? win->height() : 600);
    tips_->set_max_height(tips_max_height(viewport));
    const QRect bar = geometry();
    tips_->move(bar.right() + 1 - 12 - tips_->width(), bar.top() + 48);
}

void Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The tab body stores content_width after its children were laid out.
    if (!sync_queued_) {
        sync_queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                sync_queued_ = false;
                sync();
            },
            Qt::QueuedConnection);
    }
    place_tips();
}

// The plan counts nominal widths; the controls as drawn in this font and
// style can be wider. Drops more command buttons, least important first,
// until the title gets its measured room in the row.
void Toolbar::keep_title_room(float width) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    auto shown = [&](QWidget* w) {
        for (auto& [tool, pill] : commands_)
            if (pill == w)
                return std::find(plan_.commands.begin(), plan_.commands.end(), tool) != plan_.commands.end();
        return !w->isHidden();
    };
    const float want = std::min(
        static_cast<float>(QFontMetricsF(title_label_->font()).horizontalAdvance(title_text_)) + kTitleMargin + 2,
        0.4f * width);
    static constexpr settings::Tool kLeastFirst[] = {
        settings::Tool::Delete, settings::Tool::GetInfo, settings::Tool::NewFolder, settings::Tool::Group,
        settings::Tool::Tags,   settings::Tool::Share,   settings::Tool::Action};
    for (settings::Tool drop : kLeastFirst) {
        float used = static_cast<float>(margins.left() + margins.right());
        int items = 0;
        for (int i = 0; i < row->count(); ++i) {
            QWidget* w = row->itemAt(i)->widget();
            if (!w || w == title_ || !shown(w))
                continue;
            used += static_cast<float>(w->sizeHint().width());
            ++items;
        }
        used += static_cast<float>(row->spacing() * items);
        if (width - used >= want)
            return;
        std::erase(plan_.commands, drop);
    }
}

// The expanded field takes its full width where the row has room for it
// beside the other shown controls; in a narrower row it takes what they
// leave (the title then gets nothing), never less than kSearchNarrowest.
void Toolbar::fit_search(float width) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    int used = margins.left() + margins.right();
    int items = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w || w == title_ || w->isHidden())
            continue;
        ++items;
        if (w != search_pill_)
            used += w->sizeHint().width();
    }
    used += row->spacing() * items;
    const int full = 220 + kGlassMargin;
    const int room = static_cast<int>(width) - used;
    search_pill_->setFixedWidth(std::clamp(room, kSearchNarrowest + kGlassMargin, full));
}

// The title elided to the label's width, again whenever the label's width changes.
void Toolbar::show_title() {
    title_label_->setText(title_label_->fontMetrics().elidedText(title_text_, Qt::ElideRight, title_label_->width()));
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_label_ && event->type() == QEvent::Resize)
        show_title();
    return QWidget::eventFilter(watched, event);
}

void Toolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const auto& palette = item_views::palette();
        for (auto* glass : findChildren<style::Glass*>())
            glass->set_palette(palette);
        title_label_->setStyleSheet(QString("color: %1").arg(item_views::qcolor(palette.text).name(QColor::HexArgb)));
        field_->follow_appearance();
    }
}

void Toolbar::run_tool(settings::Tool tool) {
    if (!tab_)
        return;
    using settings::Tool;
    // What is selected and shown: a failed search keeps the folder's
    // selection for later but shows none of it.
    const bool none = tab_->selected_count() == 0;
    switch (tool) {
        case Tool::Group:
            group_menu();
            break;
        case Tool::Share:
            tab_->show_notice(none ? "Select something to share." : "Sharing isn't available here.");
            break;
        case Tool::Tags:
            if (none)
                tab_->show_notice("Select something to tag.");
            else
                tags_menu();
            break;
        case Tool::Action:
            // The item menu of the selection, else the folder's background menu.
            if (none)
                show_menu(*tab_, {finder::menu::Target::Background{}});
            else
                show_menu(*tab_, {finder::menu::Target::Items{}});
            break;
        case Tool::NewFolder:
            if (tab_->drop_folder())
                tab_->run(finder::menu::Command::NewFolder{});
            break;
        case Tool::Delete:
            // In the Trash it deletes for good, after its question.
            if (none)
                break;
            if (tab_->in_trash())
                tab_->run(finder::menu::Command::DeleteImmediately{tab_->selection_paths()});
            else
                tab_->run(finder::menu::Command::MoveToTrash{tab_->selection_paths()});
            break;
        case Tool::GetInfo:
            get_info();
            break;
        default:
            break;
    }
}

void Toolbar::group_menu() {
    QMenu menu(this);
    menu.setObjectName("group-menu");
    const char* titles[] = {"None", "Kind", "Date Modified", "Date Added", "Size", "Tags"};
    for (int i = 0; i < 6; ++i) {
        QAction* a = menu.addAction(titles[i]);
        a->setCheckable(static_cast<int>(tab_->group) == i);
        a->setChecked(static_cast<int>(tab_->group) == i);
        a->setData(i);
    }
    ui::give_mnemonics(&menu);
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen && tab_)
        tab_->run(finder::menu::Command::GroupBy{static_cast<settings::GroupBy>(chosen->data().toInt())});
}

void Toolbar::tags_menu() {
    const auto entries = tab_->selected_entries();
    QMenu menu(this);
    menu.setObjectName("tags-menu");
    for (const auto& [name, color] : kStandardTags) {
        QAction* a = menu.addAction(name);
        a->setCheckable(true);
        const bool all = std::all_of(entries.begin(), entries.end(), [&, name = name](const listing::Entry& e) {
            return std::any_of(e.tags.begin(), e.tags.end(),
                               [&](const listing::EntryTag& t) { return t.name.view() == name; });
        });
        a->setChecked(!entries.empty() && all);
        a->setData(QString(name));
    }
    ui::give_mnemonics(&menu);
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen || !tab_)
        return;
    // Choosing a tag every item has takes it off; otherwise every item gets it.
    const std::string name = chosen->data().toString().toStdString();
    tab_->run(finder::menu::Command::SetTag{name, chosen->isChecked(), tab_->selection_paths()});
}

void Toolbar::get_info() {
    // The same way in as the key and the menu item: the tab's action.
    ui::dispatch(ui::Action{"finder::GetInfo", nullptr}, this);
}

}  // namespace tab_view

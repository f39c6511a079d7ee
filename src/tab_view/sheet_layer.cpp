#include "tab_view/sheet_layer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "finder/finder.h"
#include "finder/sheets.h"
#include "finder/transfer/registry.h"
#include "macos/files.h"
#include "tab_view/sheet_bodies.h"
#include "tab_view/sheet_card.h"
#include "ui/dispatch.h"

namespace tab_view {

namespace {

using finder::sheets::Sheet;
namespace sh = finder::sheets;

// Width of a sheet's card, and how much of a narrow tab it may take.
constexpr int kCardWidth = 440;
constexpr int kWideCardWidth = 480;
constexpr double kMostOfTab = 0.92;
// The card's distance from the tab's top edge.
constexpr int kCardTop = 60;

// A question with a title, a detail line and the row of buttons.
QWidget* question(QWidget* parent, const std::string& title, std::string_view detail) {
    QWidget* card = new_card(parent, 12);
    stack_of(card)->addWidget(card_title(text_of(title), card));
    stack_of(card)->addWidget(card_detail(text_of(std::string(detail)), card));
    return card;
}

QWidget* confirmation_card(finder::Finder* tab, Sheet sheet, QWidget* parent) {
    QPointer<finder::Finder> weak(tab);
    auto with_tab = [weak](void (*act)(finder::Finder&)) {
        return [weak, act] {
            if (weak)
                act(*weak);
        };
    };
    auto cancel = with_tab([](finder::Finder& t) { t.escape(); });
    QWidget* card = nullptr;
    switch (sheet) {
        case Sheet::EmptyTrash: {
            const std::string word = macos::trash_word();
            card = question(parent, sh::empty_title(word), sh::kEmptyDetail);
            ButtonRow row(card);
            row.add("cancel", "Cancel", false, cancel);
            row.add("empty", text_of("Empty " + word), true, with_tab(sh::empty_pressed));
            break;
        }
        case Sheet::DeleteNow: {
            card = question(parent, sh::delete_title(tab->sheet_paths), sh::kDeleteDetail);
            ButtonRow row(card);
            row.add("cancel", "Cancel", false, cancel);
            row.add("delete", "Delete", true, with_tab(sh::delete_pressed));
            break;
        }
        case Sheet::ChangeExtension: {
            const auto& [path, typed] = *tab->extension_question;
            card = question(parent, sh::change_extension_title(path, typed), sh::kChangeExtensionDetail);
            ButtonRow row(card);
            row.add("keep", text_of(sh::keep_label(path)), false, with_tab(sh::keep_pressed));
            row.add("use", text_of(sh::use_label(typed)), true, with_tab(sh::use_pressed));
            break;
        }
        default:
            break;
    }
    return card;
}

}  // namespace

SheetLayer::SheetLayer(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("sheet-layer");
    connect(tab, &finder::Finder::changed, this, &SheetLayer::sync);
    connect(tab, &finder::Finder::items_reset, this, &SheetLayer::sync);
    hide();
    sync();
}

void SheetLayer::take_keys(QWidget* root) {
    // Counted only over an open sheet, so the menus' Rename row greys with
    // the tab's own handlers (in a browsed archive).
    const auto over_sheet = [this] {
        return tab_ && isVisible() && card_ && !finder::transfer::Registry::instance().conflicts(tab_);
    };
    ui::on_action(
        root, "finder::RenameSelected",
        [this, over_sheet](const ui::Action&) { return over_sheet() && finder::sheets::confirm(*tab_); },
        ui::Phase::Capture, over_sheet);
    // In a split window Tab switches the panes; over a sheet it goes to the
    // sheet's controls, so its question is not left behind in the other pane.
    ui::on_action(
        root, "browser::SwitchPane", [this](const ui::Action&) { return focusNextPrevChild(true); },
        ui::Phase::Capture);
    ui::enable_action_when(root, "browser::SwitchPane", [this] { return isVisible() && card_; });
}

bool SheetLayer::focusNextPrevChild(bool next) {
    if (!card_ || !isVisible())
        return false;
    std::vector<QWidget*> stops;
    for (QWidget* w = card_->nextInFocusChain(); w && w != card_; w = w->nextInFocusChain()) {
        if (card_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(card_) && w->isEnabled())
            stops.push_back(w);
    }
    if (stops.empty())
        return false;
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    std::size_t to = 0;
    if (at == stops.end()) {
        to = next ? 0 : stops.size() - 1;
    } else {
        const auto i = static_cast<std::size_t>(at - stops.begin());
        to = next ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
    }
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void SheetLayer::sync() {
    std::optional<Key> want;
    if (tab_ && tab_->sheet && *tab_->sheet != Sheet::ViewOptions) {
        Key key{*tab_->sheet, {}, {}};
        if (key.sheet == Sheet::DeleteNow || key.sheet == Sheet::RenameItems)
            key.paths = tab_->sheet_paths;
        if (key.sheet == Sheet::ChangeExtension)
            key.question = tab_->extension_question;
        // An extension question without its names has nothing to ask.
        if (key.sheet != Sheet::ChangeExtension || key.question)
            want = std::move(key);
    }
    if (want == built_ && (!want || card_))
        return;
    if (card_) {
        // Later: the click that closes a sheet may still be running in it.
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    built_ = want;
    if (!want) {
        hide();
        return;
    }
    build(*want);
    if (!card_) {
        hide();
        return;
    }
    setGeometry(parentWidget()->rect());
    show();
    raise();
    place_card();
    card_->show();
    // Typing goes to the sheet's first field; without one, Enter and Escape
    // reach the tab root.
    if (auto* field = card_->findChild<QLineEdit*>())
        field->setFocus(Qt::OtherFocusReason);
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void SheetLayer::build(const Key& key) {
    card_width_ = key.sheet == Sheet::RenameItems ? kWideCardWidth : kCardWidth;
    card_ = sh::is_confirmation(key.sheet) ? confirmation_card(tab_, key.sheet, this)
                                           : sheet_body(tab_, key.sheet, this);
}

void SheetLayer::place_card() {
    if (!card_)
        return;
    const int inner = std::min(card_width_, static_cast<int>(width() * kMostOfTab));
    const int outer = inner + 2 * kCardShadow;
    card_->setFixedWidth(outer);
    card_->adjustSize();
    card_->move((width() - outer) / 2, kCardTop - kCardShadow);
}

void SheetLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_card();
}

void SheetLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 51));
}

void SheetLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the backdrop keeps the sheet and the items under it untouched
}

void SheetLayer::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void SheetLayer::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace tab_view

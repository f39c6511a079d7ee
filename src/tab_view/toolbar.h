#pragma once
// tab_view::Toolbar: the 52-pixel row at the top of a file-manager tab
// ("toolbar"): back and forward, the tab's title (a window drag area), the
// view switcher, up to seven command buttons and the search field with its
// tips button. The setting `toolbar` names the tools the user wants; a width
// budget drops optional command buttons that don't fit, least important
// first (plan_toolbar). The order on screen is fixed, whatever the list's
// order. The search field shows expanded (220 wide) while it has the focus,
// holds text or the search tips are open, else as a 38-wide button. In a
// column too narrow for it beside back/forward and the view switcher (a pane
// of a split window) the expanded field gives up width, down to
// kSearchNarrowest, so that its clear and tips buttons stay inside the row.
//
// Typing in the field runs the tab's search at each change; Down and Up move
// the file cursor, Enter opens the selected items, Escape runs the tab's
// Escape. The tab's search_focus_requested signal (the Find command) focuses
// the field.
//
// Sharing has no Linux service here: Share shows a notice instead. The
// Action menu waits for the item and folder context menus and is disabled.
//
// Main thread only; plan_toolbar is pure.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "settings/enums.h"

namespace browser {
class Browser;
}
namespace finder {
class Finder;
}
namespace style {
class Glass;
}
class QLabel;

namespace tab_view {

class DragArea;
class SearchTips;
class SymbolButton;

// Widths counted by the budget: the control plus the gap before it.
inline constexpr float kBackForwardWidth = 85;
inline constexpr float kViewSwitcherWidth = 158;
inline constexpr float kToolWidth = 46;
inline constexpr float kSearchExpandedWidth = 228;
inline constexpr float kToolbarHeight = 52;
inline constexpr float kWindowButtonsInset = 80;
// The narrowest the expanded field's pill gets, its shadow margins left out.
inline constexpr int kSearchNarrowest = 130;

struct ToolbarPlan {
    bool back_forward = false;
    bool view = false;
    bool search = false;
    bool search_expanded = false;
    float inset = 0;
    std::vector<settings::Tool> commands;  // the command buttons shown, in screen order

    bool operator==(const ToolbarPlan&) const = default;
};

// 80 when the sidebar is hidden and the tab is not in the right pane, else 0.
float toolbar_inset(bool show_sidebar, std::uint8_t pane);

// What the toolbar shows for the wanted `tools` (membership only; order and
// repeats play no part) at a column width of `content_width`, keeping
// `title_width` for the title (at least kTitleReserve).
inline constexpr float kTitleReserve = 48;
ToolbarPlan plan_toolbar(const std::vector<settings::Tool>& tools, float content_width, bool search_expanded,
                         float inset, float title_width = kTitleReserve);

// The room the toolbar keeps for `title` drawn in `font`: its measured width
// with the title's margin, but never more than 40 % of the column, so that a
// long title (a search with its filters) doesn't push out every button.
float title_room(const QString& title, const QFont& font, float content_width);

// The one-line search input ("search-field"): placeholder "Search", a clear
// button while it holds text, no frame. Down/Up/Enter/Escape go to the tab;
// Tab and Shift+Tab move the focus on, to the scope bar's segments.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    SearchField(finder::Finder* tab, QWidget* parent = nullptr);
    // Typed text in the appearance's primary text colour, the placeholder in
    // its secondary, on no fill of its own; again after the appearance flips.
    void follow_appearance();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

Q_SIGNALS:
    void focus_changed();

private:
    QPointer<finder::Finder> tab_;
};

class Toolbar : public QWidget {
    Q_OBJECT
public:
    Toolbar(finder::Finder* tab, browser::Browser* window, QWidget* parent = nullptr);

    // Re-reads the settings and the tab: which tools show, title, tints.
    void sync();
    const ToolbarPlan& plan() const { return plan_; }
    SearchField* search_field() const { return field_; }
    // True while the search field has the keyboard focus (query_focused).
    bool query_focused() const;
    // True while the field or a control of the chrome beside it (a scope bar
    // segment reached by Tab) has the keyboard focus: the search goes on.
    bool search_focused() const;
    // Puts the focus into the search field, expanding it.
    void focus_search();
    // Opens or closes the search tips popover.
    void toggle_tips();
    SearchTips* tips() const;
    // Another piece of chrome (the scope bar) whose presses keep the focus
    // in the field, or on its own control that has it.
    void add_chrome(QWidget* widget);

Q_SIGNALS:
    // The focus of the field or the chrome, or the field's expansion,
    // changed (the scope bar listens).
    void search_state_changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_title();
    void keep_title_room(float width);
    void fit_search(float width);
    style::Glass* command(settings::Tool tool, const char* id, const char* symbol, const char* label);
    void run_tool(settings::Tool tool);
    void group_menu();
    void tags_menu();
    void get_info();
    void sync_tips();
    void place_tips();
    bool expanded() const;
    void keep_field_focus();
    bool in_chrome(const QWidget* w) const;

    QPointer<finder::Finder> tab_;
    QPointer<browser::Browser> window_;
    ToolbarPlan plan_;
    style::Glass* pair_ = nullptr;
    SymbolButton* back_ = nullptr;
    SymbolButton* forward_ = nullptr;
    DragArea* title_ = nullptr;
    QLabel* title_label_ = nullptr;
    QString title_text_;  // the tab's whole title; the label shows it elided to its width
    style::Glass* views_ = nullptr;
    std::vector<SymbolButton*> segments_;
    std::map<settings::Tool, style::Glass*> commands_;
    style::Glass* search_button_ = nullptr;
    style::Glass* search_pill_ = nullptr;
    SearchField* field_ = nullptr;
    SymbolButton* tips_button_ = nullptr;
    QPointer<SearchTips> tips_;
    std::vector<QPointer<QWidget>> extra_chrome_;
    std::uint64_t settings_observer_ = 0;
    bool sync_queued_ = false;

public:
    ~Toolbar() override;
};

// A symbol button of the chrome: the symbol centred, drawn at 60 % opacity
// while pressed; `fill` (a palette role) behind it while checked or hovered
// as asked. The id is its object name, the label its accessible name.
class SymbolButton : public QWidget {
    Q_OBJECT
public:
    enum class Tint { Label, Secondary, Tertiary, Accent };
    SymbolButton(const char* id, const char* symbol, const char* label, float point_size, QWidget* parent = nullptr);

    void set_tint(Tint tint);
    Tint tint() const { return tint_; }
    // `symbol` must outlive the button (a literal or a static table's text).
    void set_symbol(const char* symbol);
    const char* symbol() const { return symbol_; }
    // Filled with the control fill colour (view segment, open tips).
    void set_filled(bool filled);
    bool filled() const { return filled_; }
    void set_fill_on_hover(bool on) { fill_on_hover_ = on; }
    // Corner radius of the fill; 0 draws a full round.
    void set_radius(float radius) { radius_ = radius; }
    // A press is taken here (it never reaches the widgets behind it).
    bool is_down() const { return down_; }

Q_SIGNALS:
    void pressed();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const char* symbol_;
    float point_size_;
    Tint tint_ = Tint::Label;
    bool filled_ = false;
    bool fill_on_hover_ = false;
    bool hover_ = false;
    bool down_ = false;
    float radius_ = 0;
};

}  // namespace tab_view

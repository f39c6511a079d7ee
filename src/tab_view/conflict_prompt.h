#pragma once
// tab_view::ConflictPrompt: the card that covers a tab's main column while a
// copy or move waits for an answer about an item whose name is taken. It
// shows the item's image, the title and question texts, the "Apply to All"
// row while two or more conflicts remain, and the Stop, Keep Both, Merge (only
// for real folder onto real folder) and Replace buttons, which answer through
// finder::transfer::Registry. While it shows it blocks its tab: it holds the
// keyboard focus (handing it back to the tab root when it hides), Return
// answers Replace (whose button wears the focus ring meanwhile) and Escape
// answers Stop, Tab and Shift+Tab go round the "Apply to All" row and the
// buttons without leaving the prompt (Space and Return press them), and the
// tab's rename action (F2, the menu) does nothing instead of renaming.
//
// Widgets carry the element ids as object names: "conflict-prompt",
// "apply-all", "stop", "keep-both", "merge", "replace".
//
// Main thread only.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace finder {
class Finder;
}
namespace finder::transfer {
class Registry;
}

namespace tab_view {

class ItemImage;

class ConflictPrompt : public QWidget {
    Q_OBJECT
public:
    ConflictPrompt(finder::Finder* tab, finder::transfer::Registry& registry, QWidget* parent);

    // Shows the current question, or hides while no plan waits.
    void sync();
    // Lets Return and Escape answer while the prompt shows: capture handlers
    // of the tab root's actions (Escape's answers Stop, the rename action is
    // held back), and the keys themselves when they reach the root unbound.
    void take_keys(QWidget* root);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_card();
    // Return or Escape without modifiers: answers and returns true.
    bool answer_key(const QKeyEvent* key);
    // Shows the ring on the default button while the prompt holds the keys.
    void arm_default(bool on);

    QPointer<finder::Finder> tab_;
    finder::transfer::Registry& registry_;
    QWidget* card_;
    ItemImage* image_;
    QLabel* title_;
    QLabel* question_;
    QWidget* apply_all_;
    QWidget* apply_box_;
    QLabel* apply_label_;
    QPushButton* merge_;
    QPushButton* default_ = nullptr;  // Replace: what Return answers
    std::vector<QWidget*> stops_;  // the Tab stops, in order
};

}  // namespace tab_view

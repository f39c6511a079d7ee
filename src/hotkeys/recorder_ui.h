#pragma once
// A shortcut field of the settings window: shows its slot's shortcut as a
// label ("⇧⌘4"), records a new one after a click (global hot keys stay
// suspended meanwhile) and saves it through the settings.
//
// Main thread only.

#include <QPushButton>
#include <memory>

#include "hotkeys/recorder.h"

namespace hotkeys {

class ShortcutField : public QPushButton {
    Q_OBJECT
public:
    // Fields of one window share one recorder, so recording moves between them.
    ShortcutField(std::shared_ptr<Recorder> recorder, Recording slot, QWidget* parent = nullptr);

    // Re-reads the slot and the recorder's state.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<Recorder> recorder_;
    Recording slot_;
};

}  // namespace hotkeys

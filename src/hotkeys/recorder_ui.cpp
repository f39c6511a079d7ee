#include "hotkeys/recorder_ui.h"

#include <QKeyEvent>

#include "hotkeys/hotkeys.h"
#include "settings/global.h"

namespace hotkeys {

ShortcutField::ShortcutField(std::shared_ptr<Recorder> recorder, Recording slot, QWidget* parent)
    : QPushButton(parent), recorder_(std::move(recorder)), slot_(slot) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (recorder_->click(slot_.target, slot_.index))
            setFocus(Qt::OtherFocusReason);
        for (auto* field : window()->findChildren<ShortcutField*>())
            field->refresh();
    });
    refresh();
}

void ShortcutField::refresh() {
    const bool recording = recorder_->recording() == slot_ ||
                           (recorder_->recording().target == slot_.target && slot_.target >= Recording::QuickOpen &&
                            slot_.target <= Recording::Selection);
    if (recording) {
        setText(tr("Type Shortcut…"));
        return;
    }
    const auto spec = slot_spec(settings::current(), slot_);
    setText(spec ? QString::fromStdString(label(*spec)) : tr("Record Shortcut"));
}

void ShortcutField::keyPressEvent(QKeyEvent* event) {
    if (!recorder_->active()) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();  // nothing else sees a key while recording
    const auto mods = event->modifiers();
    KeyPress press;
    press.key = key_name(event->key());
    // The global mapping: Super is "cmd", Control is "ctrl".
    press.cmd = mods & Qt::MetaModifier;
    press.ctrl = mods & Qt::ControlModifier;
    press.alt = mods & Qt::AltModifier;
    press.shift = mods & Qt::ShiftModifier;
    if (press.key.empty())
        return;
    if (recorder_->key_down(press) == Recorder::Outcome::Ignored)
        return;
    for (auto* field : window()->findChildren<ShortcutField*>())
        field->refresh();
}

}  // namespace hotkeys

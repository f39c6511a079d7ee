#pragma once
// The first-run guide: one 920 x 640 window "Welcome to Tolvane" showing five
// steps over a painted backdrop, with page dots, Back and a next button in
// its footer. On a screen with less room (a large scale factor) the window
// is smaller: the welcome step's feature card narrows and wraps its texts,
// and a step that still doesn't fit scrolls; nothing is cut. Opening it
// marks the user onboarded (through the settings update path) before it
// shows, so it comes up by itself only once however it is left. Closing it,
// or finishing the last step, opens a file-manager window when none is open
// (not when it closes with all the other windows).
//
// While open, the window reads the permission and login states once a
// second on the background pool (and, on the Do Not Disturb step, whether
// the desktop has a notification switch) and rebuilds a step only when what
// it shows changed.
//
// Main thread only.

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "onboarding/guide.h"
#include "onboarding/steps_ui.h"
#include "settings/global.h"
#include "ui/executor.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QGraphicsOpacityEffect;

namespace onboarding {

// What the guide reads of the system and how it changes it. The defaults are
// the real ones; tests replace them. The readers run on the background pool.
struct System {
    std::function<bool(permissions::Permission)> allowed;
    std::function<bool(permissions::Permission)> available;
    std::function<void(permissions::Permission)> ask;  // main thread
    std::function<bool()> login_on;
    std::function<bool(bool on)> set_login;
    // Whether the desktop has a notification switch Do Not Disturb turns.
    std::function<bool()> do_not_disturb;
    // Which of the keys step's shortcuts other clients hold (any thread).
    std::function<StepInput::KeysHeld(const settings::Settings&)> keys_held;
    // The program that opens the desktop's keyboard shortcut settings; none
    // where this desktop has none installed.
    std::function<std::optional<std::vector<std::string>>()> shortcut_settings;
    // Opens a file-manager window on the new-window folder when none is
    // open (main thread); the shell installs it.
    std::function<void()> ensure_window;
};
System& system();

// Opens the guide at its first step, or raises it when it is open.
void open();
// The window opened last while it is open; null otherwise.
class Window;
Window* open_window();

class Window : public QWidget {
public:
    Window();
    ~Window() override;

    const Nav& nav() const { return nav_; }
    const std::optional<bool>& do_not_disturb() const { return input_.do_not_disturb; }
    // The step content shown now.
    QWidget* content() const { return content_; }
    // Reads the system state now (on the pool) and renders with the answer.
    void refresh();
    // Closes the guide as one of all the application's windows closing at
    // once: no file-manager window opens in their place.
    void close_with_all();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Return goes on as the footer's button does; Escape closes the guide.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void go(uint64_t step);
    void finish();
    void render();
    void place_children();

    Nav nav_;
    StepInput input_;
    std::string shown_key_;
    QWidget* area_ = nullptr;
    QScrollArea* scroll_ = nullptr;  // holds the step: one taller or wider than the window scrolls
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QWidget* footer_ = nullptr;
    std::vector<QPushButton*> dots_;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QTimer ticks_;
    ui::Task probe_;
    ui::Task dnd_check_;
    bool ensure_window_ = true;  // closing opens a file-manager window when none is open
    bool probing_ = false;   // a reading of the permissions is on its way
    bool checking_ = false;  // a look for the notification switch is on its way
    ui::Task keys_check_;
    bool checking_keys_ = false;  // a look for held shortcuts is on its way
    settings::ObserverId observer_ = 0;
    QVariantAnimation picture_fade_;
    QVariantAnimation rise_;
};

}  // namespace onboarding

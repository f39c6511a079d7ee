#pragma once
// The system's appearance and colours: whether the desktop prefers dark (the
// desktop portal's color-scheme, else GNOME's color-scheme setting, else the
// lightness of the application palette), the nine system colours around the
// desktop's selection colour (QPalette::Highlight), window palettes, and a
// watcher that reports appearance changes.
//
// Main thread only. system_dark() may block for up to a few hundred
// milliseconds when the portal or gsettings are slow to answer.

#include <QtCore/QObject>
#include <optional>

#include "style/palette.h"

class QDBusVariant;

namespace style {

// Each source alone; nullopt when it is missing or has no preference.
std::optional<bool> portal_dark();
std::optional<bool> gsettings_dark();
bool palette_dark();

// The first source that has an answer.
bool system_dark();
Appearance system_appearance();

// The system colours of an appearance, from tl_system_colors: fixed tints
// around the application palette's highlight colour. The application's
// appearance is not changed.
SystemColors system_colors(bool dark);

// Palette::for_window with the system colours.
Palette window_palette(Appearance appearance);

// Emits changed() when the system appearance flips: on the portal's
// SettingChanged signal for color-scheme, on a change of GNOME's color-scheme
// setting (a `gsettings monitor` child process) and on application palette
// changes.
class AppearanceWatcher : public QObject {
    Q_OBJECT
public:
    explicit AppearanceWatcher(QObject* parent = nullptr);
    ~AppearanceWatcher() override;
    bool dark() const { return dark_; }

Q_SIGNALS:
    void changed(style::Appearance appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void on_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value);

private:
    void recheck();
    bool dark_;
};

}  // namespace style

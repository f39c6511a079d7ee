#pragma once
// The system's appearance and colours: whether the desktop prefers dark (the
// desktop portal's color-scheme, else GNOME's color-scheme setting, else GTK's
// settings.ini, else the lightness of the application palette), the nine system colours around the
// desktop's selection colour (QPalette::Highlight), window palettes, and a
// watcher that reports appearance changes.
//
// Main thread only. Only portal_dark() and gsettings_dark() wait for an
// answer; everything else asks without waiting, so a portal or gsettings that
// is slow (or being started) never holds up the interface.

#include <QtCore/QObject>
#include <functional>
#include <optional>

#include "style/palette.h"

class QDBusVariant;

namespace style {

// Each source alone; nullopt when it is missing or has no preference. The
// first two block (up to 300 ms and 1 s).
std::optional<bool> portal_dark();
std::optional<bool> gsettings_dark();
// GTK's settings.ini under $XDG_CONFIG_HOME (gtk-4.0, then gtk-3.0).
std::optional<bool> gtk_settings_dark();
// The application's palette; once the application draws with palettes of its
// own, the one it had before them (reading back its own would keep a dark
// palette dark after the desktop went back to no preference).
bool palette_dark();
// Called before the application installs a palette of its own.
void own_palette_follows();

enum class DarkSource { Portal, Gsettings, Gtk, Palette };
// Asks the sources in order without blocking and calls `done` on the main
// thread with the first answer (the palette's when neither service has one);
// nothing when `context` is gone first. Every answer is kept for
// system_dark().
void ask_system_dark(QObject* context, std::function<void(bool dark, DarkSource source)> done);

// The last answer the portal, GNOME or GTK's file gave, else the palette's;
// never blocks.
bool system_dark();
Appearance system_appearance();

// The system colours of an appearance, from tl_system_colors: fixed tints
// around the application palette's highlight colour. The application's
// appearance is not changed.
SystemColors system_colors(bool dark);

// Palette::for_window with the system colours.
Palette window_palette(Appearance appearance);

// Emits changed() when the system appearance flips: once the sources have
// answered after it was made (it starts from system_dark()), on the portal's
// SettingChanged signal for color-scheme, on a change of GNOME's color-scheme
// setting (a `gsettings monitor` child process), on a change of GTK's
// settings.ini and on application palette changes while none of them has a
// preference.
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
    void watch_gtk_settings();
    void set_dark(bool dark);
    bool dark_;
    DarkSource source_ = DarkSource::Palette;
    unsigned asked_ = 0;  // questions asked; only the last one's answer counts
};

}  // namespace style

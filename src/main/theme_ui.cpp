#include <QApplication>
#include <QStyleFactory>

#include "main/theme.h"
#include "style/appearance_ui.h"
#include "style/color.h"

namespace startup {

namespace {

QColor qcolor(const style::Hsla& c) {
    const style::Rgba rgb = style::to_rgba(c);
    return QColor::fromRgbF(rgb.r, rgb.g, rgb.b, rgb.a);
}

// An opaque colour: `c` laid over `under`.
QColor over(const style::Hsla& c, const QColor& under) {
    const QColor top = qcolor(c);
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

}  // namespace

QPalette widget_palette(style::Appearance appearance) {
    const style::Palette p = style::window_palette(appearance);
    const QColor window = qcolor(p.surface), base = qcolor(p.background);
    QPalette out;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = over(disabled ? p.text_tertiary : p.text, base);
        out.setColor(group, QPalette::Window, window);
        out.setColor(group, QPalette::Base, base);
        out.setColor(group, QPalette::AlternateBase, over(p.alternate_row, base));
        out.setColor(group, QPalette::Button, window);
        out.setColor(group, QPalette::ToolTipBase, window);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            out.setColor(group, role, text);
        out.setColor(group, QPalette::PlaceholderText, over(p.text_tertiary, base));
        out.setColor(group, QPalette::BrightText, qcolor(p.white));
        out.setColor(group, QPalette::Highlight,
                     over(group == QPalette::Inactive ? p.selection_inactive : p.selection, base));
        out.setColor(group, QPalette::HighlightedText, qcolor(p.white));
        out.setColor(group, QPalette::Link, qcolor(p.accent));
        out.setColor(group, QPalette::Mid, over(p.separator, window));
        out.setColor(group, QPalette::Dark, over(p.separator, window).darker(130));
        out.setColor(group, QPalette::Light, window.lighter(115));
        out.setColor(group, QPalette::Midlight, window.lighter(105));
        out.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return out;
}

void use_system_appearance() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    style::own_palette_follows();
    QApplication::setPalette(widget_palette(style::system_appearance()));
}

void follow_system_appearance() {
    auto* watcher = new style::AppearanceWatcher(qApp);
    QObject::connect(watcher, &style::AppearanceWatcher::changed,
                     [](style::Appearance appearance) { QApplication::setPalette(widget_palette(appearance)); });
}

}  // namespace startup

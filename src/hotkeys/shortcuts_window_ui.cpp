#include "hotkeys/shortcuts_window_ui.h"

#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "hotkeys/recorder_ui.h"
#include "hotkeys/slots.h"
#include "settings/global.h"

namespace hotkeys {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QWidget* open_shortcuts_window() {
    static QPointer<QWidget> window;
    if (!window) {
        window = new QWidget;
        window->setObjectName("shortcuts-window");
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QObject::tr("Keyboard Shortcuts"));
        auto recorder = std::make_shared<Recorder>();
        auto* content = new QWidget;
        auto* form = new QFormLayout(content);
        auto heading = [&](const QString& title) {
            auto* label = new QLabel(title);
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            form->addRow(label);
        };
        heading(QObject::tr("Quick Open"));
        for (uint8_t t = Recording::QuickOpen; t <= Recording::Selection; ++t)
            form->addRow(text(kLauncherTitles[t - 1]), new ShortcutField(recorder, {t, 0}));
        heading(QObject::tr("Screenshots"));
        for (uint8_t i = 0; i < kShotTitles.size(); ++i)
            form->addRow(text(kShotTitles[i]), new ShortcutField(recorder, {Recording::Shot, i}));
        heading(QObject::tr("Window Places"));
        for (uint8_t i = 0; i < kPlaceTitles.size(); ++i)
            form->addRow(text(kPlaceTitles[i]), new ShortcutField(recorder, {Recording::Place, i}));
        auto* scroll = new QScrollArea;
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        window->resize(460, 560);
        // Recording ends when the window goes away, so hot keys don't stay suspended.
        QObject::connect(window, &QObject::destroyed, [recorder] {
            if (recorder->active())
                recorder->click(recorder->recording().target, recorder->recording().index);
        });
        // Other changes of the settings show at once.
        const auto id = settings::observe([w = window.data()] {
            for (auto* field : w->findChildren<ShortcutField*>())
                field->refresh();
        });
        QObject::connect(window, &QObject::destroyed, [id] { settings::unobserve(id); });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace hotkeys

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "main/app_actions.h"
#include "main/stand_ins.h"
#include "native/tl_panels.h"
#include "ui/dispatch.h"

namespace startup {

namespace {

constexpr double kCardRadius = 18;  // floating cards' corners

QString display(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QList<QPointer<QWidget>>& cards() {
    static QList<QPointer<QWidget>> all;
    return all;
}

}  // namespace

void open_folder_window(const std::string& folder, const std::optional<std::string>& item) {
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("folder-window");
    const QString path = display(folder);
    const QString name = path.section('/', -1, -1, QString::SectionSkipEmpty);
    window->setWindowTitle(name.isEmpty() ? path : name);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* label = new QLabel(path);
    label->setObjectName("folder-path");
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    layout->addWidget(label);
    if (item) {
        auto* selected = new QLabel(QStringLiteral("Selected: %1").arg(display(*item)));
        selected->setObjectName("folder-item");
        layout->addWidget(selected);
    }
    layout->addStretch();
    window->setCentralWidget(body);
    ui::set_key_context(window, "Utility");
    menus::attach(window);
    window->resize(900, 560);
    window->show();
    window->raise();
    window->activateWindow();
}

void show_notice_card(const std::string& title, const std::string& detail) {
    auto* card = new QWidget;
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setObjectName("notice-card");
    card->setWindowTitle(QString::fromStdString(title));  // what window lists and screen readers name it by
    card->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* heading = new QLabel(QString::fromStdString(title));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (!QString::fromStdString(detail).trimmed().isEmpty()) {
        auto* text = new QLabel(QString::fromStdString(detail));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    card->setFixedWidth(320);
    card->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    int bottom = area.bottom() - 16;
    cards().removeAll(nullptr);
    for (const auto& other : cards())
        bottom = std::min(bottom, other->geometry().top() - 8);
    card->move(area.right() - 16 - card->width(), bottom - card->height());
    tl_panel_setup(card, kCardRadius);
    cards() << card;
    card->show();
    constexpr int kShownMs = 8000;
    QTimer::singleShot(kShownMs, card, &QWidget::close);
}

}  // namespace startup

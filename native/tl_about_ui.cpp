// The About panel: one per process, raised again when it is already open.
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "native/tl_core.h"

namespace {

QString bundle_text(const char* key) {
    char* value = tl_bundle_value(key);
    QString text = value ? QString::fromUtf8(value) : QString();
    std::free(value);
    return text;
}

QDialog* make_about(const QString& credits) {
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("about-panel");
    dialog->setWindowTitle(QStringLiteral("About %1").arg(bundle_text("CFBundleName")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(8);

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme("system-file-manager");
    if (icon.isNull())
        icon = dialog->style()->standardIcon(QStyle::SP_DirIcon);
    auto* image = new QLabel;
    image->setPixmap(icon.pixmap(64, 64));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);

    auto* name = new QLabel(bundle_text("CFBundleName"));
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    QString version = QStringLiteral("Version %1").arg(bundle_text("CFBundleShortVersionString"));
    if (QString build = bundle_text("CFBundleVersion"); !build.isEmpty())
        version += QStringLiteral(" (%1)").arg(build);
    for (const QString& text : {version, bundle_text("NSHumanReadableCopyright")}) {
        auto* line = new QLabel(text);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }

    auto* credit_label = new QLabel(credits);
    credit_label->setObjectName("about-credits");
    credit_label->setAlignment(Qt::AlignCenter);
    credit_label->setWordWrap(true);
    QFont small = credit_label->font();
    small.setPointSize(11);
    credit_label->setFont(small);
    QPalette palette = credit_label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    credit_label->setPalette(palette);
    layout->addSpacing(8);
    layout->addWidget(credit_label);
    return dialog;
}

}  // namespace

extern "C" void tl_about(const char* credits) {
    static QPointer<QDialog> open;
    const QString text = QString::fromUtf8(credits ? credits : "");
    if (open) {
        if (auto* label = open->findChild<QLabel*>("about-credits"))
            label->setText(text);
    } else {
        open = make_about(text);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

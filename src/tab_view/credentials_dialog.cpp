#include "tab_view/credentials_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tab_view {

void ask_credentials(const finder::gvfs::Question& question, finder::gvfs::Answer answer, QWidget* parent) {
    auto* dialog = new QDialog(parent ? parent : QApplication::activeWindow());
    dialog->setObjectName("credentials");
    dialog->setWindowTitle("Connect to Server");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    auto* message = new QLabel(dialog);
    message->setObjectName("credentials-message");
    message->setWordWrap(true);
    QString text = QString::fromStdString(question.message);
    if (text.isEmpty())
        text = "Enter your name and password for \u201c" + QString::fromStdString(question.url) + "\u201d.";
    if (question.again)
        text = "The server didn\u2019t accept the name or password. Try again.\n" + text;
    message->setText(text);
    column->addWidget(message);
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(QString::fromStdString(question.user), dialog);
    user->setObjectName("user");
    auto* domain = new QLineEdit(dialog);
    domain->setObjectName("domain");
    auto* password = new QLineEdit(dialog);
    password->setObjectName("password");
    password->setEchoMode(QLineEdit::Password);
    form->addRow("Name:", user);
    // Only Windows shares ask for a domain.
    if (question.url.starts_with("smb:"))
        form->addRow("Domain:", domain);
    else
        domain->hide();
    form->addRow("Password:", password);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancel");
    QPushButton* connect = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    connect->setObjectName("connect");
    connect->setDefault(true);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto once = std::make_shared<finder::gvfs::Answer>(std::move(answer));
    QObject::connect(dialog, &QDialog::finished, dialog, [once, dialog, user, domain, password](int result) {
        auto reply = std::exchange(*once, nullptr);
        if (!reply)
            return;
        if (result != QDialog::Accepted) {
            password->clear();
            reply(std::nullopt);
            return;
        }
        finder::gvfs::Credentials given{user->text().toStdString(), domain->text().toStdString(),
                                        password->text().toStdString()};
        password->clear();
        (void)dialog;
        reply(std::move(given));
    });
    (question.user.empty() ? user : password)->setFocus();
    dialog->open();
}

}  // namespace tab_view

#include "ui/menu_letters.h"

#include <QAction>
#include <QMenu>
#include <string>
#include <vector>

#include "ui/mnemonics.h"

namespace ui {

namespace {

// The row's title as shown: its text without the marks ("&&" is a literal "&").
std::string plain_title(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out.toStdString();
}

}  // namespace

void give_mnemonics(QMenu* menu) {
    const QList<QAction*> rows = menu->actions();
    std::vector<std::string> titles;
    for (QAction* a : rows)
        titles.push_back(a->isSeparator() ? std::string() : plain_title(a->text().section('\t', 0, 0)));
    const std::vector<char> letters = mnemonic_letters(titles);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QAction* a = rows[i];
        if (a->isSeparator())
            continue;
        const qsizetype tab = a->text().indexOf('\t');
        a->setText(QString::fromStdString(
                       with_mnemonic(titles[static_cast<std::size_t>(i)], letters[static_cast<std::size_t>(i)])) +
                   (tab < 0 ? QString() : a->text().mid(tab)));
    }
}

}  // namespace ui

#include "uninstall/uninstall_ui.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "listing/format.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "style/texts.h"
#include "ui/dispatch.h"
#include "ui/focus.h"
#include "ui/screen_fit.h"

namespace uninstall {
namespace {

Notice& default_notice() {
    static Notice notice;
    return notice;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

class Window : public QWidget {
public:
    Window(const std::string& entry, Uninstaller::Ports ports) : model_(entry, std::move(ports)) {
        setObjectName("uninstaller");
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle("Uninstall");
        ui::set_key_context(this, "Utility");
        const style::Palette palette = style::window_palette(style::system_appearance());
        const QString secondary = style::to_qcolor(palette.text_secondary).name(QColor::HexArgb);

        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(16, 16, 16, 16);
        header->setSpacing(12);
        auto* icon = new QLabel;
        icon->setObjectName("icon");
        QIcon themed = model_.icon().starts_with('/') ? QIcon(q(model_.icon())) : QIcon::fromTheme(q(model_.icon()));
        if (themed.isNull())
            themed = QIcon::fromTheme("application-x-executable");
        icon->setPixmap(themed.pixmap(56, 56));
        icon->setFixedSize(56, 56);
        header->addWidget(icon);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        title_ = new QLabel(q("Uninstall " + model_.name() + "?"));
        title_->setObjectName("title");
        QFont big = title_->font();
        big.setPixelSize(17);
        big.setWeight(QFont::Bold);
        title_->setFont(big);
        subtitle_ = new QLabel;
        subtitle_->setObjectName("subtitle");
        subtitle_->setStyleSheet("font-size: 12px; color: " + secondary);
        subtitle_->setWordWrap(true);
        app_files_ = new QLabel;
        app_files_->setObjectName("app-files");
        app_files_->setStyleSheet("font-size: 12px; color: " + secondary);
        app_files_->setWordWrap(true);
        app_files_->setTextFormat(Qt::PlainText);
        titles->addWidget(title_);
        titles->addWidget(subtitle_);
        titles->addWidget(app_files_);
        header->addLayout(titles, 1);
        root->addLayout(header);

        list_ = new QTreeWidget;
        list_->setObjectName("leftovers");
        list_->setColumnCount(2);
        list_->setHeaderHidden(true);
        list_->setRootIsDecorated(false);
        list_->setTextElideMode(Qt::ElideMiddle);
        list_->header()->setStretchLastSection(false);
        list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        // Tab reaches the rows: the arrows move the lit row and Space ticks it.
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setFocusPolicy(Qt::TabFocus);
        list_->installEventFilter(this);
        auto* list_box = new QHBoxLayout;
        list_box->setContentsMargins(12, 0, 12, 0);
        list_box->addWidget(list_);
        root->addLayout(list_box, 1);
        QObject::connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { toggle(item); });

        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(12, 12, 12, 12);
        footer->setSpacing(8);
        status_ = new QLabel;
        status_->setObjectName("status");
        status_->setStyleSheet("font-size: 12px; color: " + secondary);
        status_->setWordWrap(true);
        status_->setTextFormat(Qt::PlainText);
        footer->addWidget(status_, 1);
        auto* cancel = new QPushButton("Cancel");
        cancel->setObjectName("cancel");
        footer->addWidget(cancel);
        button_ = new QPushButton;
        button_->setObjectName("uninstall");
        button_->setStyleSheet(
            "QPushButton { background: rgb(255, 69, 58); color: white; border: 2px solid transparent; "
            "border-radius: 14px; padding: 4px 16px; }"
            "QPushButton:disabled { background: rgba(255, 69, 58, 128); }"
            "QPushButton:focus { border: 2px solid " +
            style::to_qcolor(palette.accent).name() + "; }");
        footer->addWidget(button_);
        root->addLayout(footer);
        // Return presses the focused button too, not only Space.
        ui::keyboard_control(cancel, Qt::StrongFocus);
        ui::keyboard_control(button_, Qt::StrongFocus);
        QObject::connect(cancel, &QPushButton::clicked, this, &QWidget::close);
        QObject::connect(button_, &QPushButton::clicked, this, [this] { model_.uninstall(); });
        QObject::connect(&model_, &Uninstaller::changed, this, [this] { render(); });
        QObject::connect(&model_, &Uninstaller::finished, this, &QWidget::close);
        render();
    }

protected:
    // Escape is Cancel.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::FocusIn && !list_->currentItem() &&
            list_->topLevelItemCount() > 0)
            list_->setCurrentItem(list_->topLevelItem(0));
        if (watched == list_ && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                toggle(list_->currentItem());
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void toggle(QTreeWidgetItem* item) {
        const QString path = item ? item->data(0, Qt::UserRole).toString() : QString();
        if (!path.isEmpty())
            model_.toggle(path.toStdString());
    }

    void render() {
        const std::string h = home();
        if (model_.app_size)
            subtitle_->setText(q(style::local_text("The app takes " + listing::human_size(*model_.app_size) +
                                                   "; below, what it leaves in your Library.")));
        else
            subtitle_->setText(q("Working out what it takes\u2026"));
        std::string files;
        for (const auto& f : model_.app_files)
            files += (files.empty() ? "Moves " : ", ") + shown_path(f.path, h);
        app_files_->setText(q(files));
        app_files_->setVisible(!files.empty());

        if (same_rows()) {
            // Ticks only: the rows stay (a click on one may still be on its way).
            for (int i = 0; i < list_->topLevelItemCount(); ++i) {
                auto* item = list_->topLevelItem(i);
                const bool on = model_.ticked.count(item->data(0, Qt::UserRole).toString().toStdString()) > 0;
                item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            }
        } else {
            fill_rows(h);
        }

        std::string status;
        if (model_.status)
            status = *model_.status;
        else if (auto total = model_.total())
            status = listing::human_size(*total) + " to free \u00b7 Put Back works";
        status_->setText(q(status));
        button_->setText(q(model_.button_text()));
        button_->setEnabled(model_.leftovers.has_value() && !model_.working);
    }

    bool same_rows() const {
        if (!model_.leftovers || model_.leftovers->empty() ||
            list_->topLevelItemCount() != static_cast<int>(model_.leftovers->size()))
            return false;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (list_->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() != (*model_.leftovers)[i].path)
                return false;
        return true;
    }

    void fill_rows(const std::string& h) {
        list_->clear();
        if (!model_.leftovers || model_.leftovers->empty()) {
            auto* item = new QTreeWidgetItem(
                list_, {q(model_.leftovers ? style::local_text("It leaves nothing else in your Library.")
                                           : std::string("Looking for what it leaves\u2026"))});
            item->setFlags(Qt::ItemIsEnabled);
            return;
        }
        for (const auto& l : *model_.leftovers) {
            auto* item = new QTreeWidgetItem(list_, {q(shown_path(l.path, h)), q(listing::human_size(l.bytes))});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setData(0, Qt::UserRole, q(l.path));
            item->setCheckState(0, model_.ticked.count(l.path) ? Qt::Checked : Qt::Unchecked);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            if (l.maybe)
                item->setToolTip(0, "Found by its name only: it may belong to another app.");
        }
        if (list_->hasFocus())
            list_->setCurrentItem(list_->topLevelItem(0));
    }

    Uninstaller model_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* app_files_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace

void set_notice(Notice notice) {
    default_notice() = std::move(notice);
}

QWidget* open(const std::string& entry, Uninstaller::Ports ports) {
    if (!ports.notice)
        ports.notice = default_notice();
    if (auto reason = refusal(entry)) {
        if (ports.notice)
            ports.notice("Can't Uninstall", *reason);
        return nullptr;
    }
    auto* window = new Window(entry, std::move(ports));
    window->resize(460, 500);
    ui::center_frame(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace uninstall

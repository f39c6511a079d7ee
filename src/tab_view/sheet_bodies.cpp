#include "tab_view/sheet_bodies.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "archives/archives.h"
#include "finder/finder.h"
#include "finder/go_connect.h"
#include "finder/view_options.h"
#include "item_views/look.h"
#include "settings/global.h"
#include "tab_view/sheet_card.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

using finder::sheets::Sheet;

// A clickable line of a sheet's list, with a hover background.
class Row : public QWidget {
public:
    Row(const QString& id, const QString& text, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), clicked_(std::move(clicked)) {
        setObjectName(id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        label_ = new QLabel(text, this);
        label_->setFont(item_views::text_font(12));
        text_colour(label_, &style::Palette::text);
        row->addWidget(label_, 1);
    }
    QHBoxLayout* line() { return static_cast<QHBoxLayout*>(layout()); }
    QLabel* label() { return label_; }
    // The row the arrow keys of the sheet's field point at: drawn as if hovered.
    void set_chosen(bool chosen) {
        chosen_ = chosen;
        update();
    }
    void click() {
        if (clicked_)
            clicked_();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (underMouse() || chosen_) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(item_views::qcolor(item_views::palette().overlay_strong));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 6, item_views::qcolor(item_views::palette().accent));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked_)
            clicked_();
    }

private:
    std::function<void()> clicked_;
    QLabel* label_;
    bool chosen_ = false;
};

QLineEdit* input(QWidget* card, const QString& text, const QString& placeholder) {
    auto* field = new QLineEdit(text, card);
    field->setObjectName("sheet-input");
    field->setPlaceholderText(placeholder);
    field->setFont(item_views::text_font(13));
    stack_of(card)->addWidget(field);
    return field;
}

// A box of rows that can be filled again.
class Rows : public QWidget {
public:
    explicit Rows(QWidget* parent) : QWidget(parent) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
    }
    void clear() {
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            w->setObjectName(QString());  // a row on its way out is no longer "go-0"
            w->hide();
            w->deleteLater();
        }
    }
    void add(QWidget* row) { layout()->addWidget(row); }
};

QString qs(const std::string& s) {
    return text_of(s);
}

// ---- Go to Folder ----

// What a typed text becomes when Tab completes it to `labels` (the rows'
// labels): the chosen row's folder, else the one row's, else what all the
// rows' labels begin with. A folder ends in "/", so that its own folders show
// next.
QString completed(const QStringList& labels, int chosen) {
    auto as_folder = [](QString label) { return label.endsWith('/') ? label : label + '/'; };
    if (chosen >= 0 && chosen < labels.size())
        return as_folder(labels[chosen]);
    if (labels.isEmpty())
        return {};
    if (labels.size() == 1)
        return as_folder(labels[0]);
    QString common = labels[0];
    for (const QString& label : labels) {
        qsizetype n = 0;
        while (n < common.size() && n < label.size() && common[n] == label[n])
            ++n;
        common.truncate(n);
    }
    return common;
}

// What Tab puts in the Go to Folder field: the completion of its text (see
// completed), or nothing when that adds nothing (Tab then moves on).
QString folder_tab(const QLineEdit* field, const QStringList& labels, int chosen) {
    if (chosen < 0 && finder::trimmed(field->text().toStdString()).empty())
        return {};  // the recent folders: Tab goes on to the buttons
    const QString text = completed(labels, chosen);
    auto where = [](const QString& t) { return finder::sheets::expand(t.toStdString()); };
    if (text.isEmpty() || (chosen < 0 && where(text).size() <= where(field->text()).size()))
        return {};
    return text;
}

// The keys of a sheet's field for the list of rows under it: Down and Up
// choose a row, Return runs the chosen row, Tab puts what `tab_text` makes
// of the rows' labels into the field (nothing: Tab moves on). The field
// keeps these keys from the file list under the sheet. Installed on the field
// after on_return, so that Return on a chosen row comes first.
class ListKeys : public QObject {
public:
    using TabText = std::function<QString(const QLineEdit*, const QStringList&, int chosen)>;
    ListKeys(QLineEdit* field, TabText tab_text) : QObject(field), field_(field), tab_text_(std::move(tab_text)) {}

    // The list was filled again: nothing in it is chosen.
    void set_rows(std::vector<Row*> rows) {
        rows_.assign(rows.begin(), rows.end());
        chosen_ = -1;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        std::vector<Row*> rows;
        for (const auto& row : rows_)
            if (row)
                rows.push_back(row);
        const int count = static_cast<int>(rows.size());
        const bool press = event->type() == QEvent::KeyPress;
        switch (key->key()) {
            case Qt::Key_Down:
            case Qt::Key_Up:
                if (!press) {
                    event->accept();
                    return true;
                }
                if (count > 0) {
                    // Up from the first row goes back to the text as typed.
                    chosen_ = key->key() == Qt::Key_Down ? std::min(chosen_ + 1, count - 1) : std::max(chosen_ - 1, -1);
                    for (int i = 0; i < count; ++i)
                        rows[static_cast<std::size_t>(i)]->set_chosen(i == chosen_);
                }
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (press && chosen_ >= 0 && chosen_ < count) {
                    rows[static_cast<std::size_t>(chosen_)]->click();
                    return true;
                }
                return false;
            case Qt::Key_Tab: {
                if (!press)
                    return false;
                QStringList labels;
                for (Row* row : rows)
                    labels << row->label()->text();
                const QString text = tab_text_(field_, labels, chosen_ < count ? chosen_ : -1);
                if (text.isEmpty())
                    return false;
                // The text is the user's now: Return takes it, not the row.
                chosen_ = -1;
                for (Row* row : rows)
                    row->set_chosen(false);
                field_->setText(text);
                field_->end(false);
                return true;
            }
            default:
                return false;
        }
    }

private:
    QLineEdit* field_;
    TabText tab_text_;
    std::vector<QPointer<Row>> rows_;
    int chosen_ = -1;
};

QWidget* go_to_folder(finder::Finder* tab, QWidget* parent) {
    QPointer<finder::Finder> weak(tab);
    QWidget* card = new_card(parent, 8);
    stack_of(card)->addWidget(card_title("Go to Folder", card));
    QLineEdit* field = input(card, QString(), "Enter a path, like ~/Documents");
    QLabel* heading = card_heading("Recent Folders", card);
    heading->setObjectName("sheet-heading");
    stack_of(card)->addWidget(heading);
    auto* rows = new Rows(card);
    stack_of(card)->addWidget(rows);
    auto* keys = new ListKeys(field, folder_tab);
    auto show_rows = [weak, rows, card, keys](const std::vector<std::string>& folders) {
        rows->clear();
        std::vector<Row*> shown;
        const std::string home = finder::sheets::home();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::string path = folders[i];
            auto* row = new Row(
                QString("go-%1").arg(i), qs(finder::sheets::folder_label(path, home)),
                [weak, path] {
                    if (!weak)
                        return;
                    weak->sheet.reset();
                    Q_EMIT weak->changed();
                    weak->navigate(path);
                    Q_EMIT weak->focus_requested();
                },
                rows);
            rows->add(row);
            shown.push_back(row);
        }
        keys->set_rows(std::move(shown));
        refit(card);
    };
    // Completions arrive from a helper thread; the card owns the completer.
    auto completer = std::make_shared<finder::sheets::Completer>(
        [field, show_rows](const std::string& text, std::vector<std::string> folders) {
            if (field->text().toStdString() == text)
                show_rows(folders);
        });
    auto follow = [field, heading, show_rows, completer] {
        const std::string text = field->text().toStdString();
        if (finder::trimmed(text).empty()) {
            heading->setText("Recent Folders");
            std::vector<std::string> recent;
            if (settings::installed()) {
                // An archive's copy in an older list is gone or going.
                for (const std::string& path : settings::current().recent_folders)
                    if (!archives::in_cache(path))
                        recent.push_back(path);
            }
            show_rows(recent);
        } else {
            heading->setText("Folders");
            completer->request(text);
        }
    };
    QObject::connect(field, &QLineEdit::textChanged, card, follow);
    auto go = [weak, field] {
        if (weak && weak->sheet == Sheet::GoToFolder)
            weak->go_to_typed(field->text().toStdString());
    };
    on_return(field, go);
    field->installEventFilter(keys);
    ButtonRow buttons(card);
    buttons.add("cancel", "Cancel", false, [weak] {
        if (weak)
            weak->escape();
    });
    buttons.add("go", "Go", true, go);
    follow();
    field->setFocus(Qt::OtherFocusReason);
    return card;
}

// ---- Connect to Server ----

QWidget* connect_to_server(finder::Finder* tab, QWidget* parent) {
    QPointer<finder::Finder> weak(tab);
    QWidget* card = new_card(parent, 8);
    stack_of(card)->addWidget(card_title("Connect to Server", card));
    QLineEdit* field = input(card, "smb://", "smb://server/share");
    const std::vector<std::string> servers =
        settings::installed() ? settings::current().recent_servers : std::vector<std::string>{};
    // Tab puts the chosen server's address in the field.
    auto* keys = new ListKeys(field, [](const QLineEdit*, const QStringList& labels, int chosen) {
        return chosen >= 0 ? labels[chosen] : QString();
    });
    std::vector<Row*> shown;
    if (!servers.empty()) {
        QLabel* heading = card_heading("Recent Servers", card);
        heading->setObjectName("sheet-heading");
        stack_of(card)->addWidget(heading);
        for (std::size_t i = 0; i < servers.size(); ++i) {
            const std::string server = servers[i];
            auto* row = new Row(
                QString("server-%1").arg(i), qs(server),
                [weak, server] {
                    if (weak)
                        weak->connect_server(server);
                },
                card);
            stack_of(card)->addWidget(row);
            shown.push_back(row);
        }
    }
    keys->set_rows(std::move(shown));
    auto connect_typed = [weak, field] {
        if (weak && weak->sheet == Sheet::Connect)
            weak->connect_server(field->text().toStdString());
    };
    on_return(field, connect_typed);
    field->installEventFilter(keys);
    ButtonRow buttons(card);
    buttons.add(
        "browse", "Browse", false,
        [weak] {
            if (!weak)
                return;
            weak->sheet.reset();
            Q_EMIT weak->changed();
            weak->go_virtual(finder::places::Virtual{finder::places::VirtualKind::Network, {}});
        },
        true);
    buttons.add("cancel", "Cancel", false, [weak] {
        if (weak)
            weak->escape();
    });
    buttons.add("connect", "Connect", true, connect_typed);
    field->setFocus(Qt::OtherFocusReason);
    field->end(false);
    return card;
}

// ---- Customize Toolbar ----

QString tool_label(settings::Tool tool) {
    switch (tool) {
        case settings::Tool::BackForward:
            return "Back/Forward";
        case settings::Tool::View:
            return "View";
        case settings::Tool::Group:
            return "Group";
        case settings::Tool::Share:
            return "Share";
        case settings::Tool::Tags:
            return "Edit Tags";
        case settings::Tool::Action:
            return "Action";
        case settings::Tool::NewFolder:
            return "New Folder";
        case settings::Tool::Delete:
            return "Delete";
        case settings::Tool::GetInfo:
            return "Get Info";
        case settings::Tool::Search:
            return "Search";
    }
    return {};
}

QWidget* customize_toolbar(finder::Finder* tab, QWidget* parent) {
    QPointer<finder::Finder> weak(tab);
    QWidget* card = new_card(parent, 8);
    stack_of(card)->addWidget(card_title("Customize Toolbar", card));
    stack_of(card)->addWidget(card_detail("Choose what the toolbar shows.", card));
    auto checks = std::make_shared<std::vector<std::pair<settings::Tool, CheckBox*>>>();
    auto sync_checks = [checks] {
        const auto toolbar = settings::installed() ? settings::current().toolbar : std::vector<settings::Tool>{};
        for (auto& [tool, box] : *checks) {
            box->on = std::find(toolbar.begin(), toolbar.end(), tool) != toolbar.end();
            box->update();
        }
    };
    const auto& names = settings::EnumNames<settings::Tool>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto tool = static_cast<settings::Tool>(i);
        auto toggle = [tool, sync_checks, weak] {
            if (!settings::installed())
                return;
            settings::update(
                [tool](settings::Settings& s) { s.toolbar = finder::view_options::toggled_tool(s.toolbar, tool); });
            sync_checks();
            if (weak)
                Q_EMIT weak->changed();
        };
        auto* row = new Row(QString("tool-%1").arg(QString::fromLatin1(names[i].data(), names[i].size())),
                            tool_label(tool), toggle, card);
        // Tab reaches each tool's line; Space ticks or clears it.
        ui::keyboard_control(row, Qt::TabFocus, toggle);
        auto* box = new CheckBox(row);
        row->line()->insertWidget(0, box);
        checks->emplace_back(tool, box);
        stack_of(card)->addWidget(row);
    }
    ButtonRow buttons(card);
    buttons.add(
        "defaults", "Use Defaults", false,
        [sync_checks] {
            if (!settings::installed())
                return;
            settings::update([](settings::Settings& s) { s.toolbar = settings::Settings{}.toolbar; });
            sync_checks();
        },
        true);
    buttons.add("done", "Done", true, [weak] {
        if (weak)
            weak->escape();
    });
    sync_checks();
    return card;
}

}  // namespace

void refit(QWidget* card) {
    if (!card)
        return;
    auto fit = [card] {
        card->layout()->activate();
        card->adjustSize();
    };
    fit();
    // Rows added to a shown card appear only on the next turn of the event
    // loop; fit again once they count.
    QTimer::singleShot(0, card, fit);
}

QWidget* sheet_body(finder::Finder* tab, Sheet sheet, QWidget* parent) {
    switch (sheet) {
        case Sheet::GoToFolder:
            return go_to_folder(tab, parent);
        case Sheet::Connect:
            return connect_to_server(tab, parent);
        case Sheet::CustomizeToolbar:
            return customize_toolbar(tab, parent);
        case Sheet::RenameItems:
            return rename_items_card(tab, parent);
        default:
            return nullptr;
    }
}

}  // namespace tab_view

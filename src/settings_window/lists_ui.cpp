// The Quicklinks and Snippets pages and their edit form.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "permissions/permissions.h"
#include "settings_window/box_ui.h"
#include "settings_window/window_ui.h"
#include "style/symbol.h"

namespace settings_window {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A label that keeps to one line and ends in "…" when it doesn't fit.
class Elided : public QLabel {
public:
    explicit Elided(QString text) : full_(std::move(text)) {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};

}  // namespace

QWidget* SettingsWindow::render_list(const settings::Settings& s, bool snippet) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    auto* description =
        label(snippet ? "Text to paste: find it by name in Quick Open, or type its keyword in any app and it becomes "
                        "the text."
                      : "Open a site or a folder from Quick Open, by its name or keyword. With {query} in its link, "
                        "what's typed after the keyword goes there: “gh rust” searches GitHub for rust.",
              12, secondary);
    description->setWordWrap(true);
    description->setContentsMargins(0, 4, 0, 0);
    column->addWidget(description);

    if (snippet) {
        auto* expand = check_row("expand", "Expand keywords as they're typed, in any app", s.snippet_expansion,
                                 [](settings::Settings& st) { st.snippet_expansion = !st.snippet_expansion; });
        expand->setContentsMargins(0, 12, 0, 0);
        column->addWidget(expand);
        auto* note = label(
            "Only the last few characters typed are kept in memory, to match against keywords; "
            "nothing is matched while the screen is locked or another app holds the keyboard.",
            11, secondary);
        note->setWordWrap(true);
        note->setContentsMargins(22, 0, 0, 0);
        column->addWidget(note);
        if (s.snippet_expansion && !permissions::allowed(permissions::Permission::Accessibility))
            column->addWidget(
                warning("Hearing keywords, and pasting, needs an X11 session: this system doesn't "
                        "offer it, so keywords aren't expanded here.",
                        nullptr));
    }

    auto* list = new QWidget;
    list->setObjectName(snippet ? "snippet-list" : "quicklink-list");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 12, 0, 0);
    rows->setSpacing(4);
    const std::size_t count = snippet ? s.snippets.size() : s.quicklinks.size();
    const QString id_name = snippet ? "snippet" : "quicklink";
    for (std::size_t i = 0; i < count; ++i) {
        const bool open = editing_ && editing_->snippet == snippet && editing_->index == i;
        auto* row = new Box;
        row->setObjectName(QString("%1%2").arg(id_name).arg(i));
        row->set_radius(6);
        if (open)
            row->set_fill(style::to_qcolor(palette_.overlay_strong));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(12);
        std::string name, keyword, preview;
        Tile t = kSnippetTile;
        if (snippet) {
            const auto& item = s.snippets[i];
            name = item.name, keyword = item.keyword, preview = snippet_preview(item.text);
        } else {
            const auto& item = s.quicklinks[i];
            name = item.name, keyword = item.keyword, preview = item.link;
            t = quicklink_tile(item.link);
        }
        auto* tile_box = tile(t.symbol, t.color);
        tile_box->setProperty("symbol", qs(t.symbol));
        layout->addWidget(tile_box);
        // Name and keyword have fixed columns: their texts are cut to fit once.
        auto* name_label = new QLabel;
        QFont bold = name_label->font();
        bold.setPixelSize(13);
        bold.setWeight(QFont::Medium);
        name_label->setFont(bold);
        name_label->setFixedWidth(150);
        name_label->setText(
            QFontMetrics(bold).elidedText(QString::fromStdString(name), Qt::ElideRight, name_label->width()));
        layout->addWidget(name_label);
        auto* keyword_cell = new QWidget;
        keyword_cell->setFixedWidth(70);
        auto* keyword_layout = new QHBoxLayout(keyword_cell);
        keyword_layout->setContentsMargins(0, 0, 0, 0);
        auto* chip_box = new Box;
        chip_box->set_radius(4);
        chip_box->set_fill(style::to_qcolor(palette_.overlay_strong));
        auto* chip_layout = new QHBoxLayout(chip_box);
        chip_layout->setContentsMargins(6, 1, 6, 1);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        auto* keyword_label =
            new QLabel(QFontMetrics(mono).elidedText(QString::fromStdString(keyword), Qt::ElideRight, 70 - 12));
        keyword_label->setFont(mono);
        chip_layout->addWidget(keyword_label);
        keyword_layout->addWidget(chip_box);
        keyword_layout->addStretch(1);
        // An empty keyword keeps its column, so the previews line up.
        QSizePolicy keep = chip_box->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        chip_box->setSizePolicy(keep);
        chip_box->setVisible(!keyword.empty());
        layout->addWidget(keyword_cell);
        auto* preview_label = new Elided(QString::fromStdString(preview));
        preview_label->setObjectName(QString("%1%2-preview").arg(id_name).arg(i));
        QFont small = preview_label->font();
        small.setPixelSize(12);
        preview_label->setFont(small);
        QPalette pal = preview_label->palette();
        pal.setColor(QPalette::WindowText, secondary);
        preview_label->setPalette(pal);
        layout->addWidget(preview_label, 1);
        auto icon_button = [&](int id, std::string_view symbol) {
            auto* b = new Box;
            b->setObjectName(QString("%1%2").arg(id_name).arg(id));
            b->setFixedSize(22, 22);
            b->set_radius(6);
            b->set_hover_fill(style::to_qcolor(palette_.overlay_strong));
            auto* l = new QHBoxLayout(b);
            l->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            icon->setPixmap(style::symbol_icon(symbol, secondary, 11).pixmap(11, 11));
            icon->setAlignment(Qt::AlignCenter);
            l->addWidget(icon);
            return b;
        };
        auto* edit = icon_button(static_cast<int>(i) + 10000, "pencil");
        edit->on_click([this, snippet, i] { start_edit(snippet, i); });
        layout->addWidget(edit);
        // Deleting takes a second click on the same button.
        auto* remove = icon_button(static_cast<int>(i) + 20000, "trash");
        remove->on_click([this, remove, snippet, i] {
            if (!remove->property("armed").toBool()) {
                remove->setProperty("armed", true);
                remove->set_fill(QColor(0xFF453A));
                remove->setToolTip("Click again to delete");
                return;
            }
            delete_item(snippet, i);
        });
        layout->addWidget(remove);
        rows->addWidget(row);
    }
    column->addWidget(list);
    if (QWidget* form = render_form(snippet))
        column->addWidget(form);
    if (!editing_ || editing_->snippet != snippet) {
        auto* add_row = new QWidget;
        auto* add_layout = new QHBoxLayout(add_row);
        add_layout->setContentsMargins(0, 12, 0, 0);
        add_layout->addWidget(pill(snippet ? "add-snippet" : "add-quicklink", snippet ? "Add Snippet" : "Add Quicklink",
                                   26, 13, [this, snippet] { start_edit(snippet, std::nullopt); }));
        add_layout->addStretch(1);
        column->addWidget(add_row);
    }
    return page;
}

QWidget* SettingsWindow::render_form(bool snippet) {
    if (!editing_ || editing_->snippet != snippet)
        return nullptr;
    const QColor secondary = style::to_qcolor(palette_.text_secondary);
    auto* outer = new QWidget;
    auto* margin = new QVBoxLayout(outer);
    margin->setContentsMargins(0, 8, 0, 0);
    auto* form = new Box;
    form->setObjectName("form");
    form->set_radius(8);
    form->set_border(style::to_qcolor(palette_.glass_border));
    form->set_fill(style::to_qcolor(palette_.surface));
    margin->addWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto field_row = [&](const QString& name, QWidget* field, bool top) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* l = label(name, 12, secondary);
        l->setFixedWidth(80);
        if (top)
            l->setContentsMargins(0, 4, 0, 0);
        row->addWidget(l, 0, top ? Qt::AlignTop : Qt::AlignVCenter);
        field->show();
        row->addWidget(field, 1);
        column->addLayout(row);
    };
    field_row("Name", editing_->name, false);
    field_row("Keyword", editing_->keyword, false);
    if (snippet) {
        // 4 lines empty, growing with the text up to 10.
        const int lines = std::clamp(static_cast<int>(editing_->text->document()->lineCount()), 4, 10);
        editing_->text->setFixedHeight(editing_->text->fontMetrics().lineSpacing() * lines + 12);
        field_row("Text", editing_->text, true);
        editing_->link->hide();
    } else {
        field_row("Link", editing_->link, true);
        editing_->text->hide();
    }
    auto* hint = label(snippet ? "Typed anywhere, the keyword becomes the text. {clipboard} {date} {time} {datetime} "
                                 "{day} {uuid} are filled in; the cursor goes to {cursor}."
                               : "A web address or a folder's path (~/Downloads). {query} in it: what's typed after "
                                 "the keyword.",
                       11, secondary);
    hint->setWordWrap(true);
    hint->setContentsMargins(88, 0, 0, 0);
    column->addWidget(hint);
    if (editing_->error) {
        auto* error = label(QString::fromStdString(*editing_->error), 12, QColor(0xFF453A));
        error->setObjectName("form-error");
        error->setContentsMargins(88, 0, 0, 0);
        column->addWidget(error);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(pill("form-cancel", "Cancel", 26, 13, [this] { cancel_edit(); }));
    auto* save = new Box;
    save->setObjectName("form-save");
    save->setFixedHeight(26);
    save->set_radius(6);
    save->set_fill(style::to_qcolor(palette_.accent));
    auto* save_layout = new QHBoxLayout(save);
    save_layout->setContentsMargins(12, 0, 12, 0);
    save_layout->addWidget(label("Save", 13, style::to_qcolor(palette_.white)));
    save->on_click([this] { save_edit(); });
    buttons->addWidget(save);
    column->addLayout(buttons);
    return outer;
}

}  // namespace settings_window

// The Rename Items sheet's card: mode buttons, the fields of the mode, the
// live preview of the names that change, the plan's problem and the buttons.
// The card owns the sheet's record; every keystroke and option click makes
// the plan again and redraws the preview.
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <memory>

#include "finder/batch_rename.h"
#include "finder/finder.h"
#include "item_views/look.h"
#include "listing/entry.h"
#include "listing/format.h"
#include "tab_view/banners.h"
#include "tab_view/sheet_bodies.h"
#include "tab_view/sheet_card.h"

namespace tab_view {

namespace {

namespace ri = finder::rename_items;

// Preview rows shown before "and {} more".
constexpr std::size_t kPreviewRows = 5;
// Width of a field's label column and of the Start at box, in px.
constexpr int kLabelWidth = 96;
constexpr int kStartWidth = 80;

using Colour = style::Hsla style::Palette::*;

QLabel* small(const QString& text, QWidget* parent, Colour color) {
    auto* l = new QLabel(text, parent);
    l->setFont(item_views::text_font(12));
    text_colour(l, color);
    return l;
}

QString name_of(const std::string& path) {
    return text_of(finder::last_component(path));
}

// A label cut with an ellipsis when its cell is too narrow.
class Elided : public QLabel {
public:
    Elided(const QString& text, QWidget* parent, Colour color) : QLabel(parent), full_(text) {
        setFont(item_views::text_font(12));
        text_colour(this, color);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }
    QString full() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

struct Sheet {
    ri::RenameItems record;
    QPointer<finder::Finder> tab;
    QWidget* card = nullptr;
    std::vector<std::pair<QPushButton*, std::function<bool(const ri::RenameItems&)>>> options;
    QWidget* replace_fields = nullptr;
    QWidget* add_fields = nullptr;
    QWidget* format_top = nullptr;     // Numbers
    QWidget* format_bottom = nullptr;  // Text, Start at
    QWidget* where = nullptr;
    QWidget* preview = nullptr;
    QLabel* problem = nullptr;
    QPushButton* rename = nullptr;
    QLineEdit* find = nullptr;
    QLineEdit* add = nullptr;
    QLineEdit* format = nullptr;

    void redraw();
    // The keys go to the first field of the mode shown.
    void focus_mode_field();
    void redraw_preview();
};

void style_option(QPushButton* b, bool selected) {
    // The selected option has the primary look.
    b->setProperty("pill-primary", selected);
    style_pill(b);
    b->setProperty("selected", selected);
}

void Sheet::redraw_preview() {
    auto* stack = static_cast<QVBoxLayout*>(preview->layout());
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item->layout();
        delete item;
    }
    using P = style::Palette;
    const auto& moves = record.plan.moves;
    if (moves.empty()) {
        stack->addWidget(small("No names change yet.", preview, &P::text_tertiary));
    } else {
        for (std::size_t i = 0; i < moves.size() && i < kPreviewRows; ++i) {
            auto* line = new QWidget(preview);
            line->setObjectName(QString("preview-%1").arg(i));
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new Elided(name_of(moves[i].first), line, &P::text_secondary), 1);
            row->addWidget(small(QString::fromUtf8("\u2192"), line, &P::text_tertiary));
            row->addWidget(new Elided(name_of(moves[i].second), line, &P::text), 1);
            stack->addWidget(line);
        }
        if (moves.size() > kPreviewRows) {
            auto* more = small(
                QString("and %1 more").arg(QString::fromStdString(listing::thousands(moves.size() - kPreviewRows))),
                preview, &P::text_tertiary);
            more->setObjectName("preview-more");
            stack->addWidget(more);
        }
    }
    problem->setVisible(record.plan.problem.has_value());
    problem->setText(record.plan.problem ? text_of(*record.plan.problem) : QString());
    const bool dim = record.plan.problem || moves.empty();
    static_cast<QGraphicsOpacityEffect*>(rename->graphicsEffect())->setOpacity(dim ? 0.5 : 1.0);
    rename->setProperty("dimmed", dim);
    refit(card);
}

void Sheet::redraw() {
    for (auto& [button, selected] : options)
        style_option(button, selected(record));
    replace_fields->setVisible(record.mode == ri::RenameMode::Replace);
    add_fields->setVisible(record.mode == ri::RenameMode::Add);
    format_top->setVisible(record.mode == ri::RenameMode::Format);
    format_bottom->setVisible(record.mode == ri::RenameMode::Format);
    // Add Text: its field, then Where; Format: Numbers, Where, Text, Start at.
    where->setVisible(record.mode != ri::RenameMode::Replace);
    redraw_preview();
}

void Sheet::focus_mode_field() {
    QLineEdit* first = record.mode == ri::RenameMode::Add ? add : record.mode == ri::RenameMode::Format ? format : find;
    first->setFocus(Qt::OtherFocusReason);
}

QWidget* row_of(QWidget* parent, const QString& label) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* l = small(label, line, &style::Palette::text_secondary);
    l->setFixedWidth(kLabelWidth);
    row->addWidget(l);
    return line;
}

QLineEdit* field_in(QWidget* line, const char* id, const QString& placeholder, const QString& text) {
    auto* field = new QLineEdit(text, line);
    field->setObjectName(id);
    field->setPlaceholderText(placeholder);
    field->setFont(item_views::text_font(12));
    line->layout()->addWidget(field);
    return field;
}

}  // namespace

QWidget* rename_items_card(finder::Finder* tab, QWidget* parent) {
    auto sheet = std::make_shared<Sheet>();
    sheet->tab = tab;
    sheet->record.items = ri::items_of(tab->items, tab->sheet_paths);
    if (sheet->record.items.size() < 2)
        return nullptr;
    sheet->record.texts.start = "1";
    sheet->record.update_plan();

    QWidget* card = new_card(parent, 12);
    sheet->card = card;
    auto* stack = stack_of(card);
    stack->addWidget(card_title(
        QString("Rename %1 Items").arg(QString::fromStdString(listing::thousands(sheet->record.items.size()))), card));

    auto option = [&](QWidget* parent_widget, QLayout* into, const char* id, const QString& label,
                      std::function<void(ri::RenameItems&)> set, std::function<bool(const ri::RenameItems&)> is) {
        QPushButton* b = pill_button(id, label, false, 22, parent_widget);
        into->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, card, [sheet_ptr = sheet.get(), set] {
            const auto mode = sheet_ptr->record.mode;
            set(sheet_ptr->record);
            sheet_ptr->record.update_plan();
            sheet_ptr->redraw();
            if (sheet_ptr->record.mode != mode)
                sheet_ptr->focus_mode_field();
        });
        sheet->options.emplace_back(b, std::move(is));
    };
    using Mode = ri::RenameMode;
    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    option(
        card, modes, "replace", "Replace Text", [](auto& r) { r.mode = Mode::Replace; },
        [](const auto& r) { return r.mode == Mode::Replace; });
    option(
        card, modes, "add", "Add Text", [](auto& r) { r.mode = Mode::Add; },
        [](const auto& r) { return r.mode == Mode::Add; });
    option(
        card, modes, "format", "Format", [](auto& r) { r.mode = Mode::Format; },
        [](const auto& r) { return r.mode == Mode::Format; });
    modes->addStretch(1);
    stack->addLayout(modes);

    auto* fields = new QWidget(card);
    auto* field_stack = new QVBoxLayout(fields);
    field_stack->setContentsMargins(0, 0, 0, 0);
    field_stack->setSpacing(8);
    stack->addWidget(fields);

    auto typed = [&](QLineEdit* field, std::string ri::Texts::*member) {
        QObject::connect(field, &QLineEdit::textChanged, card, [sheet_ptr = sheet.get(), member](const QString& t) {
            sheet_ptr->record.texts.*member = t.toStdString();
            sheet_ptr->record.update_plan();
            sheet_ptr->redraw_preview();
        });
        on_return(field, [sheet_ptr = sheet.get()] {
            if (sheet_ptr->tab)
                sheet_ptr->tab->finish_rename_items(sheet_ptr->record.plan);
        });
    };

    // Replace Text
    sheet->replace_fields = new QWidget(fields);
    {
        auto* col = new QVBoxLayout(sheet->replace_fields);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        QWidget* find_row = row_of(sheet->replace_fields, "Find");
        sheet->find = field_in(find_row, "find", "Text to find", {});
        typed(sheet->find, &ri::Texts::find);
        QWidget* replace_row = row_of(sheet->replace_fields, "Replace with");
        typed(field_in(replace_row, "replace-with", "Replace it with", {}), &ri::Texts::replace);
        col->addWidget(find_row);
        col->addWidget(replace_row);
    }
    field_stack->addWidget(sheet->replace_fields);

    // Add Text
    sheet->add_fields = row_of(fields, "Add");
    sheet->add = field_in(sheet->add_fields, "add-text", "Text to add", {});
    typed(sheet->add, &ri::Texts::add);
    field_stack->addWidget(sheet->add_fields);

    // Format: Numbers, then Where, then Text and Start at.
    using N = ri::Numbering;
    sheet->format_top = row_of(fields, "Numbers");
    option(
        sheet->format_top, sheet->format_top->layout(), "index", "1, 2, 3", [](auto& r) { r.numbering = N::Index; },
        [](const auto& r) { return r.numbering == N::Index; });
    option(
        sheet->format_top, sheet->format_top->layout(), "counter", "00001, 00002",
        [](auto& r) { r.numbering = N::Counter; }, [](const auto& r) { return r.numbering == N::Counter; });
    static_cast<QHBoxLayout*>(sheet->format_top->layout())->addStretch(1);
    field_stack->addWidget(sheet->format_top);

    sheet->where = row_of(fields, "Where");
    using P = ri::TextPlace;
    option(
        sheet->where, sheet->where->layout(), "after", "After Name", [](auto& r) { r.place = P::After; },
        [](const auto& r) { return r.place == P::After; });
    option(
        sheet->where, sheet->where->layout(), "before", "Before Name", [](auto& r) { r.place = P::Before; },
        [](const auto& r) { return r.place == P::Before; });
    static_cast<QHBoxLayout*>(sheet->where->layout())->addStretch(1);
    field_stack->addWidget(sheet->where);

    sheet->format_bottom = new QWidget(fields);
    {
        auto* col = new QVBoxLayout(sheet->format_bottom);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        QWidget* text_row = row_of(sheet->format_bottom, "Text");
        sheet->format = field_in(text_row, "format-text", QString::fromUtf8("Like \u201cPhoto \u201d"), {});
        typed(sheet->format, &ri::Texts::format);
        col->addWidget(text_row);
        QWidget* start_row = row_of(sheet->format_bottom, "Start at");
        QLineEdit* start = field_in(start_row, "start-at", "1", "1");
        start->setFixedWidth(kStartWidth);
        static_cast<QHBoxLayout*>(start_row->layout())->addStretch(1);
        typed(start, &ri::Texts::start);
        col->addWidget(start_row);
    }
    field_stack->addWidget(sheet->format_bottom);

    // Preview and problem
    sheet->preview = new QWidget(card);
    sheet->preview->setObjectName("rename-preview");
    sheet->preview->setAutoFillBackground(true);
    {
        item_views::on_palette(sheet->preview, [preview = sheet->preview] {
            QPalette pal = preview->palette();
            pal.setColor(QPalette::Window, item_views::qcolor(item_views::palette().glass));
            preview->setPalette(pal);
        });
        auto* col = new QVBoxLayout(sheet->preview);
        col->setContentsMargins(8, 8, 8, 8);
        col->setSpacing(2);
    }
    stack->addWidget(sheet->preview);
    sheet->problem = new QLabel(card);
    sheet->problem->setFont(item_views::text_font(12));
    {
        // The same red in both appearances.
        QPalette pal = sheet->problem->palette();
        pal.setColor(QPalette::WindowText, item_views::qcolor(style::Hsla{0.0093f, 1.0f, 0.614f, 1.0f}));
        sheet->problem->setPalette(pal);
    }
    sheet->problem->setObjectName("rename-problem");
    sheet->problem->setWordWrap(true);
    stack->addWidget(sheet->problem);

    ButtonRow buttons(card);
    QPointer<finder::Finder> weak(tab);
    buttons.add("cancel", "Cancel", false, [weak] {
        if (weak)
            weak->escape();
    });
    sheet->rename = buttons.add("rename", "Rename", true, [sheet_ptr = sheet.get()] {
        if (sheet_ptr->tab)
            sheet_ptr->tab->finish_rename_items(sheet_ptr->record.plan);
    });
    sheet->rename->setGraphicsEffect(new QGraphicsOpacityEffect(sheet->rename));

    // The card keeps the sheet's state alive for as long as it stands.
    QObject::connect(card, &QObject::destroyed, [sheet] {});
    sheet->redraw();
    sheet->find->setFocus(Qt::OtherFocusReason);
    return card;
}

}  // namespace tab_view

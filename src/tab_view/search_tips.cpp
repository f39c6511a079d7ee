#include "tab_view/search_tips.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "item_views/look.h"
#include "style/texts.h"
#include "tab_view/toolbar.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

QString css_color(const style::Hsla& c) {
    return item_views::qcolor(c).name(QColor::HexArgb);
}

QLabel* text_label(const QString& text, float size, style::Hsla style::Palette::*color, int weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(item_views::text_font(size, weight));
    item_views::on_palette(label, [label, color] {
        label->setStyleSheet(
            QString("color: %1; background: transparent;").arg(css_color(item_views::palette().*color)));
    });
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// An example chip: fixed-width text on the control fill, the accent at 30 %
// behind it while hovered; a click, or Space or Return while it holds the
// focus, chooses it.
class TipChip : public QWidget {
public:
    TipChip(std::string_view example, int id, SearchTips* tips, QWidget* parent)
        : QWidget(parent), text_(QString::fromUtf8(example.data(), static_cast<int>(example.size()))), tips_(tips) {
        setObjectName(QString("tip-%1").arg(id));
        setAccessibleName("Search for " + text_);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        ui::keyboard_control(this, Qt::TabFocus, [this] { Q_EMIT tips_->example_chosen(text_); });
        font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font_.setPixelSize(11);
        setFont(font_);
        const QFontMetricsF m(font_);
        setFixedSize(static_cast<int>(std::ceil(m.horizontalAdvance(text_))) + 12,
                     static_cast<int>(std::ceil(m.height())) + 2);
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& pal = item_views::palette();
        style::Hsla fill = pal.overlay_strong;
        if (hover_) {
            fill = pal.accent;
            fill.a *= 0.3f;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(path, item_views::qcolor(fill));
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 5, item_views::qcolor(pal.accent));
        p.setFont(font_);
        p.setPen(item_views::qcolor(pal.text));
        p.drawText(QRectF(rect()).adjusted(6, 1, -6, -1), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
    void enterEvent(QEnterEvent*) override {
        hover_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = false;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT tips_->example_chosen(text_);
    }

private:
    QString text_;
    SearchTips* tips_;
    QFont font_;
    bool hover_ = false;
};

}  // namespace

const std::vector<TipSection>& tip_sections() {
    static const std::vector<TipSection> sections{
        {"Names",
         {
             {"invoice", "Names like it, typos forgiven (invoce works too)"},
             {"tax 2024", "Names with both words"},
             {"\"google chrome\"", "Words together, space and all"},
             {"'main.rs", "These letters exactly, no typos"},
             {"^Screenshot", "Names starting with it"},
             {".pdf$", "Names ending with it"},
             {"readme !draft", "Leave out names with a word"},
         }},
        {"Patterns",
         {
             {"*.pdf", "Any name, then .pdf"},
             {"*.{jpg,png}", "Either ending"},
             {"Developer/readme", "In a folder named like Developer"},
             {"Developer/**/*.md", "Anywhere below that folder"},
             {"readme !node_modules/", "Not inside folders named so"},
         }},
        {"Filters",
         {
             {"ext:pdf,docx", "These extensions"},
             {"type:image", "Or video, audio, doc, code, archive, font, app"},
             {"kind:folder", "Or file, link"},
             {"size:>1gb", "Or <, or 1gb..5gb (b kb mb gb tb)"},
             {"mtime:<7d", "Changed in the last 7 days (min h d w mo y)"},
             {"mtime:>1y", "Not changed for a year"},
             {"in:~/Documents", "Inside a folder, whatever the scope"},
             {"re:^\\d+\\.txt$", "Names matching a regex"},
             {"path:screenshots", "Paths matching a regex"},
         }},
        {"Inside files",
         {
             {"grep:TODO", "Text in code and text files"},
             {"regex:fn\\s+main", "A regex, line by line"},
             {"sym:main", "Where a function or type is defined"},
             {"ext:rs grep:unwrap", "Only in some files"},
         }},
        {"Together",
         {
             {"invoice ext:pdf mtime:<1y", "Invoice PDFs from the past year"},
             {"type:image size:>5mb mtime:<30d", "Big images from the past month"},
         }},
    };
    return sections;
}

bool tip_on_one_line(std::string_view example) {
    std::size_t chars = 0;
    for (unsigned char c : example)
        chars += (c & 0xC0) != 0x80;
    return chars < 23;
}

void run_tip(finder::Finder& tab, const std::string& example) {
    tab.by_contents = false;
    tab.set_query(example);
    Q_EMIT tab.changed();
}

SearchTips::SearchTips(QWidget* parent) : QFrame(parent) {
    setObjectName("search-tips");
    setAccessibleName("Search Tips");
    setFixedWidth(kTipsWidth);
    setFocusPolicy(Qt::NoFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 8, 3, 8);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the examples; it scrolls them into view
    item_views::on_palette(scroll_, [scroll = scroll_] {
        const QColor thumb = item_views::qcolor(item_views::palette().text_tertiary);
        scroll->setStyleSheet(
            QString("QScrollArea { background: transparent; }"
                    "QScrollBar:vertical { width: 7px; background: transparent; margin: 0; }"
                    "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(thumb.name(QColor::HexArgb)));
    });
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    body_ = new QWidget;
    body_->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(15, 3, 12, 7);
    col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(text_label("Search Tips", 13, &style::Palette::text, 600, body_), 1);
    auto* close = new SymbolButton("tips-close", "xmark", "Close Search Tips", 10, body_);
    close->set_tint(SymbolButton::Tint::Secondary);
    close->set_fill_on_hover(true);
    close->setFixedSize(20, 20);
    ui::keyboard_control(close, Qt::TabFocus, [this] { Q_EMIT close_requested(); });
    connect(close, &SymbolButton::clicked, this, &SearchTips::close_requested);
    header->addWidget(close);
    col->addLayout(header);

    col->addSpacing(4);
    col->addWidget(text_label(
        QString::fromStdString(
            style::local_text("Click one to try it. Searches go by name, in this folder or the whole Mac (pick in "
                              "the bar under the toolbar). No need to type filters: Kind, Date and Size in that bar "
                              "pick them.")),
        12, &style::Palette::text_secondary, 400, body_));

    const auto& sections = tip_sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        col->addSpacing(12);
        auto* title =
            text_label(QString::fromUtf8(sections[s].title.data(), static_cast<int>(sections[s].title.size())), 11,
                       &style::Palette::text_tertiary, 600, body_);
        col->addWidget(title);
        col->addSpacing(4);
        for (std::size_t i = 0; i < sections[s].tips.size(); ++i) {
            const Tip& tip = sections[s].tips[i];
            auto* row = new QWidget(body_);
            row->setObjectName(QString("tip-row-%1").arg(tip_id(s, i)));
            auto* chip = new TipChip(tip.example, tip_id(s, i), this, row);
            auto* desc = text_label(QString::fromUtf8(tip.description.data(), static_cast<int>(tip.description.size())),
                                    12, &style::Palette::text_secondary, 400, row);
            desc->setMinimumWidth(0);
            if (tip_on_one_line(tip.example)) {
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 2, 0, 2);
                line->setSpacing(0);
                auto* box = new QWidget(row);
                box->setFixedWidth(170);
                auto* box_row = new QHBoxLayout(box);
                box_row->setContentsMargins(0, 0, 0, 0);
                box_row->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
                line->addWidget(box, 0, Qt::AlignVCenter);
                line->addWidget(desc, 1, Qt::AlignVCenter);
            } else {
                auto* stack = new QVBoxLayout(row);
                stack->setContentsMargins(0, 2, 0, 2);
                stack->setSpacing(2);
                stack->addWidget(chip, 0, Qt::AlignLeft);
                desc->setContentsMargins(6, 0, 0, 0);
                stack->addWidget(desc);
            }
            col->addWidget(row);
        }
    }

    col->addSpacing(12);
    auto* rule = new QWidget(body_);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    item_views::on_palette(rule, [rule] {
        QPalette rp = rule->palette();
        rp.setColor(QPalette::Window, item_views::qcolor(item_views::palette().separator));
        rule->setPalette(rp);
    });
    col->addWidget(rule);
    col->addSpacing(12);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* icon = new SymbolButton("tips-footer-icon", "doc.text.magnifyingglass", "", 13, body_);
    icon->set_tint(SymbolButton::Tint::Secondary);
    icon->setFixedSize(16, 16);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    footer->addWidget(icon, 0, Qt::AlignTop);
    footer->addWidget(text_label(QString::fromStdString(style::local_text(
                                     "Contents, in that bar, looks inside PDFs and documents with Spotlight instead: "
                                     "plain words there, not these.")),
                                 12, &style::Palette::text_secondary, 400, body_),
                      1);
    col->addLayout(footer);
    scroll_->setWidget(body_);
    set_max_height(600);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setOffset(0, 25);
    shadow->setBlurRadius(50);
    setGraphicsEffect(shadow);
}

void SearchTips::set_max_height(float height) {
    body_->adjustSize();
    const int content = body_->heightForWidth(kTipsWidth - 2);
    const int natural = (content > 0 ? content : body_->sizeHint().height()) + 16;
    const int h = std::max(40, std::min(natural, static_cast<int>(std::floor(height))));
    setFixedHeight(h);
}

void SearchTips::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, item_views::qcolor(pal.surface));
    p.setPen(QPen(item_views::qcolor(pal.glass_border), 1));
    p.drawPath(path);
}

void SearchTips::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace tab_view

#include "browser_window/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "item_views/look.h"
#include "tab_view/geometry.h"

namespace browser_window {

PaneWidths pane_widths(int window_width, bool sidebar) {
    const int s = sidebar ? static_cast<int>(tab_view::kSidebarWidth) : 0;
    const int w = std::max(window_width, s + 1);
    const int half = (w - s - 1) / 2;
    return PaneWidths{s + half, w - 1 - (s + half)};
}

std::vector<std::string> path_crumbs(std::string_view path) {
    std::vector<std::string> out;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return out;
    out.push_back(p);
    while (true) {
        auto slash = p.rfind('/');
        if (slash == std::string::npos || p == "/")
            break;
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        out.push_back(p);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

namespace {

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

}  // namespace

QWidget* info_row(const std::string& label, const std::string& value, const QColor& label_color, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("info-row");
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    const QFont font = item_views::text_font(11);
    auto* name = new QLabel(QString::fromStdString(label), row);
    name->setObjectName("info-label");
    name->setFont(font);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, label_color);
    name->setPalette(pal);
    auto* shown = new ElidedLabel(QString::fromStdString(value), row);
    shown->setObjectName("info-value");
    shown->setFont(font);
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(name);
    box->addWidget(shown, 1);
    return row;
}

}  // namespace browser_window

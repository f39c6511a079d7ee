#include "shots_editor/editor_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "macos/media.h"
#include "native/media/render.h"
#include "native/media/tl_media.h"
#include "native/tl_screens.h"
#include "settings/store.h"
#include "shots_editor/export.h"
#include "shots_editor/spec.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "ui/dispatch.h"
#include "ui/executor.h"

namespace shots::editor {

namespace fs = std::filesystem;

// Colours of the controls and around the picture, for light or dark.
struct Colors {
    QColor bar, text, secondary, separator, accent, hover, around;
};

namespace {

std::function<fs::path()>& save_folder_source() {
    static std::function<fs::path()> source;
    return source;
}

QColor rgb(std::uint32_t c, double alpha = 1) {
    QColor color((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    color.setAlphaF(float(alpha));
    return color;
}

QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }


// Puts `row` (fixed-size controls) on `bar` in a strip that scrolls sideways
// when the bar is narrower than they are: a small screen or a large scale.
void scroll_sideways(QWidget* bar, QHBoxLayout* into, QWidget* row, const QString& name) {
    auto* strip = new QScrollArea(bar);
    strip->setObjectName(name);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    strip->setWidget(row);
    // The bar's colour shows through.
    row->setAutoFillBackground(false);
    strip->viewport()->setAutoFillBackground(false);
    into->addWidget(strip, 1);
}

Colors colors_for(bool dark) {
    const style::Palette p = style::window_palette(dark ? style::Appearance::Dark : style::Appearance::Light);
    Colors c;
    c.bar = style::to_qcolor(p.surface);
    c.text = style::to_qcolor(p.text);
    c.secondary = style::to_qcolor(p.text_secondary);
    c.separator = style::to_qcolor(p.separator);
    c.accent = style::to_qcolor(p.accent);
    c.hover = style::to_qcolor(p.overlay);
    c.around = dark ? rgb(0x1C1C1E) : rgb(0xE8E8EA);
    return c;
}

void draw_glyph(QPainter& p, const QString& name, const QColor& ink);

// One control of the toolbar or the options row, drawn from its state.
class Control : public QAbstractButton {
public:
    enum class Look { Icon, Swatch, WidthDot, Gradient, Chip, Done };
    Control(Look look, QWidget* parent) : QAbstractButton(parent), look_(look) {
        setCursor(Qt::ArrowCursor);
        // Reached with Tab; a click leaves the focus on the picture.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }
    Look look_;
    QString symbol;
    std::uint32_t color = 0;
    float dot = 0;
    const std::uint32_t* gradient = nullptr;
    bool active = false;
    bool dimmed = false;
    const Colors* colors = nullptr;

    QSize sizeHint() const override {
        switch (look_) {
        case Look::Icon: return {30, 30};
        case Look::Swatch: return {22, 22};
        case Look::WidthDot: return {26, 26};
        case Look::Gradient: return {24, 24};
        case Look::Chip: return {fontMetrics().horizontalAdvance(text()) + 16, 22};
        case Look::Done: return {fontMetrics().horizontalAdvance(text()) + 24, 28};
        }
        return {30, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const bool hover = underMouse();
        if (dimmed)
            p.setOpacity(0.4);
        switch (look_) {
        case Look::Icon: {
            if (active || hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(active ? colors->accent : colors->hover);
                p.drawRoundedRect(r, 7, 7);
            }
            const QColor ink = active ? QColor(Qt::white) : colors->text;
            const QIcon icon = style::symbol_icon(symbol.toStdString(), ink, 14);
            if (!icon.isNull())
                icon.paint(&p, QRect(8, 8, 14, 14));
            else
                draw_glyph(p, symbol, ink);
            break;
        }
        case Look::Swatch:
            if (active) {
                p.setPen(QPen(colors->accent, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(r.adjusted(1, 1, -1, -1));
            }
            p.setPen(QPen(QColor(0, 0, 0, 51), 1));
            p.setBrush(rgb(color));
            p.drawEllipse(QRectF(3.5, 3.5, 15, 15));
            break;
        case Look::WidthDot:
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors->hover);
                p.drawRoundedRect(r, 6, 6);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(colors->text);
            p.drawEllipse(r.center(), (dot + 4) / 2, (dot + 4) / 2);
            break;
        case Look::Gradient: {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, rgb(gradient[0]));
            g.setColorAt(1, rgb(gradient[1]));
            p.setPen(active ? QPen(colors->accent, 2) : Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
            break;
        }
        case Look::Chip:
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors->hover);
                p.drawRoundedRect(r, 6, 6);
            }
            p.setPen(colors->text);
            p.drawText(r, Qt::AlignCenter, text());
            break;
        case Look::Done:
            p.setPen(Qt::NoPen);
            p.setBrush(colors->accent);
            p.drawRoundedRect(r, 7, 7);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, text());
            break;
        }
        if (hasFocus()) {
            // The keyboard focus: a square ring, white inside an accent fill.
            const bool filled = look_ == Look::Done || (look_ == Look::Icon && active);
            p.setOpacity(1);
            p.setPen(QPen(filled ? QColor(Qt::white) : colors->accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(filled ? 3 : 1, filled ? 3 : 1, filled ? -3 : -1, filled ? -3 : -1), 6, 6);
        }
    }
};

// Tool glyphs the bundled icon set lacks, drawn in the 14-point icon box.
void draw_glyph(QPainter& p, const QString& name, const QColor& ink) {
    p.save();
    p.translate(8, 8);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == "cursorarrow") {
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{3, 1}, {3, 12}, {6, 9}, {8.5, 13.5}, {10, 12.5}, {7.5, 8.5}, {11, 8.5}}));
    } else if (name == "rectangle") {
        p.drawRoundedRect(QRectF(1, 3, 12, 8), 1.5, 1.5);
    } else if (name == "circle") {
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    } else if (name == "scribble") {
        QPainterPath path({1, 10});
        path.cubicTo(3, 2, 6, 2, 6, 7);
        path.cubicTo(6, 12, 10, 12, 13, 4);
        p.drawPath(path);
    } else if (name == "highlighter") {
        p.drawPolygon(QPolygonF({{9, 1.5}, {12.5, 5}, {6, 11.5}, {2.5, 8}}));
        p.drawLine(QPointF(2, 12.5), QPointF(6, 12.5));
    } else if (name == "1.circle") {
        p.drawEllipse(QRectF(1, 1, 12, 12));
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(1, 1, 12, 12), Qt::AlignCenter, "1");
    } else if (name == "crop") {
        p.drawPolyline(QPolygonF({{3.5, 0.5}, {3.5, 10.5}, {13.5, 10.5}}));
        p.drawPolyline(QPolygonF({{0.5, 3.5}, {10.5, 3.5}, {10.5, 13.5}}));
    }
    p.restore();
}

Key key_of(const QKeyEvent* e) {
    Key k;
    const Qt::KeyboardModifiers m = e->modifiers();
    k.cmd = m & Qt::ControlModifier;
    k.shift = m & Qt::ShiftModifier;
    k.ctrl = m & Qt::MetaModifier;
    k.alt = m & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: k.name = "enter"; break;
    case Qt::Key_Escape: k.name = "escape"; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        k.name = "tab";
        break;
    case Qt::Key_Delete: k.name = "delete"; break;
    case Qt::Key_Backspace: k.name = "backspace"; break;
    default:
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            k.name = std::string(1, char('a' + (e->key() - Qt::Key_A)));
        else if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
            k.name = std::string(1, char('0' + (e->key() - Qt::Key_0)));
        else
            k.name = e->text().toLower().toStdString();
    }
    return k;
}

}  // namespace

namespace {

// Whether the application is quitting (Quit, or a signal at logout): then
// every window closes as before, without a question holding the quit up.
bool& quitting() {
    static bool flag = false;
    return flag;
}

class QuitWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            quitting() = true;
            // The windows close while the quit event is handled; a quit that
            // something else holds up leaves later closes asking again.
            QTimer::singleShot(0, qApp, [] { quitting() = false; });
        }
        return false;
    }
};

void watch_quit() {
    static QuitWatch* watch = nullptr;
    if (!watch && qApp) {
        watch = new QuitWatch;
        watch->setParent(qApp);
        qApp->installEventFilter(watch);
    }
}

}  // namespace

void set_save_folder(std::function<fs::path()> folder) { save_folder_source() = std::move(folder); }

fs::path save_folder() {
    if (save_folder_source())
        return save_folder_source()();
    return fs::path(settings::data_dir()) / "Screenshots";
}

// The picture area.
class Canvas : public QWidget {
public:
    explicit Canvas(EditorWindow* window) : QWidget(window), w_(window) {
        setObjectName("canvas");
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
    }
    const Colors* colors = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        const Fit f = w_->current_fit();
        const Point p = image_point(f, e->position());
        w_->ed_.mouse_down(p, f.z);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const Fit f = w_->current_fit();
        w_->ed_.mouse_move(image_point(f, e->position()), f.z, e->modifiers() & Qt::ShiftModifier);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            w_->ed_.mouse_up();
    }

private:
    Point image_point(const Fit& f, QPointF local) const {
        return f.to_image(float(local.x()), float(local.y() + y()), w_->ed_.image_width, w_->ed_.image_height);
    }
    EditorWindow* w_;
};

void Canvas::paintEvent(QPaintEvent*) {
    const Editor& ed = w_->ed_;
    const Fit f = w_->current_fit();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(0, -y());  // draw in window coordinates
    p.fillRect(QRectF(0, y(), width(), height()), colors->around);

    const QRectF picture(f.ix, f.iy, f.sw * f.z, f.sh * f.z);
    double R = 0;
    if (ed.background) {
        const std::uint32_t* g = gradient_of(ed.background->gradient);
        const QRectF frame(f.x0, f.y0, f.Tw * f.z, f.Th * f.z);
        QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
        gradient.setColorAt(0, rgb(g[0]));
        gradient.setColorAt(1, rgb(g[1]));
        p.fillRect(frame, gradient);
        R = ed.background->radius * ed.density * f.z;
        if (ed.background->shadow) {
            // A soft shadow 8 points down: stacked translucent rings.
            p.setPen(Qt::NoPen);
            for (int i = 12; i >= 1; --i) {
                p.setBrush(QColor(0, 0, 0, int(0.38 * 255 / 12)));
                p.drawRoundedRect(picture.translated(0, 8).adjusted(-i, -i, i, i), R + i, R + i);
            }
        }
    }
    p.save();
    QPainterPath box;
    box.addRoundedRect(picture, R, R);
    p.setClipPath(box);
    p.translate(f.ix, f.iy);
    p.scale(f.z, f.z);
    p.translate(-f.ox, -f.oy);
    p.drawImage(QPointF(0, 0), w_->shot_);
    // Marks in order with the renderer's code; strokes at least one point wide.
    const QImage* pixelated = w_->pixel_image_.isNull() ? nullptr : &w_->pixel_image_;
    auto spec = marks::spec(marks::prims(ed.shown_marks()));
    for (auto& mark : spec) {
        if (mark["kind"] == "stroke" && mark["width"].is_number())
            mark["width"] = std::max(mark["width"].get<double>(), 1.0 / f.z);
        media::draw_mark(p, nlohmann::json::parse(mark.dump()), [pixelated] { return pixelated; });
    }
    p.restore();

    // Selection outline.
    if (ed.selected && *ed.selected < ed.marks.size()) {
        const Mark& m = ed.marks[*ed.selected];
        const marks::Rect b = m.bounds();
        const float q = m.width / 2 + 4 / f.z;
        QPen pen(colors->accent, 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(f.ix + (b.x - q - f.ox) * f.z, f.iy + (b.y - q - f.oy) * f.z, (b.w + 2 * q) * f.z,
                          (b.h + 2 * q) * f.z));
    }
    // Crop shade.
    if (ed.tool == Tool::Crop && ed.crop) {
        const float L = f.ix, T = f.iy, right = L + ed.image_width * f.z, bottom = T + ed.image_height * f.z;
        const float cl = L + ed.crop->x * f.z, ct = T + ed.crop->y * f.z;
        const float cr = L + (ed.crop->x + ed.crop->w) * f.z, cb = T + (ed.crop->y + ed.crop->h) * f.z;
        const QColor shade(0, 0, 0, 128);
        p.fillRect(QRectF(L, T, right - L, ct - T), shade);
        p.fillRect(QRectF(L, cb, right - L, bottom - cb), shade);
        p.fillRect(QRectF(L, ct, cl - L, cb - ct), shade);
        p.fillRect(QRectF(cr, ct, right - cr, cb - ct), shade);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(cl, ct, cr - cl, cb - ct));
    }
    // Hint and status pills.
    auto pill = [&](const QString& text, bool top, double alpha, int weight) {
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Weight(weight));
        p.setFont(font);
        const QFontMetricsF fm(font);
        const double w = fm.horizontalAdvance(text) + 2 * 0.75 * 13, h = fm.height() + 2 * 0.25 * 13;
        const double top_y = top ? y() + 12 : y() + height() - 10 - h;
        const QRectF r((width() - w) / 2, top_y, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(alpha * 255)));
        p.drawRoundedRect(r, h / 2, h / 2);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    };
    const char* hint = nullptr;
    if (ed.tool == Tool::Select && ed.marks.empty())
        hint = "Pick a tool above: arrows, shapes, text, steps, blur…";
    else if (ed.tool == Tool::Text && !ed.text_entry)
        hint = "Click where the text goes.";
    else if (ed.tool == Tool::Crop && !ed.crop)
        hint = "Drag out the part to keep.";
    if (hint)
        pill(QString::fromUtf8(hint), false, 0.6, 400);
    if (ed.status)
        pill(qstr(*ed.status), true, 0.75, 500);
}

EditorWindow::EditorWindow(float image_width, float image_height, float scale, fs::path image, QWidget* parent)
    : QWidget(parent), ed_(image_width, image_height, scale, std::move(image)),
      colors_(std::make_unique<Colors>(colors_for(style::system_dark()))) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qstr(window_title(ed_.image)));
    ui::set_key_context(this, "Utility");
    shot_ = QImage(QString::fromStdString(ed_.image.string()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_toolbar();
    build_options();
    canvas_ = new Canvas(this);
    canvas_->colors = colors_.get();
    column->addWidget(toolbar_);
    column->addWidget(options_);
    column->addWidget(canvas_, 1);

    text_field_ = new QLineEdit(canvas_);
    text_field_->setPlaceholderText("Type here");
    text_field_->setFrame(false);
    text_field_->hide();
    connect(text_field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!ed_.text_entry)
            return;
        ed_.text_entry->value = text.toStdString();
        place_text_field();
    });

    ed_.notify = [this] { refresh(); };
    ed_.focus = [this](bool editor) {
        QPointer<QWidget> target = editor ? static_cast<QWidget*>(canvas_) : text_field_;
        // After the event that asked for it has been handled.
        QTimer::singleShot(0, this, [target] {
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        });
    };
    // At least 640 × 400, and never narrower than what ends the edit (the
    // tools scroll), so Done stays reachable on a small screen too.
    setMinimumSize(std::max(640, column->minimumSize().width()), 400);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    installEventFilter(this);
    watch_quit();
    canvas_->setFocus();
    dark_ = style::system_dark();

    // The pixelated copy for blur marks, made once in the background.
    QPointer<EditorWindow> self(this);
    const fs::path path = ed_.image;
    const float density = ed_.density;
    ui::background([self, path, density] {
        auto copy = make_pixel_copy(path, density);
        ui::on_main([self, copy] {
            if (!copy)
                return;
            if (!self) {  // the editor closed meanwhile
                remove_pixel_copy(*copy);
                return;
            }
            self->ed_.pixel_copy = copy;
            self->pixel_image_ = QImage(QString::fromStdString(copy->string()));
            self->refresh();
        });
    });
    refresh();
}

EditorWindow::~EditorWindow() {
    if (ed_.pixel_copy)
        remove_pixel_copy(*ed_.pixel_copy);
}

void EditorWindow::build_toolbar() {
    Colors& shared = *colors_;
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName("toolbar");
    toolbar_->setFixedHeight(48);
    toolbar_->setAutoFillBackground(true);
    QPalette pal = toolbar_->palette();
    pal.setColor(QPalette::Window, shared.bar);
    toolbar_->setPalette(pal);
    auto* bar_row = new QHBoxLayout(toolbar_);
    bar_row->setContentsMargins(10, 0, 10, 0);
    bar_row->setSpacing(2);
    // Tools, colours and widths scroll; what ends the edit stays in view.
    auto* tools = new QWidget;
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto add = [&](Control* c, const QString& id, const QString& tip) {
        c->setObjectName(id);
        c->setToolTip(tip);
        c->colors = &shared;
        c->setFixedSize(c->sizeHint());
        row->addWidget(c);
        return c;
    };
    auto separator = [&] {
        auto* s = new QWidget(toolbar_);
        s->setFixedSize(1, 20);
        s->setAutoFillBackground(true);
        QPalette sp = s->palette();
        sp.setColor(QPalette::Window, shared.separator);
        s->setPalette(sp);
        row->addSpacing(2);
        row->addWidget(s);
        row->addSpacing(2);
    };
    for (int i = 0; i < kToolCount; ++i) {
        auto* c = new Control(Control::Look::Icon, toolbar_);
        c->symbol = kTools[i].symbol;
        add(c, QString("tool-%1").arg(i),
            QString("%1 (%2)").arg(QString::fromUtf8(kTools[i].name)).arg(QChar::fromLatin1(kTools[i].key).toUpper()));
        const Tool tool = kTools[i].tool;
        connect(c, &QAbstractButton::clicked, this, [this, tool] { ed_.set_tool(tool); });
    }
    separator();
    for (int i = 0; i < 8; ++i) {
        auto* c = new Control(Control::Look::Swatch, toolbar_);
        c->color = kColors[i];
        add(c, QString("color-%1").arg(i), QString());
        connect(c, &QAbstractButton::clicked, this, [this, i] { ed_.set_color(kColors[i]); });
    }
    separator();
    for (int i = 0; i < 3; ++i) {
        auto* c = new Control(Control::Look::WidthDot, toolbar_);
        c->dot = kWidths[i];
        add(c, QString("width-%1").arg(i), kWidthNames[i]);
        connect(c, &QAbstractButton::clicked, this, [this, i] { ed_.set_width(kWidths[i]); });
    }
    separator();
    struct IconButton {
        const char* id;
        const char* symbol;
        const char* tip;
    };
    const IconButton left[] = {{"undo", "arrow.uturn.backward", "Undo (Ctrl+Z)"}, {"redo", "arrow.uturn.forward", "Redo (Ctrl+Shift+Z)"}};
    const IconButton right[] = {{"background", "photo.on.rectangle.angled", "Background"},
                                {"copy", "doc.on.doc", "Copy (Ctrl+C)"},
                                {"save", "square.and.arrow.down", "Save (Ctrl+S)"}};
    auto icon = [&](const IconButton& b) {
        auto* c = new Control(Control::Look::Icon, toolbar_);
        c->symbol = b.symbol;
        return add(c, b.id, QString::fromUtf8(b.tip));
    };
    connect(icon(left[0]), &QAbstractButton::clicked, this, [this] { ed_.undo(); });
    connect(icon(left[1]), &QAbstractButton::clicked, this, [this] { ed_.redo(); });
    row->addStretch(1);
    scroll_sideways(toolbar_, bar_row, tools, "tool-strip");
    row = bar_row;
    connect(icon(right[0]), &QAbstractButton::clicked, this, [this] { ed_.toggle_background(); });
    connect(icon(right[1]), &QAbstractButton::clicked, this, [this] { run_export(ExportMode::Copy); });
    connect(icon(right[2]), &QAbstractButton::clicked, this, [this] { run_export(ExportMode::Save); });
    auto* done = new Control(Control::Look::Done, toolbar_);
    done->setText("Done");
    row->addSpacing(4);
    add(done, "done", QString::fromUtf8("Copy and close (Ctrl+Return)"));
    connect(done, &QAbstractButton::clicked, this, [this] { run_export(ExportMode::Done); });
}

void EditorWindow::build_options() {
    Colors& shared = *colors_;
    options_ = new QWidget(this);
    options_->setObjectName("options");
    options_->setFixedHeight(44);
    options_->setAutoFillBackground(true);
    QPalette pal = options_->palette();
    pal.setColor(QPalette::Window, shared.bar);
    options_->setPalette(pal);
    auto* options = new QWidget;
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto current = [this] { return ed_.background.value_or(ed_.last_background); };
    for (int i = 0; i < 10; ++i) {
        auto* c = new Control(Control::Look::Gradient, options_);
        c->gradient = kGradients[i];
        c->colors = &shared;
        c->setObjectName(QString("gradient-%1").arg(i));
        c->setFixedSize(24, 24);
        row->addWidget(c);
        connect(c, &QAbstractButton::clicked, this, [this, i, current] {
            Backdrop b = current();
            b.gradient = std::uint64_t(i);
            ed_.set_background(b);
        });
    }
    auto label = [&](const char* text) {
        auto* l = new QLabel(text, options_);
        QFont font = l->font();
        font.setPixelSize(12);
        l->setFont(font);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, shared.secondary);
        l->setPalette(lp);
        l->setFixedWidth(l->sizeHint().width());
        row->addSpacing(6);
        row->addWidget(l);
    };
    auto chip = [&](const QString& id, const QString& text) {
        auto* c = new Control(Control::Look::Chip, options_);
        QFont font = c->font();
        font.setPixelSize(12);
        c->setFont(font);
        c->setText(text);
        c->colors = &shared;
        c->setObjectName(id);
        c->setFixedSize(c->sizeHint());
        row->addWidget(c);
        return c;
    };
    label("Padding");
    for (int i = 0; i < 3; ++i)
        connect(chip(QString("padding-%1").arg(i), kPaddingNames[i]), &QAbstractButton::clicked, this,
                [this, i, current] {
                    Backdrop b = current();
                    b.padding = kPaddings[i];
                    ed_.set_background(b);
                });
    label("Corners");
    for (int i = 0; i < 3; ++i)
        connect(chip(QString("radius-%1").arg(i), kRadiusNames[i]), &QAbstractButton::clicked, this,
                [this, i, current] {
                    Backdrop b = current();
                    b.radius = kRadii[i];
                    ed_.set_background(b);
                });
    label("Shadow");
    connect(chip("shadow-0", "On"), &QAbstractButton::clicked, this, [this, current] {
        Backdrop b = current();
        b.shadow = !b.shadow;
        ed_.set_background(b);
    });
    row->addStretch(1);
    auto* bar_row = new QHBoxLayout(options_);
    bar_row->setContentsMargins(10, 0, 10, 0);
    scroll_sideways(options_, bar_row, options, "option-strip");
}

QWidget* EditorWindow::canvas() const { return canvas_; }

QAbstractButton* EditorWindow::control(const QString& id) const { return findChild<QAbstractButton*>(id); }

Fit EditorWindow::current_fit() const { return fit(ed_, float(width()), float(height())); }

void EditorWindow::refresh() {
    for (int i = 0; i < kToolCount; ++i)
        static_cast<Control*>(control(QString("tool-%1").arg(i)))->active = ed_.tool == kTools[i].tool;
    for (int i = 0; i < 8; ++i)
        static_cast<Control*>(control(QString("color-%1").arg(i)))->active = ed_.color == kColors[i];
    for (int i = 0; i < 3; ++i)
        static_cast<Control*>(control(QString("width-%1").arg(i)))->active = std::fabs(ed_.width - kWidths[i]) < 0.1f;
    static_cast<Control*>(control("undo"))->dimmed = ed_.undo_list.empty();
    static_cast<Control*>(control("redo"))->dimmed = ed_.redo_list.empty();
    static_cast<Control*>(control("background"))->active = bool(ed_.background);
    options_->setVisible(bool(ed_.background));
    if (ed_.background) {
        const Backdrop& b = *ed_.background;
        for (int i = 0; i < 10; ++i)
            static_cast<Control*>(control(QString("gradient-%1").arg(i)))->active = b.gradient == std::uint64_t(i);
        for (int i = 0; i < 3; ++i) {
            static_cast<Control*>(control(QString("padding-%1").arg(i)))->active = std::fabs(b.padding - kPaddings[i]) < 0.5f;
            static_cast<Control*>(control(QString("radius-%1").arg(i)))->active = std::fabs(b.radius - kRadii[i]) < 0.5f;
        }
        auto* shadow = static_cast<Control*>(control("shadow-0"));
        shadow->setText(b.shadow ? "On" : "Off");
        shadow->active = b.shadow;
    }
    canvas_->setCursor(ed_.tool == Tool::Select ? Qt::ArrowCursor
                       : ed_.tool == Tool::Text ? Qt::IBeamCursor
                                                : Qt::CrossCursor);
    place_text_field();
    if (layout())
        layout()->activate();  // the options row changes the canvas's place now
    toolbar_->update();
    options_->update();
    canvas_->update();
}

void EditorWindow::place_text_field() {
    if (!ed_.text_entry) {
        if (text_field_->isVisible()) {
            text_field_->hide();
            text_field_->clear();
        }
        return;
    }
    const Fit f = current_fit();
    const float fs = (ed_.width * ed_.density * 3.2f + 10) * f.z;
    QFont font = text_field_->font();
    font.setPixelSize(std::max(1, int(std::lround(fs))));
    font.setWeight(QFont::DemiBold);
    text_field_->setFont(font);
    QPalette pal = text_field_->palette();
    pal.setColor(QPalette::Text, rgb(ed_.color));
    pal.setColor(QPalette::Base, Qt::transparent);
    text_field_->setPalette(pal);
    const QString value = qstr(ed_.text_entry->value);
    if (text_field_->text() != value)
        text_field_->setText(value);
    const int h = int(std::lround(1.2 * fs)) + 4;
    const int x = int(f.ix + (ed_.text_entry->at.x - f.ox) * f.z - 2);
    const int y = int(f.iy + (ed_.text_entry->at.y - f.oy) * f.z - f.C);
    // As wide as what has been typed, so none of it scrolls out of view.
    const QFontMetrics metrics(font);
    const int typed = metrics.horizontalAdvance(value) + metrics.averageCharWidth() + 8;
    text_field_->setGeometry(x, y, std::max({160, text_field_->sizeHint().width(), typed}), h);
    text_field_->show();
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's own keys win over the text field's and the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const Key k = key_of(key);
        if (k.cmd && (k.name == "c" || k.name == "s" || k.name == "z" || k.name == "enter") && !ed_.text_entry) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Filtered once, on the widget that receives it first.
    QWidget* focus = QApplication::focusWidget();
    if (watched != focus && !(watched == canvas_ && (!focus || focus->window() != this)))
        return false;
    // A control reached with Tab: Space or Return presses it, Escape goes
    // back to the picture.
    if (auto* control = qobject_cast<QAbstractButton*>(focus);
        control && focus->window() == this && !ed_.text_entry && key->modifiers() == Qt::NoModifier) {
        switch (key->key()) {
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                control->click();
                return true;
            case Qt::Key_Escape:
                canvas_->setFocus(Qt::OtherFocusReason);
                return true;
            default:
                break;
        }
    }
    const KeyResult r = ed_.key_down(key_of(key));
    if (r.export_mode)
        run_export(*r.export_mode);
    if (r.close)
        close();
    return r.stop;
}

bool EditorWindow::unsaved() const {
    if (ed_.text_entry && QString::fromStdString(ed_.text_entry->value).trimmed().size() > 0)
        return true;
    // A picture without marks, crop or backdrop holds nothing to lose.
    if (!ed_.changed())
        return false;
    return ed_.snapshot() != kept_;
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (discard_ || quitting() || !unsaved()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    ask_to_discard();
}

void EditorWindow::ask_to_discard() {
    if (auto* open = findChild<QMessageBox*>("discard-question")) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard Marks"),
                                QStringLiteral("Discard your marks?"), QMessageBox::NoButton, this);
    box->setObjectName("discard-question");
    box->setInformativeText(QStringLiteral("They haven't been copied or saved, and closing the editor loses them."));
    // Wide enough for the title and the sentence on few lines.
    box->setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 300px; }"));
    QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName("discard");
    QPushButton* keep = box->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    keep->setObjectName("keep-editing");
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditorWindow> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, discard](QAbstractButton* chosen) {
        if (!self || chosen != discard)
            return;
        self->discard_ = true;
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->close();
        });
    });
    box->open();
}

void EditorWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors_->around);
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture is fitted anew: an open text field follows its anchor.
    if (canvas_ && text_field_)
        place_text_field();
}

void EditorWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !colors_ || !toolbar_)
        return;
    // The application palette follows the system appearance: light or dark.
    const bool dark = style::system_dark();
    if (dark == dark_)
        return;
    dark_ = dark;
    *colors_ = colors_for(dark);
    for (QWidget* bar : {toolbar_, options_}) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, colors_->bar);
        bar->setPalette(pal);
    }
    refresh();
    update();
}

void EditorWindow::run_export(ExportMode mode) {
    ExportJob job = prepare_export(ed_, mode, save_folder());
    const Snapshot exported = ed_.snapshot();
    QPointer<EditorWindow> self(this);
    ui::background([self, job = std::move(job), exported] {
        const std::optional<std::string> error = produce(job);
        ui::on_main([self, job, error, exported] {
            bool copied = false;
            if (!error && job.mode != ExportMode::Save)
                copied = tl_copy_image(job.destination.c_str());
            const std::optional<std::string> message = export_message(job, error, copied);
            if (!self)
                return;
            // What was written out is no longer lost by closing.
            if (!error)
                self->kept_ = exported;
            if (!message) {  // Done, copied
                Q_EMIT self->export_finished(QString());
                self->close();
                return;
            }
            self->ed_.show_status(*message);
            const std::uint64_t serial = self->ed_.status_serial;
            QTimer::singleShot(2000, self, [self, serial] {
                if (self)
                    self->ed_.clear_status(serial);
            });
            Q_EMIT self->export_finished(qstr(*message));
        });
    });
}

int EditorWindow::full_toolbar_width() const {
    int width = toolbar_->layout()->sizeHint().width();
    if (auto* strip = toolbar_->findChild<QScrollArea*>("tool-strip"); strip && strip->widget())
        width += strip->widget()->sizeHint().width() + 2 * strip->frameWidth() - strip->sizeHint().width();
    return width;
}

EditorWindow* open(const fs::path& image) {
    const auto info = macos::image_info(image.string());
    if (!info) {
        std::fprintf(stderr, "couldn't open %s to edit\n", image.string().c_str());
        return nullptr;
    }
    // The display under the pointer, else the primary one.
    Bounds display{0, 0, 1440, 900};
    double x = 0, y = 0, w = 0, h = 0;
    if (const std::uint32_t id = tl_screen_with_pointer())
        tl_display_frame(id, &x, &y, &w, &h);
    if (w > 0 && h > 0) {
        display = {float(x), float(y), float(w), float(h)};
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        display = {float(g.x()), float(g.y()), float(g.width()), float(g.height())};
    }
    Bounds b = window_bounds(float(info->width), float(info->height), info->scale, display);
    auto* window = new EditorWindow(float(info->width), float(info->height), info->scale, image);
    // Wide enough for every toolbar button where the display has room, so
    // no tool, colour or Undo starts scrolled out of view.
    const float needed =
        std::max(float(window->minimumSizeHint().width()), std::min(float(window->full_toolbar_width()), display.w));
    if (b.w < needed) {
        b.x -= (needed - b.w) / 2;
        b.w = needed;
    }
    window->setGeometry(int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.w)), int(std::lround(b.h)));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace shots::editor

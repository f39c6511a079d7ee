#include "settings_window/window_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "hotkeys/hotkeys.h"
#include "main/takeover.h"
#include "settings/store.h"
#include "settings_window/box_ui.h"
#include "style/appearance_ui.h"
#include "style/glass.h"
#include "style/symbol.h"
#include "ui/dispatch.h"
#include "ui/executor.h"
#include "ui/focus.h"
#include "ui/screen_fit.h"

namespace settings_window {

namespace {

QPointer<SettingsWindow>& the_window() {
    static QPointer<SettingsWindow> w;
    return w;
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The sidebar of page rows, one Tab stop: Up and Down (Home and End) show
// the page before or after (the first or the last) as the keys reach it, and
// the shown page's row carries the focus ring while the sidebar has the keys.
// The rows themselves take clicks, not the focus.
class PageList : public QWidget {
public:
    PageList(QColor fill, std::function<std::uint8_t()> shown, std::function<void(std::uint8_t)> show)
        : fill_(fill), shown_(std::move(shown)), show_(std::move(show)) {
        setObjectName("sidebar");
        setFocusPolicy(Qt::StrongFocus);
    }
    // Rings the shown page's row while the sidebar shows its focus.
    void mark() {
        const bool ring = ui::shows_focus_ring(this);
        for (std::uint8_t p = 0; p < kPageCount; ++p)
            if (auto* row = findChild<Box*>(QString("section%1").arg(p)))
                row->set_ring(ring && p == shown_());
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int last = kPageCount - 1;
        const int shown = shown_();
        int to = -1;
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (event->key()) {
                case Qt::Key_Up:
                    to = std::max(shown - 1, 0);
                    break;
                case Qt::Key_Down:
                    to = std::min(shown + 1, last);
                    break;
                case Qt::Key_Home:
                    to = 0;
                    break;
                case Qt::Key_End:
                    to = last;
                    break;
                default:
                    break;
            }
        }
        if (to < 0) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        // Keys that move along the rows show where the focus is, as Tab does.
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        if (to != shown)
            show_(static_cast<std::uint8_t>(to));
        mark();
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        mark();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        mark();
    }
    // Its fill only: the focus shows on the row.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
    std::function<std::uint8_t()> shown_;
    std::function<void(std::uint8_t)> show_;
};

// Where the desktop's previous folder viewer is remembered while this
// application stands in for it.
std::string viewer_memory() {
    return settings::data_dir() + "/previous-folder-viewer";
}

}  // namespace

SettingsWindow* open_on(std::uint8_t page) {
    auto& w = the_window();
    if (w) {
        if (page != kKeepPage)
            w->set_page(page);
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    w = new SettingsWindow(page == kKeepPage ? 0 : page);
    w->resize(kDefaultSize);
    ui::center_frame(w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

SettingsWindow* open_at(std::string_view name) {
    return open_on(page_for_name(name));
}

SettingsWindow* window() {
    return the_window();
}

void choose_new_window_folder() {
    auto* dialog =
        new QFileDialog(nullptr, QObject::tr("Open New Windows Here"), QString::fromStdString(home_folder()));
    dialog->setObjectName("new-window-folder-dialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Open New Windows Here"));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [](const QStringList& chosen) {
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return;
        const std::string folder = QFile::encodeName(chosen.first()).toStdString();
        settings::update([folder](settings::Settings& s) { s.new_window_folder = folder; });
    });
    dialog->open();
}

SettingsWindow::SettingsWindow(std::uint8_t page, QWidget* parent)
    : QWidget(parent),
      palette_(style::window_palette(style::system_appearance())),
      page_(page < kPageCount ? page : 0) {
    setObjectName("settings-window");
    setWindowTitle(tr("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The narrowest and lowest that every page still fits, wrapping its rows.
    setMinimumSize(kMinimumSize);
    // Never a Tab stop of its own; it takes the focus while a recorder listens.
    setFocusPolicy(Qt::NoFocus);
    // The application's Close Window key closes it.
    ui::set_key_context(this, "Utility");
    // Asking the desktop runs a child process: off the main thread.
    ui::spawn(
        this, [](const ui::StopFlag&) { return takeover::is_default(); },
        [this](bool is_default) {
            // A switch started meanwhile brings a newer answer.
            if (switching_)
                return;
            default_viewer_ = is_default;
            request_render();
        })
        .detach();
    keep_ = new QWidget(this);
    keep_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    build_sidebar();
    row->addWidget(sidebar_);
    hairline_ = new Box;
    hairline_->setObjectName("sidebar-rule");
    hairline_->setFixedWidth(1);
    row->addWidget(hairline_);
    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = label({}, 20, {}, 600);
    title_->setObjectName("page-title");
    title_->setContentsMargins(24, 16, 24, 4);
    column->addWidget(title_);
    body_ = new QScrollArea;
    body_->setObjectName("body");
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; it scrolls them into view
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(body_, 1);
    row->addWidget(right, 1);

    apply_palette();
    setAutoFillBackground(true);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);

    // Every change of the settings, from here or elsewhere, shows at once.
    observer_ = settings::observe([this] { request_render(); });
    qApp->installEventFilter(this);
    render();
}

SettingsWindow::~SettingsWindow() {
    qApp->removeEventFilter(this);
    settings::unobserve(observer_);
    // Hot keys never stay suspended after the window is gone.
    stop_recording();
}

void SettingsWindow::follow_appearance() {
    const style::Palette now = style::window_palette(style::system_appearance());
    if (now == palette_)
        return;
    palette_ = now;
    // The sidebar's rows are made with their colours: made again.
    QWidget* old = sidebar_;
    const bool focused = old->hasFocus();
    build_sidebar();
    delete layout()->replaceWidget(old, sidebar_);
    delete old;
    if (focused)
        sidebar_->setFocus(Qt::OtherFocusReason);
    apply_palette();
    request_render();
}

void SettingsWindow::apply_palette() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::to_qcolor(palette_.background));
    pal.setColor(QPalette::WindowText, style::to_qcolor(palette_.text));
    pal.setColor(QPalette::Text, style::to_qcolor(palette_.text));
    setPalette(pal);
    static_cast<Box*>(hairline_)->set_fill(style::to_qcolor(palette_.overlay));
    QPalette title = title_->palette();
    title.setColor(QPalette::WindowText, style::to_qcolor(palette_.text));
    title_->setPalette(title);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    stop_recording();
    editing_.reset();
    QWidget::closeEvent(event);
}

void SettingsWindow::set_page(std::uint8_t page) {
    page_ = page >= kPageCount ? 0 : page;
    request_render();
}

void SettingsWindow::request_render() {
    if (render_asked_)
        return;
    render_asked_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (render_asked_)
                render();
        },
        Qt::QueuedConnection);
}

void SettingsWindow::build_sidebar() {
    sidebar_ = new PageList(
        style::to_qcolor(palette_.surface), [this] { return page_; }, [this](std::uint8_t p) { choose_page(p); });
    sidebar_->setFixedWidth(200);
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(8, 12, 8, 0);
    column->setSpacing(2);
    for (std::uint8_t p = 0; p < kPageCount; ++p) {
        auto* row = new Box;
        row->setObjectName(QString("section%1").arg(p));
        row->setFixedHeight(30);
        row->set_radius(6);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(8);
        layout->addWidget(tile(pages()[p].symbol, pages()[p].color));
        layout->addWidget(label(qs(pages()[p].title), 13, style::to_qcolor(palette_.text)), 1);
        row->on_click([this, p] { choose_page(p); }, false);
        column->addWidget(row);
    }
    column->addStretch(1);
}

void SettingsWindow::choose_page(std::uint8_t page) {
    page_ = page;
    editing_.reset();
    request_render();
}

void SettingsWindow::render() {
    // The control that has the keyboard gets it back once drawn again.
    const ui::FocusByName focused(body_);
    render_asked_ = false;
    ++renders_;
    const settings::Settings s = settings::current();
    for (std::uint8_t p = 0; p < kPageCount; ++p)
        if (auto* row = sidebar_->findChild<Box*>(QString("section%1").arg(p)))
            row->set_fill(p == page_ ? std::optional(style::to_qcolor(palette_.overlay_strong)) : std::nullopt);
    static_cast<PageList*>(sidebar_)->mark();
    title_->setText(qs(pages()[page_].title));

    // The form's fields live across renders: take them out of the old page
    // (the one being typed in keeps the keyboard).
    QWidget* typing = nullptr;
    if (editing_)
        for (QWidget* field : {static_cast<QWidget*>(editing_->name), static_cast<QWidget*>(editing_->keyword),
                               static_cast<QWidget*>(editing_->link), static_cast<QWidget*>(editing_->text)})
            if (field->hasFocus())
                typing = field;
    if (editing_)
        for (QWidget* field :
             std::initializer_list<QWidget*>{editing_->name, editing_->keyword, editing_->link, editing_->text})
            field->setParent(keep_);
    QWidget* page = nullptr;
    switch (page_) {
        case 1:
            page = render_quick_open(s);
            break;
        case 2:
            page = render_list(s, false);
            break;
        case 3:
            page = render_list(s, true);
            break;
        case 4:
            page = render_clipboard(s);
            break;
        case 5:
            page = render_windows(s);
            break;
        case 6:
            page = render_screenshots(s);
            break;
        case 7:
            page = render_sidebar(s);
            break;
        case 8:
            page = render_advanced(s);
            break;
        case 9:
            page = render_permissions();
            break;
        default:
            page = render_general(s);
            break;
    }
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(24, 0, 24, 16);
    layout->addWidget(page);
    layout->addStretch(1);
    const int scrolled = body_->verticalScrollBar()->value();
    const QString shown = body_->widget() ? body_->widget()->property("page").toString() : QString();
    holder->setProperty("page", static_cast<int>(page_));
    if (QWidget* old = body_->takeWidget()) {
        // Out of the tree now (findChild sees only the page shown), deleted
        // after the event that may be running in one of its controls.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    body_->setWidget(holder);
    // A page rendered anew keeps its scroll position.
    if (shown == QString::number(page_)) {
        holder->adjustSize();
        body_->verticalScrollBar()->setMaximum(std::max(0, holder->height() - body_->viewport()->height()));
        body_->verticalScrollBar()->setValue(scrolled);
    }
    if (typing && typing->isVisible())
        typing->setFocus(Qt::OtherFocusReason);
    else if (recorder_.active())
        setFocus(Qt::OtherFocusReason);
    else
        focused.restore(holder);
}

// A new application palette: the window follows the appearance. Recording:
// every key press in this window goes to the recorder.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        follow_appearance();
    if (event->type() != QEvent::KeyPress || !recorder_.active())
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    hotkeys::KeyPress press;
    press.key = hotkeys::key_name(key->key());
    const auto mods = key->modifiers();
    // Global shortcuts: Super is "cmd", Control is "ctrl".
    press.cmd = mods & Qt::MetaModifier;
    press.ctrl = mods & Qt::ControlModifier;
    press.alt = mods & Qt::AltModifier;
    press.shift = mods & Qt::ShiftModifier;
    if (!press.key.empty() && recorder_.key_down(press) != hotkeys::Recorder::Outcome::Ignored)
        request_render();
    return true;
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, but never a form with what was typed in it (a
    // listening recorder takes every key before it comes here).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !editing_ &&
        !recorder_.active()) {
        event->accept();
        close();
        return;
    }
    const bool ctrl = (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    const int step = !ctrl ? 0 : event->key() == Qt::Key_PageDown ? 1 : event->key() == Qt::Key_PageUp ? -1 : 0;
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    set_page(static_cast<std::uint8_t>((page_ + kPageCount + step) % kPageCount));
    event->accept();
}

void SettingsWindow::click_record(Recording slot) {
    if (recorder_.click(slot.target, slot.index))
        setFocus(Qt::OtherFocusReason);
    request_render();
}

void SettingsWindow::stop_recording() {
    if (recorder_.active())
        recorder_.click(recorder_.recording().target, recorder_.recording().index);
}

void SettingsWindow::start_edit(bool snippet, std::optional<std::size_t> index) {
    const settings::Settings& s = settings::current();
    Draft values;
    if (index && snippet && *index < s.snippets.size())
        values = {s.snippets[*index].name, s.snippets[*index].keyword, s.snippets[*index].text};
    else if (index && !snippet && *index < s.quicklinks.size())
        values = {s.quicklinks[*index].name, s.quicklinks[*index].keyword, s.quicklinks[*index].link};
    if (editing_)
        for (QWidget* field :
             std::initializer_list<QWidget*>{editing_->name, editing_->keyword, editing_->link, editing_->text})
            field->deleteLater();
    Editing form;
    form.index = index;
    form.snippet = snippet;
    form.name = new QLineEdit(QString::fromStdString(values.name), keep_);
    form.name->setObjectName("form-name");
    form.name->setPlaceholderText(snippet ? "Email Signature" : "GitHub Search");
    form.keyword = new QLineEdit(QString::fromStdString(values.keyword), keep_);
    form.keyword->setObjectName("form-keyword");
    form.keyword->setPlaceholderText(snippet ? ";sig" : "gh");
    form.link = new QLineEdit(snippet ? QString() : QString::fromStdString(values.body), keep_);
    form.link->setObjectName("form-link");
    form.link->setPlaceholderText("https://github.com/search?q={query}");
    form.text = new QPlainTextEdit(snippet ? QString::fromStdString(values.body) : QString(), keep_);
    form.text->setObjectName("form-text");
    form.text->setPlaceholderText("Best,\n{cursor}");
    form.text->setTabChangesFocus(true);
    editing_ = std::move(form);
    render();
    editing_->name->setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::save_edit() {
    if (!editing_)
        return;
    const Draft draft{
        editing_->name->text().toStdString(), editing_->keyword->text().toStdString(),
        editing_->snippet ? editing_->text->toPlainText().toStdString() : editing_->link->text().toStdString()};
    if (auto why = refusal(editing_->snippet, draft)) {
        editing_->error = std::string(*why);
        request_render();
        return;
    }
    const bool snippet = editing_->snippet;
    const auto index = editing_->index;
    settings::update([&](settings::Settings& s) { store_item(s, snippet, index, draft); });
    cancel_edit();
}

void SettingsWindow::cancel_edit() {
    if (!editing_)
        return;
    for (QWidget* field :
         std::initializer_list<QWidget*>{editing_->name, editing_->keyword, editing_->link, editing_->text}) {
        field->hide();
        field->setParent(keep_);
        field->deleteLater();
    }
    editing_.reset();
    request_render();
}

void SettingsWindow::delete_item(bool snippet, std::size_t index) {
    cancel_edit();
    settings::update([&](settings::Settings& s) { settings_window::delete_item(s, snippet, index); });
}

void SettingsWindow::use_as_default_viewer(bool use) {
    const std::string memory = viewer_memory();
    switching_ = true;
    // The outcome lands only while the window exists; the choice itself stays made.
    ui::spawn(
        this,
        [use, memory](const ui::StopFlag&) {
            // The data folder may not exist before the first save of the settings.
            std::error_code ignored;
            if (use && std::filesystem::create_directories(std::filesystem::path(memory).parent_path(), ignored))
                std::filesystem::permissions(std::filesystem::path(memory).parent_path(),
                                             std::filesystem::perms::owner_all, ignored);
            auto error = use ? takeover::make_default(memory) : takeover::restore_default(memory);
            return std::pair(error, takeover::is_default());
        },
        [this](std::pair<std::optional<std::string>, bool> outcome) {
            viewer_error_ = outcome.first;
            default_viewer_ = outcome.second;
            request_render();
        })
        .detach();
}

// The shared controls.

QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

QLabel* SettingsWindow::taken_note(int recorder_id) {
    auto* note = label("Another app uses this shortcut.", 11, QColor(0xFF453A));
    note->setObjectName(QString("taken%1").arg(recorder_id));
    return note;
}

QLabel* SettingsWindow::label(const QString& text, int size, const QColor& color, int weight) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(size);
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QWidget* SettingsWindow::heading(const QString& text) {
    auto* l = label(text, 12, style::to_qcolor(palette_.text_secondary), 600);
    l->setContentsMargins(0, 12, 0, 4);
    return l;
}

QWidget* SettingsWindow::tile(std::string_view symbol, std::uint32_t color) {
    auto* box = new Box;
    box->setFixedSize(22, 22);
    box->set_radius(6);
    box->set_fill(QColor::fromRgb(color));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(style::symbol_icon(symbol, Qt::white, 12).pixmap(12, 12));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    return box;
}

QWidget* SettingsWindow::check_row(const QString& id, const QString& text, bool on,
                                   std::function<void(settings::Settings&)> setter) {
    auto* row = new Box;
    row->setObjectName(id);
    row->setProperty("on", on);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    auto* box = new Box;
    box->setFixedSize(14, 14);
    box->set_radius(4);
    box->set_border(style::to_qcolor(palette_.glass_border));
    auto* tick = new QHBoxLayout(box);
    tick->setContentsMargins(0, 0, 0, 0);
    if (on) {
        box->set_fill(style::to_qcolor(palette_.accent));
        auto* mark = new QLabel;
        mark->setPixmap(style::symbol_icon("checkmark", style::to_qcolor(palette_.white), 8).pixmap(8, 8));
        mark->setAlignment(Qt::AlignCenter);
        tick->addWidget(mark);
    }
    layout->addWidget(box);
    auto* l = label(text, 13, style::to_qcolor(palette_.text));
    l->setWordWrap(true);
    layout->addWidget(l, 1);
    row->on_click([setter = std::move(setter)] { settings::update(setter); });
    return row;
}

QWidget* SettingsWindow::chip(const QString& id, const QString& text, bool selected,
                              std::function<void(settings::Settings&)> setter, int vertical_padding, int text_size,
                              int horizontal_padding) {
    auto* box = new Box;
    box->setObjectName(id);
    box->setProperty("selected", selected);
    box->set_radius(6);
    if (selected)
        box->set_fill(style::to_qcolor(palette_.overlay_strong));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(horizontal_padding, vertical_padding, horizontal_padding, vertical_padding);
    layout->addWidget(label(text, text_size, style::to_qcolor(palette_.text)));
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (setter)
        box->on_click([setter = std::move(setter)] { settings::update(setter); });
    return box;
}

QWidget* SettingsWindow::pill(const QString& id, const QString& text, int height, int text_size,
                              std::function<void()> click) {
    auto* button = new Box;
    button->setObjectName(id);
    auto* outer = new QHBoxLayout(button);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = style::glass(palette_, height);
    glass->row()->setContentsMargins(12, 0, 12, 0);
    auto* l = label(text, text_size, style::to_qcolor(palette_.text));
    l->setObjectName(id + "-text");
    glass->row()->addWidget(l);
    outer->addWidget(glass);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->on_click(std::move(click));
    return button;
}

QWidget* SettingsWindow::warning(const QString& text, QWidget* button) {
    auto* box = new Box;
    box->set_radius(6);
    box->set_fill(QColor(0xFF, 0x9F, 0x0A, static_cast<int>(0.12 * 255)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto* l = label(text, 11, style::to_qcolor(palette_.text));
    l->setWordWrap(true);
    l->setMinimumWidth(0);
    layout->addWidget(l, 1);
    if (button)
        layout->addWidget(button);
    auto* outer = new QWidget;
    auto* margin = new QVBoxLayout(outer);
    margin->setContentsMargins(0, 8, 0, 0);
    margin->addWidget(box);
    return outer;
}

QWidget* SettingsWindow::recorder(int id, Recording slot, const settings::Settings& s) {
    const bool launcher = slot.target >= Recording::QuickOpen && slot.target <= Recording::Selection;
    const Recording& now = recorder_.recording();
    const bool recording = now.target == slot.target && (launcher || now.index == slot.index);
    const auto spec = hotkeys::slot_spec(s, slot);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* button = new Box;
    button->setObjectName(QString("record%1").arg(id));
    button->setFixedSize(130, 24);
    button->set_radius(6);
    button->set_fill(style::to_qcolor(palette_.glass));
    button->set_border(style::to_qcolor(recording ? palette_.accent : palette_.glass_border));
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(4, 0, 4, 0);
    const QString text = recording ? QString("Type a shortcut…")
                         : spec    ? QString::fromStdString(hotkeys::linux_label(*spec))
                                   : QString("Record Shortcut");
    auto* l = label(text, 12, style::to_qcolor(!spec && !recording ? palette_.text_tertiary : palette_.text));
    l->setObjectName(QString("record%1-text").arg(id));
    l->setAlignment(Qt::AlignCenter);
    inside->addWidget(l);
    button->on_click([this, slot] { click_record(slot); });
    layout->addWidget(button);
    auto* clear = new Box;
    clear->setObjectName(QString("clear%1").arg(id));
    clear->setFixedSize(20, 20);
    auto* clear_layout = new QHBoxLayout(clear);
    clear_layout->setContentsMargins(0, 0, 0, 0);
    auto* x = new QLabel;
    x->setPixmap(style::symbol_icon("xmark.circle.fill", style::to_qcolor(palette_.text_tertiary), 12).pixmap(12, 12));
    x->setAlignment(Qt::AlignCenter);
    clear_layout->addWidget(x);
    // Without a shortcut the button keeps its place, so rows stay aligned.
    if (spec)
        clear->on_click(
            [slot] { settings::update([slot](settings::Settings& st) { hotkeys::take(st, slot, std::nullopt); }); });
    else
        x->setVisible(false);
    clear->setProperty("shown", spec.has_value());
    layout->addWidget(clear);
    return row;
}

}  // namespace settings_window

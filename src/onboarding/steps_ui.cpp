#include "onboarding/steps_ui.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "onboarding/blocks_ui.h"
#include "onboarding/guide.h"
#include "permissions/texts.h"
#include "style/color.h"
#include "style/symbol.h"
#include "style/texts.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0.1.0"
#endif

namespace onboarding {

namespace {

using namespace blocks;
using permissions::Permission;

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Linux words for the platform names in a text.
QString local(std::string_view s) {
    return QString::fromStdString(style::local_text(s));
}

QWidget* column(int spacing = 0) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

QVBoxLayout* vbox(QWidget* w) {
    return static_cast<QVBoxLayout*>(w->layout());
}

QWidget* with_top_margin(QWidget* child, int top, Qt::Alignment align = Qt::AlignHCenter) {
    auto* box = column();
    vbox(box)->setContentsMargins(0, top, 0, 0);
    vbox(box)->addWidget(child, 0, align);
    return box;
}

// A line under a card; it wraps where the card is narrower than it.
QWidget* footnote(const QString& s, int width) {
    auto* label = text(s, 13, 400, 0xFFFFFF, 0.9, true);
    label->setObjectName("footnote");
    label->setAlignment(Qt::AlignHCenter);
    fit_wrapped(label, std::min(label->fontMetrics().horizontalAdvance(s) + 2, width));
    return with_top_margin(label, 16);
}

// ---- step 0 ----

struct Feature {
    const char* symbol;
    const char* title;
    const char* description;
};

constexpr Feature kFeatures[] = {
    {"magnifyingglass", "Quick Open", "Apps, files, sums, the time anywhere."},
    {"chart.pie", "Disk Usage", "What's taking up the space, and what can go."},
    {"camera.viewfinder", "Screenshots", "Capture, mark up, pin, drag anywhere."},
    {"doc.on.clipboard", "Clipboard & Snippets", "What you copied, and text that types itself."},
    {"macwindow.on.rectangle", "Windows", "Halves, thirds, the next display."},
    {"chevron.left.forwardslash.chevron.right", "For Developers", "Ports, repos, JSON, timestamps."},
};

constexpr int kFeaturePadding = 26;  // the feature card's inner margin at each side
constexpr int kFeatureGap = 28;      // between two features of a row

// One row of `count` features in a card `width` wide.
QWidget* feature_row(const Feature* first, int count, int width) {
    auto* r = new QWidget;
    r->setObjectName("features");
    auto* l = new QHBoxLayout(r);
    l->setContentsMargins(0, 15, 0, 15);
    l->setSpacing(kFeatureGap);
    for (int i = 0; i < count; ++i) {
        const Feature& f = first[i];
        auto* tile = new QWidget;
        tile->setObjectName("feature");
        auto* tl = new QHBoxLayout(tile);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(11);
        auto* icon = new QLabel;
        const auto sym = style::symbol(f.symbol, style::hex(kAccent), 16, 0.23f, 2.0f);
        if (!sym.image.isNull())
            icon->setPixmap(QPixmap::fromImage(sym.image));
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        icon->setContentsMargins(0, 1, 0, 0);
        icon->setStyleSheet("background: transparent;");
        tl->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = column(2);
        vbox(texts)->addWidget(text(f.title, 14, 600, kInk));
        vbox(texts)->addWidget(text(f.description, 12.5, 400, kMuted, 1.0, true));
        // The feature's share of the card's inner width, less the icon and its gap.
        fit_wrapped(texts, (width - 2 * kFeaturePadding - (count - 1) * kFeatureGap) / count - 20 - 11);
        tl->addWidget(texts, 1);
        l->addWidget(tile, 1, Qt::AlignTop);
    }
    return r;
}

QWidget* welcome(const StepInput& in) {
    auto* root = column();
    auto* badge = new QFrame;
    badge->setObjectName("badge");
    badge->setStyleSheet(
        "QFrame#badge { background: rgba(255,255,255,0.16); border: 1px solid "
        "rgba(255,255,255,0.34); border-radius: 17px; }");
    auto* bl = new QHBoxLayout(badge);
    bl->setContentsMargins(6, 6, 14, 6);
    bl->setSpacing(10);
    auto* version = text(TOLVANE_VERSION, 11.5, 600, kAccentPressed);
    version->setObjectName("version");
    version->setStyleSheet(
        "QLabel { background: white; border-radius: 10px; padding: 2px 8px; color: " + css(kAccentPressed) + "; }");
    bl->addWidget(version);
    bl->addWidget(text("Welcome to Tolvane", 13.5, 400, 0xFFFFFF));
    vbox(root)->addWidget(badge, 0, Qt::AlignHCenter);
    vbox(root)->addWidget(
        with_top_margin(headline(q(heading(0)),
                                 "A file browser for your computer, over an index of your whole disk. A launcher, a "
                                 "disk map, screenshots and clipboard history come with it.",
                                 headline_width(in.width)),
                        22));
    vbox(root)->addStretch(1);

    // Three features a row; two where the card is narrower.
    const int width = features_width(in.width);
    const int per_row = width >= 640 ? 3 : 2;
    auto* features = card(width);
    auto* fl = card_layout(features);
    fl->setContentsMargins(kFeaturePadding, 4, kFeaturePadding, 4);
    const int count = static_cast<int>(std::size(kFeatures));
    for (int at = 0; at < count; at += per_row) {
        if (at > 0) {
            auto* divider = new QFrame;
            divider->setFixedHeight(1);
            divider->setStyleSheet("background: " + css(kLine) + "; border: none;");
            fl->addWidget(divider);
        }
        fl->addWidget(feature_row(kFeatures + at, std::min(per_row, count - at), width));
    }
    auto* bottom = column();
    vbox(bottom)->setContentsMargins(0, 0, 0, 6);
    vbox(bottom)->addWidget(features, 0, Qt::AlignHCenter);
    vbox(root)->addWidget(bottom);
    return root;
}

// ---- permission rows ----

QWidget* permission_row(int index, Permission p, const std::optional<PermissionState>& state,
                        std::vector<QWidget*> extra, const StepActions& actions, int width) {
    const auto& t = permissions::text(p);
    QWidget* trailing = nullptr;
    QString hint;
    if (!state) {
        trailing = new QWidget;  // not read yet
    } else if (state->allowed) {
        trailing = done_mark("Allowed");
    } else if (!state->available) {
        hint = q(t.unavailable);
        trailing = text("Not available", 12.5, 500, kHint);
        trailing->setObjectName("unavailable");
    } else {
        hint = q(t.hint);
        auto* b = button(QStringLiteral("allow%1").arg(index), "Open Settings\u2026");
        QObject::connect(b, &QPushButton::clicked, b, [ask = actions.ask, p] {
            if (ask)
                ask(p);
        });
        trailing = b;
    }
    std::vector<QWidget*> below;
    if (!hint.isEmpty() || !extra.empty()) {
        auto* box = column(2);
        if (!hint.isEmpty()) {
            auto* h = text(hint, 11.5, 400, kHint, 1.0, true);
            h->setObjectName("hint");
            vbox(box)->addWidget(h);
        }
        for (auto* w : extra)
            vbox(box)->addWidget(w);
        below.push_back(box);
    }
    auto* r = row(index == 0, t.symbol.data(), t.tint, q(t.title), q(t.description), below, trailing, width);
    r->setObjectName(QStringLiteral("permission%1").arg(static_cast<int>(p)));
    return r;
}

QWidget* permissions_step(const StepInput& in, const StepActions& actions) {
    auto* root = column();
    vbox(root)->addWidget(
        headline(q(heading(1)), "Allow what you'll use. Settings \u203A Permissions has them any time.",
                 headline_width(in.width)),
        0, Qt::AlignHCenter);
    const int width = card_width(in.width);
    auto* c = card(width);
    int allowed = 0;
    for (int i = 0; i < 4; ++i) {
        const auto p = static_cast<Permission>(i);
        card_layout(c)->addWidget(permission_row(i, p, in.permissions[i], {}, actions, width));
        if (in.permissions[i] && in.permissions[i]->allowed)
            ++allowed;
    }
    vbox(root)->addWidget(with_top_margin(c, 30));
    vbox(root)->addWidget(footnote(QString::fromStdString(allowed_line(allowed, 4)), width), 0, Qt::AlignHCenter);
    vbox(root)->addStretch(1);
    return root;
}

// ---- step 2 ----

QWidget* your_day(const StepInput& in, const StepActions& actions) {
    auto* root = column();
    vbox(root)->addWidget(headline(q(heading(2)),
                                   "Say an event or a reminder as you'd say it to a friend, and "
                                   "Tolvane adds it. Only if you'd like.",
                                   headline_width(in.width)),
                          0, Qt::AlignHCenter);
    const int width = card_width(in.width);
    auto* c = card(width);
    card_layout(c)->addWidget(permission_row(0, Permission::Calendars, in.permissions[4],
                                             {phrases({"lunch with Dalto friday at 1", "next meeting"})}, actions,
                                             width));
    card_layout(c)->addWidget(permission_row(1, Permission::Reminders, in.permissions[5],
                                             {phrases({"remind me to call mom at 5pm", "remind me in 20 min"})},
                                             actions, width));
    QWidget* control;
    if (!in.do_not_disturb) {
        control = text("Looking\u2026", 12.5, 400, kHint);
        control->setObjectName("looking");
    } else if (*in.do_not_disturb) {
        control = done_mark("Ready");
    } else {
        control = text("Not on this desktop", 12.5, 500, kHint);
        control->setObjectName("unavailable");
    }
    auto* dnd = row(false, "moon.fill", 0x5E5CE6, "Do Not Disturb",
                    "Turned on and off from Quick Open, through your desktop's notification setting.",
                    {phrases({"do not disturb", "dnd off"})}, control, width);
    dnd->setObjectName("dnd");
    card_layout(c)->addWidget(dnd);
    vbox(root)->addWidget(with_top_margin(c, 30));
    vbox(root)->addWidget(footnote("None of these is needed: Continue leaves them for later.", width), 0,
                          Qt::AlignHCenter);
    vbox(root)->addStretch(1);
    return root;
}

// ---- step 3 ----

QWidget* ready_mark(bool on) {
    return on ? done_mark("Ready") : new QWidget;
}

// The orange line under a row that says what holds its keys.
QWidget* held_note(const QString& said) {
    auto* note = text(said, 12, 400, 0xB4530A, 1.0, true);
    note->setContentsMargins(0, 6, 0, 0);
    return note;
}

// Where another client holds a row's keys: the button that opens the
// desktop's shortcut settings (when it has them), else an empty space.
QWidget* open_shortcuts_button(const QString& id, const StepActions& actions) {
    if (!actions.open_shortcuts)
        return new QWidget;
    auto* b = button(id, "Open Shortcuts\u2026");
    QObject::connect(b, &QPushButton::clicked, b, [open = actions.open_shortcuts] { open(); });
    return b;
}

QWidget* quick_open_row(const settings::Settings& s, const StepInput& in, const StepActions& actions, int width) {
    const bool set = quick_open_set(s);
    const bool taken = set && in.keys_held && in.keys_held->quick_open;
    auto* choices = flow(8);
    choices->setObjectName("choices");
    QLayout* cl = choices->layout();
    for (auto spec : quick_open_choices()) {
        auto* p = pill("qo-" + q(spec), QString::fromStdString(choice_label(spec)), s.quick_open_shortcut == spec);
        QObject::connect(p, &QPushButton::clicked, p, [spec] { choose_quick_open(std::string(spec)); });
        cl->addWidget(p);
    }
    const QString subtitle = set ? QString::fromStdString(key_label(s.quick_open_shortcut)) +
                                       " opens it, in any app. Or record your own in Settings \u203A Quick Open."
                                 : local("No shortcut: pick one, or open it from the menu bar item.");
    std::vector<QWidget*> below{choices};
    if (taken) {
        auto* note = held_note(QString::fromStdString(key_label(s.quick_open_shortcut)) +
                               " belongs to another app or the desktop: pick another, or free it in Settings "
                               "\u203A Keyboard \u203A Keyboard Shortcuts.");
        note->setObjectName("quick-open-held");
        below.push_back(note);
    }
    auto* r = row(true, "magnifyingglass", 0x0A84FF, "Quick Open", subtitle, below,
                  taken ? open_shortcuts_button("spotlight", actions) : ready_mark(set), width);
    r->setObjectName("quick-open");
    return r;
}

QWidget* screenshots_row(const settings::Settings& s, const StepInput& in, const StepActions& actions, int width) {
    const auto labels = screenshot_labels(s.shots);
    const std::vector<std::string> held = in.keys_held ? in.keys_held->shots : std::vector<std::string>{};
    QString subtitle;
    for (const auto& label : labels)
        subtitle += (subtitle.isEmpty() ? "" : ", ") + QString::fromStdString(label);
    subtitle = labels.empty() ? QString("No shortcuts yet: Settings \u203A Screenshots records them.")
                              : subtitle + ", in any app.";
    std::vector<QWidget*> below;
    if (!held.empty()) {
        QString keys;
        for (const auto& h : held)
            keys += (keys.isEmpty() ? "" : " and ") + QString::fromStdString(h);
        auto* note = held_note("The desktop still has " + keys +
                               " for its own screenshots: turn those off in Settings \u203A Keyboard \u203A "
                               "Keyboard Shortcuts \u203A Screenshots.");
        note->setObjectName("shots-held");
        below.push_back(note);
    }
    auto* r = row(false, "camera.viewfinder", 0xBF5AF2, "Screenshots", subtitle, below,
                  held.empty() ? ready_mark(!labels.empty()) : open_shortcuts_button("held", actions), width);
    r->setObjectName("screenshots");
    return r;
}

QWidget* windows_row(const settings::Settings& s, int width) {
    const InForce in_force = preset_in_force(s.window_shortcuts);
    auto* presets = flow(8);
    presets->setObjectName("presets");
    QLayout* pl = presets->layout();
    const struct {
        const char* id;
        const char* label;
        InForce when;
        std::optional<Preset> preset;
    } kPills[] = {
        {"w-rectangle", "Rectangle's", InForce::Rectangle, Preset::Rectangle},
        {"w-spectacle", "Spectacle's", InForce::Spectacle, Preset::Spectacle},
        {"w-none", "None", InForce::None, std::nullopt},
    };
    for (const auto& k : kPills) {
        auto* p = pill(k.id, k.label, in_force == k.when);
        QObject::connect(p, &QPushButton::clicked, p, [preset = k.preset] { apply_preset(preset); });
        pl->addWidget(p);
    }
    const QString subtitle =
        in_force == InForce::None
            ? QString("Halves, thirds and the next display, from the keyboard: pick a set you know.")
            : q(in_force_name(in_force)) + " shortcuts, in any app: change them in Settings \u203A Windows.";
    auto* r = row(false, "macwindow.on.rectangle", 0x5E5CE6, "Windows", subtitle, {presets},
                  ready_mark(in_force != InForce::None), width);
    r->setObjectName("windows");
    return r;
}

QWidget* shortcuts(const StepInput& in, const StepActions& actions) {
    auto* root = column();
    vbox(root)->addWidget(
        headline(q(heading(3)), "Quick Open, screenshots and windows each have keys that work in every app.",
                 headline_width(in.width)),
        0, Qt::AlignHCenter);
    const int width = card_width(in.width);
    auto* c = card(width);
    card_layout(c)->addWidget(quick_open_row(*in.settings, in, actions, width));
    card_layout(c)->addWidget(screenshots_row(*in.settings, in, actions, width));
    card_layout(c)->addWidget(windows_row(*in.settings, width));
    vbox(root)->addWidget(with_top_margin(c, 30));
    vbox(root)->addStretch(1);
    return root;
}

// ---- step 4 ----

struct Example {
    const char* text;
    const char* description;
    const char* keys;  // a global shortcut shown as caps, or null for typed text
};

constexpr int kExampleWidth = 312;

constexpr Example kExamples[] = {
    {nullptr, "an app, a file, a command", "cmd-space"}, {"100 usd in eur", "money, units, sums", nullptr},
    {"time in tokyo", "the time anywhere", nullptr},     {";date", "a snippet, in any app", nullptr},
    {nullptr, "capture an area", "shift-cmd-4"},         {"clip", "what you've copied lately", nullptr},
};

QWidget* example(const Example& e, int width) {
    auto* item = new QWidget;
    item->setObjectName("example");
    item->setFixedWidth(width);
    auto* l = new QHBoxLayout(item);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    if (e.keys) {
        auto* caps = new QWidget;
        caps->setObjectName("caps");
        auto* kl = new QHBoxLayout(caps);
        kl->setContentsMargins(0, 0, 0, 0);
        kl->setSpacing(3);
        for (const auto& cap : key_caps(e.keys))
            kl->addWidget(key_cap(QString::fromStdString(cap)));
        l->addWidget(caps);
    } else {
        l->addWidget(typed(e.text));
    }
    l->addWidget(text(e.description, 13, 400, kMuted));
    l->addStretch(1);
    return item;
}

QWidget* login_switch(bool on) {
    auto* track = new QFrame;
    track->setObjectName("switch");
    track->setProperty("on", on);
    track->setFixedSize(34, 20);
    track->setAttribute(Qt::WA_TransparentForMouseEvents);
    track->setStyleSheet("QFrame#switch { border-radius: 10px; background: " + css(on ? 0x1D4AA8 : 0xD9D4C7) + "; }");
    auto* l = new QHBoxLayout(track);
    l->setContentsMargins(2, 2, 2, 2);
    auto* knob = new QFrame;
    knob->setObjectName("knob");
    knob->setFixedSize(16, 16);
    knob->setStyleSheet("QFrame#knob { border-radius: 8px; background: white; }");
    l->addWidget(knob, 0, on ? Qt::AlignRight : Qt::AlignLeft);
    return track;
}

QWidget* finishing(const StepInput& in, const StepActions& actions) {
    auto* root = column();
    vbox(root)->addWidget(headline(q(heading(4)),
                                   "Press " + QString::fromStdString(key_label("cmd-space")) +
                                       " and type the name of anything on your computer. A few more to try:",
                                   headline_width(in.width)),
                          0, Qt::AlignHCenter);
    const int width = card_width(in.width);
    auto* c = card(width);
    auto* examples = new QWidget;
    examples->setObjectName("examples");
    auto* grid = new QGridLayout(examples);
    grid->setContentsMargins(22, 18, 22, 18);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Two a line where the card has room for two, else one.
    const int inner = width - 2 * 22;
    const int columns = inner >= 2 * kExampleWidth + 12 ? 2 : 1;
    const int each = columns == 2 ? kExampleWidth : inner;
    for (int i = 0; i < static_cast<int>(std::size(kExamples)); ++i)
        grid->addWidget(example(kExamples[i], each), i / columns, i % columns);
    card_layout(c)->addWidget(examples);

    auto* login = new QPushButton;
    login->setObjectName("login");
    login->setCursor(Qt::PointingHandCursor);
    login->setStyleSheet(
        "QPushButton#login { background: transparent; border: none; border-top: 1px solid " + css(kLine) +
        "; text-align: left; outline: none; } QPushButton#login:focus { border: 2px solid " + css(kAccent) + "; }");
    keyboard_reach(login);
    auto* ll = new QHBoxLayout(login);
    ll->setContentsMargins(22, 14, 22, 14);
    ll->setSpacing(10);
    ll->addWidget(login_switch(in.login_on));
    auto* title = text("Open Tolvane at login", 13.5, 500, kInk);
    // The hint wraps in what the switch and the title leave of the card, or
    // under the title where that is too narrow.
    auto* hint = text("so Quick Open and the shortcuts are always there", 12.5, 400, kHint, 1.0, true);
    const int after_switch = width - 2 * 22 - 34 - 10;
    const int beside = after_switch - 10 - title->sizeHint().width();
    if (beside >= kNarrowestTexts / 2) {
        ll->addWidget(title);
        fit_wrapped(hint, beside);
        ll->addWidget(hint);
        ll->addStretch(1);
    } else {
        auto* texts = column(2);
        vbox(texts)->addWidget(title);
        vbox(texts)->addWidget(hint);
        fit_wrapped(hint, after_switch);
        ll->addWidget(texts, 1);
    }
    for (auto* child : login->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    login->setMinimumHeight(std::max(48, ll->sizeHint().height()));
    QObject::connect(login, &QPushButton::clicked, login, [toggle = actions.toggle_login] {
        if (toggle)
            toggle();
    });
    card_layout(c)->addWidget(login);
    vbox(root)->addWidget(with_top_margin(c, 30));
    vbox(root)->addStretch(1);
    return root;
}

std::string yes(bool b) {
    return b ? "1" : "0";
}

std::string perm_key(const std::optional<PermissionState>& p) {
    return !p ? "?" : yes(p->allowed) + yes(p->available);
}

}  // namespace

int card_width(int width) {
    // The card's shadow and a margin at each side.
    return width <= 0 ? kCardWidth : std::clamp(width - 2 * kCardShadowSide - 2 * 16, kNarrowestCard, kCardWidth);
}

int headline_width(int width) {
    constexpr int kFull = 720;
    return width <= 0 ? kFull : std::clamp(width - 2 * 16, kNarrowestCard, kFull);
}

int features_width(int width) {
    constexpr int kFull = 800;
    // The card's shadow and a margin at each side.
    return width <= 0 ? kFull : std::clamp(width - 2 * kCardShadowSide - 2 * 16, 320, kFull);
}

std::string state_key(const StepInput& in) {
    const uint64_t step = std::min(in.step, kLastStep);
    std::string key = std::to_string(step) + ":" + std::to_string(headline_width(in.width)) + "," +
                      std::to_string(card_width(in.width)) + ",";
    switch (step) {
        case 0:
            key += std::to_string(features_width(in.width));
            break;
        case 1:
            for (int i = 0; i < 4; ++i)
                key += perm_key(in.permissions[i]) + ",";
            break;
        case 2:
            key += perm_key(in.permissions[4]) + "," + perm_key(in.permissions[5]) + ",";
            key += !in.do_not_disturb ? "?" : yes(*in.do_not_disturb);
            break;
        case 3:
            if (in.settings) {
                key += in.settings->quick_open_shortcut + "\n";
                for (const auto& l : screenshot_labels(in.settings->shots))
                    key += l + "\n";
                key += std::to_string(static_cast<int>(preset_in_force(in.settings->window_shortcuts)));
                if (in.keys_held) {
                    key += yes(in.keys_held->quick_open);
                    for (const auto& h : in.keys_held->shots)
                        key += "\n" + h;
                }
            }
            break;
        case 4:
            key += yes(in.login_on);
            break;
        default:
            break;
    }
    return key;
}

QWidget* build_step(const StepInput& in, const StepActions& actions) {
    switch (std::min(in.step, kLastStep)) {
        case 0:
            return welcome(in);
        case 1:
            return permissions_step(in, actions);
        case 2:
            return your_day(in, actions);
        case 3:
            return shortcuts(in, actions);
        default:
            return finishing(in, actions);
    }
}

}  // namespace onboarding

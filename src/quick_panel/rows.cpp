#include "quick_panel/rows.h"

#include <QString>
#include <array>
#include <filesystem>

#include "quick_panel/text.h"
#include "style/texts.h"

namespace quick_panel {

namespace {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string lossy(const std::string& bytes) {
    return q(bytes).toStdString();
}

// "2026-01-03 at 14.05.09" as "3 Jan, 14:05:09"; none when it isn't one.
std::optional<std::string> screenshot_time(std::string_view text) {
    if (text.size() != 22 || text.substr(10, 4) != " at ")
        return std::nullopt;
    auto number = [&](size_t at, size_t n) -> int {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    if (text[4] != '-' || text[7] != '-' || text[16] != '.' || text[19] != '.')
        return std::nullopt;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(14, 2), minute = number(17, 2), second = number(20, 2);
    static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    if (month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
        return std::nullopt;
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[32];
    std::snprintf(out, sizeof out, "%d %s, %02d:%02d:%02d", day, kMonths[month - 1], hour, minute, second);
    return std::string(out);
}

std::string image_title(const clips::What::Image& image) {
    if (image.file.empty() || image.file[0] != '/')
        return "Image (" + std::to_string(image.w) + "×" + std::to_string(image.h) + ")";
    const std::string stem = lossy(std::filesystem::path(image.file).stem().string());
    constexpr std::string_view kPrefix = "Screenshot ";
    std::string_view date = stem, suffix;
    if (std::string_view(stem).substr(0, kPrefix.size()) == kPrefix) {
        date = std::string_view(stem).substr(kPrefix.size(), 22);
        suffix = std::string_view(stem).substr(std::min(stem.size(), kPrefix.size() + 22));
    }
    if (auto time = screenshot_time(date))
        return *time + std::string(suffix);
    return stem;
}

std::string paste_label(const FooterFacts& f) {
    if (!f.paste_on_return)
        return "Copy to Clipboard";
    return "Paste to " + f.front_app.value_or("the App");
}

std::string command_label(const commands::Command& c, const FooterFacts& f) {
    if (c.run.as<commands::Run::Ask>())
        return "Type What to Look For";
    if (c.run.as<commands::Run::Snippet>())
        return f.paste_on_return ? paste_label(f) : "Copy Snippet";
    const std::string_view k = c.kind;
    if (k == "Event")
        return "Open Calendar";
    if (k == "Timer")
        return c.title.substr(0, 6) == "Cancel" ? "Cancel Timer" : "Start Timer";
    static constexpr std::pair<std::string_view, std::string_view> kByKind[] = {
        {"Join", "Join Call"},
        {"Search", "Search"},
        {"Process", "Stop It"},
        {"Website", "Open Website"},
        {"QR Code", "Type It"},
        {"Quicklink", "Open Link"},
        {"Reminders", "Add Reminder"},
        {"New Event", "Add to Calendar"},
        {"Dictionary", "Open in Dictionary"},
        {"Web Search", "Search the Web"},
        {"Translation", "Open Google Translate"},
        {"System Settings", "Open Settings"},
    };
    for (const auto& [kind, label] : kByKind)
        if (k == kind)
            return std::string(label);
    // The catalogue names settings pages in this desktop's words.
    static const std::string settings_kind = style::local_text("System Settings");
    if (k == settings_kind)
        return "Open Settings";
    return "Run Command";
}

}  // namespace

std::string clip_title(const clips::Clip& clip) {
    const auto& v = clip.what.value;
    if (const auto* t = std::get_if<clips::What::Text>(&v)) {
        std::string_view rest = t->text;
        while (true) {
            const size_t end = rest.find('\n');
            const QString line = q(rest.substr(0, end)).trimmed();
            if (!line.isEmpty())
                return QString::fromStdU32String(line.toStdU32String().substr(0, 200)).toStdString();
            if (end == std::string_view::npos)
                return {};
            rest.remove_prefix(end + 1);
        }
    }
    if (const auto* l = std::get_if<clips::What::Link>(&v))
        return l->url;
    if (const auto* f = std::get_if<clips::What::Files>(&v)) {
        if (f->paths.size() != 1)
            return std::to_string(f->paths.size()) + " Files";
        const auto name = std::filesystem::path(f->paths[0]).filename().string();
        return lossy(name.empty() ? f->paths[0] : name);
    }
    return image_title(std::get<clips::What::Image>(v));
}

std::string title(const Item& item) {
    struct {
        std::string operator()(const Item::Answer& a) const { return a.title; }
        std::string operator()(const Item::Card& c) const { return c.card.title; }
        std::string operator()(const Item::Command& c) const { return c.command.title; }
        std::string operator()(const Item::App& a) const {
            const std::string& name = a.entry.name.str();
            if (name.size() >= 4 && ends_with(name, ".app")) {
                const auto stem = std::filesystem::path(a.entry.path).stem().string();
                return stem.empty() ? name : lossy(stem);
            }
            return name;
        }
        std::string operator()(const Item::File& f) const { return f.entry.display_name(false).str(); }
        std::string operator()(const Item::Clip& c) const { return clip_title(c.clip); }
        std::string operator()(const Item::Emoji& e) const { return e.emoji ? capitalized(e.emoji->name) : ""; }
        std::string operator()(const Item::Repo& r) const { return r.repo.name; }
        std::string operator()(const Item::Unfinished& u) const { return u.typed; }
        std::string operator()(const Item::Pending& p) const { return p.title; }
    } visit;
    return std::visit(visit, item.value);
}

std::string enter_label(const Item& item, const FooterFacts& f) {
    switch (item.kind()) {
        case Item::Kind::Answer:
            return "Copy Answer";
        case Item::Kind::Card: {
            const Card& c = item.as<Item::Card>()->card;
            const std::string copy = c.copy ? std::string(c.copy_label) : "";
            const std::string link = c.link ? std::string(c.link_label) : "";
            if (c.link_first)
                return c.link ? link : copy;
            return c.copy ? copy : link;
        }
        case Item::Kind::Command:
            return command_label(item.as<Item::Command>()->command, f);
        case Item::Kind::App:
            return "Open Application";
        case Item::Kind::File:
            return item.as<Item::File>()->entry.is_dir && !f.is_package_folder ? "Open Folder" : "Open File";
        case Item::Kind::Clip:
        case Item::Kind::Emoji:
            return paste_label(f);
        case Item::Kind::Repo:
            return item.as<Item::Repo>()->repo.web ? "Open on GitHub" : "Show Repo";
        case Item::Kind::Unfinished:
        case Item::Kind::Pending:
            return {};
    }
    return {};
}

Footer footer(const FooterFacts& f) {
    Footer out;
    if (f.actions_at) {
        if (f.actions && *f.actions_at < f.actions->size())
            out.enter = (*f.actions)[*f.actions_at].label;
        out.secondary = {"Back", "esc"};
        return out;
    }
    if (f.confirming) {
        out.enter = "Confirm";
        out.secondary = {"Cancel", "esc"};
        return out;
    }
    if (f.items && f.selected < f.items->size())
        out.enter = enter_label((*f.items)[f.selected], f);
    if (f.items && !f.items->empty())
        out.secondary = {"Actions", "⌘K"};
    return out;
}

std::string_view action_symbol(Act act) {
    const auto n = static_cast<int>(act);
    if (n <= 11 || n == 29)
        return "wand.and.stars";
    switch (act) {
        case Act::Open:
        case Act::Run:
            return "arrow.up.forward.app";
        case Act::ShowIn:
            return "folder";
        case Act::OpenInTerminal:
            return "terminal";
        case Act::OpenInEditor:
            return "chevron.left.forwardslash.chevron.right";
        case Act::QuickLook:
            return "eye";
        case Act::CopyPath:
        case Act::CopyAnswer:
        case Act::Copy:
            return "doc.on.doc";
        case Act::MoveToTrash:
        case Act::Delete:
            return "trash";
        case Act::Quit:
            return "xmark.circle";
        case Act::ForceQuit:
            return "exclamationmark.octagon";
        case Act::PasteTo:
            return "doc.on.clipboard";
        case Act::OpenLink:
            return "arrow.up.forward.square";
        case Act::CopyBranchName:
            return "arrow.triangle.branch";
        case Act::Uninstall:
            return "trash.slash";
        case Act::Edit:
            return "pencil.and.outline";
        case Act::PinToScreen:
        case Act::Pin:
            return "pin";
        case Act::SaveTo:
            return "square.and.arrow.down";
        case Act::SetDesktopPicture:
            return "photo.on.rectangle";
        case Act::AirDrop:
            return "airplayaudio";
        case Act::Email:
            return "envelope";
        case Act::Unpin:
            return "pin.slash";
        default:
            return "wand.and.stars";
    }
}

bool destructive(Act act) {
    return act == Act::MoveToTrash || act == Act::ForceQuit || act == Act::Delete;
}

std::optional<Tile> tile(const Item& item) {
    if (const auto* a = item.as<Item::Answer>())
        return Tile{a->symbol, a->tint};
    if (const auto* c = item.as<Item::Command>()) {
        if (const auto* s = std::get_if<commands::Icon::Symbol>(&c->command.icon.value))
            return Tile{s->name, s->tint};
        return std::nullopt;
    }
    if (const auto* u = item.as<Item::Unfinished>())
        return Tile{u->symbol, u->tint};
    if (const auto* p = item.as<Item::Pending>())
        return Tile{p->symbol, p->tint};
    if (const auto* card = item.as<Item::Card>())
        return Tile{card->card.symbol, card->card.tint};
    return std::nullopt;
}

std::string right_label(const Item& item, bool is_package_folder) {
    switch (item.kind()) {
        case Item::Kind::Answer:
            return std::string(item.as<Item::Answer>()->kind);
        case Item::Kind::Card:
            return std::string(item.as<Item::Card>()->card.kind);
        case Item::Kind::Command:
            return std::string(item.as<Item::Command>()->command.kind);
        case Item::Kind::App:
            return "Application";
        case Item::Kind::File:
            return item.as<Item::File>()->entry.is_dir && !is_package_folder ? "Folder" : "File";
        case Item::Kind::Clip:
            return {};
        case Item::Kind::Emoji:
            return "Emoji";
        case Item::Kind::Repo:
            return "Repository";
        case Item::Kind::Unfinished:
            return item.as<Item::Unfinished>()->topic;
        case Item::Kind::Pending:
            return std::string(item.as<Item::Pending>()->kind);
    }
    return {};
}

std::optional<std::string> rest_of(std::string_view candidate, std::string_view query) {
    const std::u32string c = q(candidate).toLower().toStdU32String();
    const std::u32string t = q(query).toLower().toStdU32String();
    if (c.size() <= t.size() || c.compare(0, t.size(), t) != 0)
        return std::nullopt;
    // The candidate's own characters after as many as the query has.
    const std::u32string original = q(candidate).toStdU32String();
    if (original.size() != c.size())
        return std::nullopt;  // a case mapping that changes lengths can't line up
    return QString::fromStdU32String(original.substr(t.size())).toStdString();
}

std::optional<std::string> ghost(const GhostFacts& f) {
    if (f.mode != 0 || f.actions_open || f.composing || f.query.empty())
        return std::nullopt;
    if (f.hint)
        return f.hint;
    if (!f.items || f.selected >= f.items->size() || q(f.query).toStdU32String().size() < 2)
        return std::nullopt;
    const Item& item = (*f.items)[f.selected];
    std::string candidate;
    if (const auto* c = item.as<Item::Command>()) {
        if (c->command.kind == "Web Search")
            return std::nullopt;
        if (const auto* ask = c->command.run.as<commands::Run::Ask>())
            candidate = ask->prompt;
        else
            candidate = c->command.title;
    } else if (item.is<Item::App>()) {
        candidate = title(item);
    } else if (const auto* file = item.as<Item::File>()) {
        const char first = f.query[0];
        if (first != '/' && first != '~')
            return std::nullopt;
        candidate = lossy(file->entry.path);
        if (first == '~' && !f.home.empty() && candidate.substr(0, f.home.size()) == f.home)
            candidate = "~" + candidate.substr(f.home.size());
        if (file->entry.is_dir && !f.is_package_folder)
            candidate += "/";
    } else {
        return std::nullopt;
    }
    return rest_of(candidate, f.query);
}

std::vector<std::pair<std::string, std::string>> clip_details(const clips::Clip& clip, const std::string& ago,
                                                              bool taken) {
    std::vector<std::pair<std::string, std::string>> out;
    if (clip.app)
        out.emplace_back("From", *clip.app);
    const auto& v = clip.what.value;
    std::string type = "Text";
    if (std::holds_alternative<clips::What::Link>(v))
        type = "Link";
    else if (std::holds_alternative<clips::What::Image>(v))
        type = "Image";
    else if (const auto* f = std::get_if<clips::What::Files>(&v))
        type = f->paths.size() == 1 ? "File" : "Files";
    out.emplace_back("Type", type);
    out.emplace_back(taken ? "Taken" : "Copied", ago);
    if (const auto* t = std::get_if<clips::What::Text>(&v)) {
        const std::u32string s = q(t->text).toStdU32String();
        size_t words = 0;
        bool in_word = false;
        for (char32_t c : s) {
            const bool space = QChar::isSpace(c);
            if (!space && !in_word)
                ++words;
            in_word = !space;
        }
        out.emplace_back("Characters", std::to_string(s.size()));
        out.emplace_back("Words", std::to_string(words));
    } else if (const auto* f = std::get_if<clips::What::Files>(&v)) {
        out.emplace_back("Files", std::to_string(f->paths.size()));
    } else if (const auto* i = std::get_if<clips::What::Image>(&v)) {
        out.emplace_back("Size", std::to_string(i->w) + " × " + std::to_string(i->h));
    }
    return out;
}

}  // namespace quick_panel

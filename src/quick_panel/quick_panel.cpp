#include "quick_panel/quick_panel.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

#include "listing/entry.h"
#include "quick_panel/emoji_lately.h"
#include "quick_panel/fill.h"
#include "quick_panel/handoff.h"
#include "recent/recent.h"
#include "search/search.h"
#include "settings/global.h"
#include "settings/store.h"
#include "tools/tools.h"

namespace quick_panel {

namespace {

constexpr std::string_view kSearchOff = "Search is off: kestrin didn't start.";
// How the engine's progress text begins while its first index is built.
constexpr std::string_view kIndexing = "indexing: ";

// Entries listed so far while the file index is still being built; none
// once it can answer, or without a search engine.
std::optional<std::uint64_t> listed_while_indexing(const Ports& ports) {
    const std::shared_ptr<search::Search> search = ports.search ? ports.search() : nullptr;
    if (!search || !search->engine)
        return std::nullopt;
    const kestrin::engine::Status st = search->engine->status();
    if (st.index_ready)
        return std::nullopt;
    return st.listed;
}

constexpr std::string_view kAppName = "Tolvane";

// Whether two rows stand for the same thing: a file or application by its
// path, a command by its key (else its title), any other row by its value.
bool same_row(const Item& a, const Item& b) {
    if (a.kind() != b.kind())
        return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = *b.as<T>();
            if constexpr (std::is_same_v<T, Item::App> || std::is_same_v<T, Item::File>)
                return x.entry.path == y.entry.path;
            else if constexpr (std::is_same_v<T, Item::Command>)
                return x.command.key ? x.command.key == y.command.key : x.command.title == y.command.title;
            else
                return x == y;
        },
        a.value);
}

std::size_t wrap(long long value, std::size_t count) {
    auto n = static_cast<long long>(count);
    return static_cast<std::size_t>(((value % n) + n) % n);
}

bool paste_on_return() {
    return settings::installed() ? settings::current().paste_on_return : true;
}

// Whether the last component of `path` has the extension "savedSearch" exactly.
bool saved_search(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "savedSearch";
}

// The image file of an image clip: in the Clipboard folder, or the absolute path it holds.
std::optional<std::string> clip_image(const clips::Clip& clip) {
    auto* image = std::get_if<clips::What::Image>(&clip.what.value);
    if (!image)
        return std::nullopt;
    if (!image->file.empty() && image->file.front() == '/')
        return image->file;
    return settings::data_dir() + "/Clipboard/" + image->file;
}

// The name shown for a path: its last component (the path when it has none).
std::string shown_name(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

}  // namespace

// Fetch jobs and other work that may block on the network or a device run
// here, so they never hold up the query pool.
QThreadPool& blocking_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName("quick-panel-blocking");
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

struct QuickPanel::Favorites {
    std::once_flag once;
    std::function<std::vector<std::string>()> read;
    std::vector<std::string> paths;  // set once, under `once`

    const std::vector<std::string>& get() {
        std::call_once(once, [this] {
            if (read)
                for (auto& path : read())
                    if (!saved_search(path))
                        paths.push_back(std::move(path));
        });
        return paths;
    }
};

QuickPanel::QuickPanel(Ports ports, Mode m, std::optional<Origin> o, QObject* parent)
    : QObject(parent), origin(std::move(o)), mode(m), ports_(std::move(ports)) {
    index_wait_.setInterval(1000);
    connect(&index_wait_, &QTimer::timeout, this, [this] { wait_for_index(); });
}

QuickPanel::~QuickPanel() {
    drop();
}

void QuickPanel::drop() {
    task_.cancel();
    index_wait_.stop();
}

// ---- queries

void QuickPanel::type(std::string text) {
    query = std::move(text);
    if (query == last_query)
        return;
    enter_waiting_.reset();  // typing on takes back an Enter still waiting for its rows
    refreshing_ = false;
    // Typing on takes back a question at once: an Enter before the new rows
    // arrive must not answer it.
    if (confirming) {
        confirming.reset();
        confirm_act_.reset();
        question.reset();
        Q_EMIT changed();
    }
    find();
}

void QuickPanel::replace_query(std::string text) {
    query = std::move(text);
    Q_EMIT query_replaced();
    find();
}

void QuickPanel::find() {
    std::shared_ptr<search::Search> search = ports_.search ? ports_.search() : nullptr;
    if (!search) {
        notice = std::string(kSearchOff);
        Q_EMIT changed();
        return;
    }
    last_query = query;
    hint = mode == Mode::Normal && ports_.ghost_hint ? ports_.ghost_hint(query) : std::nullopt;

    Extra extra;
    if (!favorites_) {
        favorites_ = std::make_shared<Favorites>();
        if (ports_.favorites)
            favorites_->read = ports_.favorites();
    }
    if (settings::installed()) {
        extra.quicklinks = settings::current().quicklinks;
        extra.snippets = settings::current().snippets;
    }
    extra.repo = repo;
    extra.selected = selected_text;
    extra.now = std::chrono::system_clock::now();
    extra.seed = ports_.seed ? ports_.seed() : static_cast<std::uint64_t>(extra.now.time_since_epoch().count());

    auto running_set =
        std::make_shared<std::set<std::string>>(ports_.running_apps ? ports_.running_apps() : std::set<std::string>{});

    ui::StopFlag stop;
    task_ = ui::Task(stop);  // stops the previous query's task
    QPointer<QuickPanel> self(this);
    auto job = std::make_shared<Extra>(std::move(extra));
    producing_ = static_cast<bool>(ports_.produce);
    asked_ = query;
    ui::background(
        [stop, self, search, job, running_set, favorites = favorites_, text = query, m = mode,
         produce = ports_.produce, fold = ports_.fold] {
            if (stop.stopped() || !produce)
                return;
            job->favorites = favorites->get();
            std::string folded = fold ? fold(text) : text;
            auto out = std::make_shared<Output>(produce(std::move(folded), m, search.get(), std::move(*job), stop));
            ui::on_main([stop, self, out, running_set] {
                if (stop.stopped() || !self)
                    return;
                self->arrive(stop, std::move(*out), std::move(*running_set));
            });
        });
}

void QuickPanel::arrive(const ui::StopFlag& stop, Output out, std::set<std::string> running_set) {
    auto pending = pending_rows(out.items);
    if (pending.empty() || !ports_.fetch) {
        apply(std::move(out), std::move(running_set));
        finish_cards(stop);
        return;
    }

    // The fetches race a 150 ms timer: when they answer first the list is
    // shown once, complete; else it is shown with its waiting rows and filled
    // in when they answer.
    struct Race {
        std::mutex mutex;
        std::optional<Fetched> fetched;  // set by the job
        bool taken = false;              // the fetched rows were used
        bool shown = false;              // the list was shown with its waiting rows
        Output out;
        std::set<std::string> running;
    };
    auto race = std::make_shared<Race>();
    race->out = std::move(out);
    race->running = std::move(running_set);
    QPointer<QuickPanel> self(this);

    auto on_fetched = [stop, self, race] {
        if (stop.stopped() || !self)
            return;
        Fetched fetched;
        {
            std::lock_guard lock(race->mutex);
            if (race->taken || !race->fetched)
                return;
            race->taken = true;
            fetched = std::move(*race->fetched);
        }
        if (!race->shown) {
            fill(race->out.items, race->out.sections, std::move(fetched));
            self->apply(std::move(race->out), std::move(race->running));
            self->finish_cards(stop);
        } else {
            self->apply_late(std::move(fetched));
        }
    };

    blocking_pool().start([stop, race, pending = std::move(pending), fetch = ports_.fetch, on_fetched] {
        Fetched fetched;
        for (const auto& [index, request] : pending) {
            if (stop.stopped())
                return;
            fetched.emplace_back(index, fetch(request));
        }
        {
            std::lock_guard lock(race->mutex);
            race->fetched = std::move(fetched);
        }
        ui::on_main(on_fetched);
    });

    QTimer::singleShot(ports_.fetch_wait, this, [stop, self, race, on_fetched] {
        if (stop.stopped() || !self)
            return;
        {
            std::lock_guard lock(race->mutex);
            if (race->taken)
                return;
            if (!race->fetched) {
                race->shown = true;
            }
        }
        if (race->shown) {
            self->apply(race->out, race->running);  // a copy: the late fill needs nothing of it
            self->finish_cards(stop);
            return;
        }
        on_fetched();  // ready when the timer fired: it wins
    });
}

void QuickPanel::apply(Output out, std::set<std::string> running_set) {
    // A refresh of the same rows keeps the row the user chose, and its question.
    std::optional<Item> chosen;
    bool asking = false;
    if (std::exchange(refreshing_, false) && (row_chosen_ || confirming) && selected < items.size()) {
        chosen = std::move(items[selected]);
        asking = confirming == selected;
    }
    items = std::move(out.items);
    sections = std::move(out.sections);
    if (!trashed_.empty())
        drop_trashed();
    running = std::move(running_set);
    notice = std::move(out.error);
    if (notice && listed_while_indexing(ports_))
        index_wait_.start();
    else
        index_wait_.stop();
    relayout();
    list = {};
    selected = first_selection(items);
    actions_at.reset();
    confirming.reset();
    row_chosen_ = false;
    if (chosen) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (same_row(items[i], *chosen)) {
                selected = i;
                row_chosen_ = true;
                if (asking)
                    confirming = i;
                break;
            }
        }
    }
    producing_ = false;
    shown_ = asked_;
    Q_EMIT changed();
    if (enter_waiting_) {
        const bool secondary = *enter_waiting_;
        enter_waiting_.reset();
        enter(secondary);
    }
}

void QuickPanel::finish_cards(const ui::StopFlag& stop) {
    if (!ports_.finish_card)
        return;
    // The first card still waiting (a translation or a forecast) gets its
    // work once no newer query came within the pause; the others stay waiting.
    const auto first = std::find_if(items.begin(), items.end(), [](const Item& item) {
        const auto* card = item.as<Item::Card>();
        return card && card->card.pending;
    });
    if (first == items.end())
        return;
    const Pending waiting = *first->as<Item::Card>()->card.pending;
    QPointer<QuickPanel> self(this);
    QTimer::singleShot(ports_.card_pause, this, [stop, self, waiting, finish = ports_.finish_card] {
        if (stop.stopped() || !self)
            return;
        blocking_pool().start([stop, self, waiting, finish] {
            if (stop.stopped())
                return;
            auto done = std::make_shared<std::optional<Card>>(finish(waiting));
            if (!*done)
                return;
            ui::on_main([stop, self, waiting, done] {
                if (stop.stopped() || !self)
                    return;
                // Found by what it waits for: fetched rows may have moved it.
                for (Item& row : self->items)
                    if (auto* c = row.as<Item::Card>(); c && c->card.pending == waiting) {
                        c->card = std::move(**done);
                        c->card.pending.reset();
                        self->relayout();
                        Q_EMIT self->changed();
                        return;
                    }
            });
        });
    });
}

void QuickPanel::wait_for_index() {
    const auto listed = listed_while_indexing(ports_);
    if (!listed) {
        index_wait_.stop();
        refreshing_ = true;
        find();  // the same query, now with the files the index finds
        return;
    }
    if (notice && notice->starts_with(kIndexing)) {
        std::string text = kestrin::engine::progress_text(*listed);
        if (text != *notice) {
            notice = std::move(text);
            Q_EMIT changed();
        }
    }
}

void QuickPanel::apply_late(Fetched fetched) {
    std::size_t before = selected;
    std::size_t shift = 0;
    for (const auto& [index, rows] : fetched)
        if (index < before && index < items.size() && !rows.empty())
            shift += rows.size() - 1;
    fill(items, sections, std::move(fetched));
    relayout();
    selected = items.empty() ? 0 : std::min(before + shift, items.size() - 1);
    Q_EMIT changed();
}

void QuickPanel::relayout() {
    lines = ports_.lay_out ? ports_.lay_out(items, sections) : Lines{};
}

// ---- keys and selection

void QuickPanel::step(int n) {
    if (actions_at) {
        auto list_now = actions();
        if (list_now.empty())
            return;
        actions_at = wrap(static_cast<long long>(*actions_at) + n, list_now.size());
        Q_EMIT changed();
        return;
    }
    if (items.empty())
        return;
    std::size_t next = selected;
    if (selected < items.size() && items[selected].is<Item::Emoji>()) {
        std::vector<const Line::Grid*> grids;
        for (const auto& line : lines)
            if (auto* g = std::get_if<Line::Grid>(&line.value))
                grids.push_back(g);
        auto at = std::find_if(grids.begin(), grids.end(),
                               [&](const Line::Grid* g) { return selected >= g->start && selected < g->end; });
        if (at == grids.end())
            return;  // not laid out yet: the selection stays
        std::size_t column = selected - (*at)->start;
        const Line::Grid* target = grids[wrap(static_cast<long long>(at - grids.begin()) + n, grids.size())];
        next = std::min(target->start + column, target->end - 1);
    } else {
        next = wrap(static_cast<long long>(selected) + n, items.size());
        if (items[next].is<Item::Unfinished>() && items.size() > 1)
            next = wrap(static_cast<long long>(next) + n, items.size());
    }
    selected = next;
    row_chosen_ = true;
    confirming.reset();
    reveal();
    Q_EMIT changed();
}

void QuickPanel::cell_step(int n) {
    if (items.empty())
        return;
    selected = wrap(static_cast<long long>(selected) + n, items.size());
    reveal();
    Q_EMIT changed();
}

void QuickPanel::reveal() {
    if (lines.empty())
        return;
    auto at = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.shows(selected); });
    if (at == lines.end())
        return;
    std::size_t shown = static_cast<std::size_t>(at - lines.begin());
    std::size_t start = shown;
    if (start > 0 && std::holds_alternative<Line::Header>(lines[start - 1].value))
        --start;
    float top = 0, bottom = 0, total = 0, scroll = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        float h = lines[i].height();
        if (i < start)
            top += h;
        if (i <= shown)
            bottom += h;
        if (i < list.line)
            scroll += h;
        total += h;
    }
    scroll += list.offset;
    const float view = std::min(total, viewport);
    float target;
    if (top < scroll)
        target = top;
    else if (bottom > scroll + view)
        target = bottom - view;
    else
        return;
    float y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        float h = lines[i].height();
        if (y + h > target) {
            list = {i, target - y};
            return;
        }
        y += h;
    }
    list = {lines.size(), 0};
}

void QuickPanel::set_mode(Mode m) {
    mode = m;
    actions_at.reset();
    confirming.reset();
    replace_query({});
    Q_EMIT changed();
}

void QuickPanel::tab() {
    auto completion = ports_.ghost ? ports_.ghost(*this) : std::nullopt;
    if (!completion)
        return;
    hint.reset();
    replace_query(query + *completion);
}

void QuickPanel::escape() {
    if (actions_at) {
        actions_at.reset();
        Q_EMIT changed();
    } else if (confirming) {
        confirming.reset();
        Q_EMIT changed();
    } else if (mode != Mode::Normal) {
        set_mode(Mode::Normal);
    } else {
        close(true);
    }
}

void QuickPanel::enter(bool secondary) {
    // Typed fast, the text can be ahead of the rows shown: the Enter waits
    // for the rows of the text as typed.
    if (!rows_caught_up() && !actions_at) {
        enter_waiting_ = secondary;
        return;
    }
    if (actions_at) {
        auto list_now = actions();
        if (*actions_at < list_now.size())
            perform(list_now[*actions_at].act);
        return;
    }
    if (confirming == selected && selected < items.size() && confirm_act_ && question) {
        perform(*confirm_act_);  // the question of a Move to Trash or Force Quit
        return;
    }
    if (confirming == selected && selected < items.size() && items[selected].is<Item::Clip>()) {
        perform(Act::Delete);  // the question of a Delete from the ⌘K list
        return;
    }
    choose(selected, secondary);
}

bool QuickPanel::key(const Key& k) {
    if (!actions_at && selected < items.size() && items[selected].is<Item::Emoji>() && !k.command) {
        if (k.control || k.alt || k.shift)
            return false;
        if (k.name == "right") {
            cell_step(1);
            return true;
        }
        if (k.name == "left") {
            cell_step(-1);
            return true;
        }
        return false;
    }
    if (!k.command || k.control || k.alt || k.name.size() != 1)
        return false;
    std::optional<Act> act;
    switch (k.name[0]) {
        case 'k':
            if (k.shift)
                return false;
            if (actions_at)
                actions_at.reset();
            else if (!items.empty())
                actions_at = 0;
            Q_EMIT changed();
            return true;
        case 'e':
            if (!k.shift)
                act = mode == Mode::Screenshots ? Act::Edit : Act::OpenInEditor;
            break;
        case 't':
            if (!k.shift)
                act = Act::OpenInTerminal;
            break;
        case 'y':
            if (!k.shift)
                act = Act::QuickLook;
            break;
        case 'c':
            if (k.shift)
                act = Act::CopyPath;
            break;
        case 's':
            if (!k.shift && mode == Mode::Screenshots)
                act = Act::SaveTo;
            break;
        case 'z':
            // Puts back what the launcher just trashed, while the query is
            // still the one it was trashed from; else the field's own undo.
            if (k.shift || !trashed_at_ || *trashed_at_ != query || !ports_.undo_trash)
                return false;
            trashed_at_.reset();
            if (auto error = ports_.undo_trash(); error && ports_.note)
                ports_.note("Couldn't Put It Back", *error, std::nullopt);
            else if (last_trashed_)
                trashed_.erase(*last_trashed_);
            last_trashed_.reset();
            find();
            return true;
        default:
            break;
    }
    if (!act)
        return false;
    auto list_now = actions();
    if (std::any_of(list_now.begin(), list_now.end(), [&](const Action& a) { return a.act == *act; }))
        perform(*act);
    return true;
}

void QuickPanel::hover_row(std::size_t row) {
    if (selected == row)
        return;
    selected = row;
    row_chosen_ = true;
    confirming.reset();
    Q_EMIT changed();
}

void QuickPanel::hover_cell(std::size_t row) {
    if (selected == row)
        return;
    selected = row;
    Q_EMIT changed();
}

void QuickPanel::hover_action(std::size_t index) {
    if (actions_at == index)
        return;
    actions_at = index;
    Q_EMIT changed();
}

// ---- choosing rows

void QuickPanel::close(bool hand_back) {
    task_.cancel();
    index_wait_.stop();
    if (ports_.close)
        ports_.close(hand_back);
}

void QuickPanel::copy_card(const Card& card) {
    auto clean = [](const std::string& s) { return s.find('\0') == std::string::npos; };
    if (card.secret && card.copy) {
        if (clean(*card.copy) && ports_.copy_secret)
            ports_.copy_secret(*card.copy);
    } else if (card.image) {
        if (clean(*card.image) && ports_.copy_image)
            ports_.copy_image(*card.image);
    } else if (card.copy) {
        if (clean(*card.copy) && ports_.copy_text)
            ports_.copy_text(*card.copy);
    }
}

void QuickPanel::choose(std::size_t row, bool alternate) {
    if (row >= items.size())
        return;
    Item item = items[row];  // closing may end the panel's rows; work on a copy
    if (auto* answer = item.as<Item::Answer>()) {
        if (ports_.copy_text)
            ports_.copy_text(answer->copy);
        close(true);
    } else if (auto* card_row = item.as<Item::Card>()) {
        const Card& card = card_row->card;
        if (alternate == card.link_first && card.copy) {
            copy_card(card);
            close(true);
        } else if (card.link) {
            if (ports_.open_url)
                ports_.open_url(*card.link);
            close(false);
        } else if (card.copy) {
            copy_card(card);
            close(true);
        }
    } else if (auto* command = item.as<Item::Command>()) {
        run_command(command->command, row, alternate);
    } else if (auto* app = item.as<Item::App>()) {
        close(false);
        go_entry(std::move(app->entry), alternate, true);
    } else if (auto* file = item.as<Item::File>()) {
        close(false);
        go_entry(std::move(file->entry), alternate, false);
    } else if (auto* clip_row = item.as<Item::Clip>()) {
        const clips::Clip& clip = clip_row->clip;
        bool copied = false;
        struct {
            QuickPanel* panel;
            const clips::Clip& clip;
            bool operator()(const clips::What::Text& t) const {
                return panel->ports_.copy_text && panel->ports_.copy_text(t.text);
            }
            bool operator()(const clips::What::Link& l) const {
                return panel->ports_.copy_text && panel->ports_.copy_text(l.url);
            }
            bool operator()(const clips::What::Image&) const {
                auto path = clip_image(clip);
                return path && panel->ports_.copy_image && panel->ports_.copy_image(*path);
            }
            bool operator()(const clips::What::Files& f) const {
                return panel->ports_.copy_files && panel->ports_.copy_files(f.paths);
            }
        } copy{this, clip};
        copied = std::visit(copy, clip.what.value);
        if (copied && ports_.seen_copy)
            ports_.seen_copy();
        if (ports_.touch_clip)
            ports_.touch_clip(clip.id);
        deliver(alternate, copied);
    } else if (auto* emoji_row = item.as<Item::Emoji>()) {
        if (!emoji_row->emoji)
            return;
        std::string text(emoji_row->emoji->text);
        remember_emoji(text);
        bool copied = ports_.copy_text && ports_.copy_text(text);
        if (copied && ports_.seen_copy)
            ports_.seen_copy();
        deliver(alternate, copied);
    } else if (auto* repo_row = item.as<Item::Repo>()) {
        const dev::Repo& r = repo_row->repo;
        close(false);
        if (!alternate && r.web) {
            if (ports_.open_url)
                ports_.open_url(*r.web);
        } else if (auto entry = listing::Entry::from_path(r.root)) {
            go_entry(std::move(*entry), alternate, false);
        }
    }
    // Unfinished and Pending rows: nothing.
}

void QuickPanel::deliver(bool alternate, bool copied) {
    if (alternate) {
        close(true);
        return;
    }
    bool paste = paste_on_return();
    close(true);
    if (!paste || !copied)
        return;
    if (ports_.trusted && ports_.trusted()) {
        if (ports_.paste)
            ports_.paste(std::nullopt);
    } else if (ports_.note) {
        ports_.note("Copied", "Paste it with Ctrl+V: pasting straight into other apps needs an X11 session.",
                    std::nullopt);
    }
}

void QuickPanel::run_command(const commands::Command& command, std::size_t row, bool alternate) {
    const commands::Run& run = command.run;
    bool trusted = ports_.trusted && ports_.trusted();
    if (run.as<commands::Run::PastePlain>()) {
        auto text = ports_.clipboard_text ? ports_.clipboard_text() : std::nullopt;
        close(true);
        if (!text || text->empty()) {
            if (ports_.note)
                ports_.note("Nothing to Paste", "Copy some text first.", std::nullopt);
        } else if (trusted) {
            if (ports_.paste)
                ports_.paste(Resolved{*text, 0});
        } else if (ports_.copy_text) {
            ports_.copy_text(*text);
        }
    } else if (auto* paste = run.as<commands::Run::Paste>()) {
        std::string text = paste->text;
        close(true);
        if (trusted) {
            if (ports_.paste)
                ports_.paste(Resolved{std::move(text), 0});
        } else if (ports_.copy_text) {
            ports_.copy_text(text);
        }
    } else if (run.as<commands::Run::UseSelectedText>()) {
        if (!trusted) {
            if (ports_.note)
                ports_.note("Allow Accessibility", "Quick Open needs it to see what's selected in another app.",
                            std::nullopt);
            return;
        }
        auto text = ports_.selected_text ? ports_.selected_text() : std::nullopt;
        if (text && !text->empty()) {
            selected_text = std::move(text);
            replace_query({});
            return;
        }
        close(true);
        if (ports_.note)
            ports_.note("Nothing Selected", "Select some text in an app, then try again.", std::nullopt);
    } else if (auto* show = run.as<commands::Run::ShowMode>()) {
        set_mode(mode_from(show->mode));
    } else if (auto* ask = run.as<commands::Run::Ask>()) {
        replace_query(ask->prompt);
    } else if (auto* snippet = run.as<commands::Run::Snippet>()) {
        Resolved resolved = ports_.resolve_snippet ? ports_.resolve_snippet(snippet->text) : Resolved{snippet->text, 0};
        bool paste_wanted = !alternate && paste_on_return();
        close(true);
        if (paste_wanted && trusted) {
            if (ports_.paste)
                ports_.paste(std::move(resolved));
        } else if (ports_.copy_text) {
            ports_.copy_text(resolved.text);
        }
    } else {
        if (command.confirm && confirming != row) {
            confirming = row;
            confirm_act_.reset();
            question.reset();
            Q_EMIT changed();
            return;
        }
        commands::Run copy = run;
        close(false);
        if (ports_.run_command) {
            // Only a command that ran is remembered.
            auto runner = ports_.run_command;
            defer([runner, copy, key = command.key] {
                if (runner(copy) && key)
                    recent::chose(recent::Chosen::command(*key));
            });
        }
    }
}

void QuickPanel::defer(std::function<void()> fn) {
    if (ports_.defer)
        ports_.defer(std::move(fn));
    else
        ui::on_main(std::move(fn));
}

QuickPanel::Remembered QuickPanel::remember(const std::string& path) {
    if (ports_.lasting && !ports_.lasting(path))
        return {};
    return {true, recent::chose(recent::Chosen::path(path))};
}

void QuickPanel::go(listing::Entry entry, bool reveal) {
    go_entry(std::move(entry), reveal, false);
}

void QuickPanel::go_entry(listing::Entry entry, bool reveal, bool app) {
    bool folder = entry.is_dir && !listing::is_package(entry.path);
    // An application that didn't start was not used.
    if (app && !folder && !reveal && (!ports_.launch_app || !ports_.launch_app(entry.path)))
        return;
    const Remembered remembered = remember(entry.path);
    if (remembered.kept && ports_.record_use)
        ports_.record_use(entry.path);
    if (folder || reveal) {
        Handoff step{entry.path, origin, reveal, ports_.open_window};
        defer([step = std::move(step)] { step.run(); });
    } else if (!app && ports_.open_path) {
        // Only a file that opened stays recent; the panel is gone by the
        // time an open fails.
        std::function<void()> failed;
        if (remembered.kept)
            failed = [path = entry.path, was_at = remembered.was_at] {
                recent::take_back(recent::Chosen::path(path), was_at);
            };
        ports_.open_path(entry.path, std::move(failed));
    }
}

// ---- the ⌘K list

std::vector<Action> QuickPanel::actions() const {
    std::vector<Action> out;
    if (selected >= items.size())
        return out;
    const Item& item = items[selected];
    const std::string show_in = "Show in " + std::string(kAppName);
    auto tool = [](bool editor) -> std::optional<tools::Tool> {
        return settings::installed() ? tools::chosen(editor, settings::current()) : std::nullopt;
    };
    if (item.is<Item::Answer>()) {
        out.push_back({Act::CopyAnswer, "Copy Answer", "↩"});
    } else if (auto* card_row = item.as<Item::Card>()) {
        const Card& card = card_row->card;
        std::optional<Action> copy, link;
        if (card.copy)
            copy = Action{Act::Copy, std::string(card.copy_label), "↩"};
        if (card.link)
            link = Action{Act::OpenLink, std::string(card.link_label), "⌘↩"};
        if (card.link_first && link) {
            link->key = "↩";
            out.push_back(*link);
            if (copy) {
                copy->key = "⌘↩";
                out.push_back(*copy);
            }
        } else {
            if (copy)
                out.push_back(*copy);
            if (link)
                out.push_back(*link);
        }
    } else if (auto* command = item.as<Item::Command>()) {
        out.push_back({Act::Run, command->command.title, "↩"});
        if (quit_target(item)) {
            out.push_back({Act::Quit, "Quit", ""});
            out.push_back({Act::ForceQuit, "Force Quit", ""});
        }
    } else if (auto* app = item.as<Item::App>()) {
        out.push_back({Act::Open, "Open", "↩"});
        out.push_back({Act::ShowIn, show_in, "⌘↩"});
        if (quit_target(item)) {
            out.push_back({Act::Quit, "Quit", ""});
            out.push_back({Act::ForceQuit, "Force Quit", ""});
        }
        out.push_back({Act::CopyPath, "Copy Path", "⇧⌘C"});
        if (ports_.uninstall && ports_.uninstallable && ports_.uninstallable(app->entry.path))
            out.push_back({Act::Uninstall, "Uninstall\u2026", ""});
    } else if (item.is<Item::File>()) {
        out.push_back({Act::Open, "Open", "↩"});
        out.push_back({Act::ShowIn, show_in, "⌘↩"});
        if (auto t = tool(false))
            out.push_back({Act::OpenInTerminal, "Open in " + t->name, "⌘T"});
        if (auto e = tool(true))
            out.push_back({Act::OpenInEditor, "Open in " + e->name, "⌘E"});
        const listing::Entry& entry = item.as<Item::File>()->entry;
        if (ports_.quick_look && (!entry.is_dir || listing::is_package(entry.path))) {
            out.push_back({Act::QuickLook, "Quick Look", "⌘Y"});
            if (!entry.is_dir && ports_.set_wallpaper && ports_.is_image && ports_.is_image(entry.path))
                out.push_back({Act::SetDesktopPicture, "Set as Desktop Picture", ""});
            if (!entry.is_dir && ports_.send_nearby && ports_.nearby_device)
                if (auto device = ports_.nearby_device())
                    out.push_back({Act::AirDrop, "Send to " + *device, ""});
            if (!entry.is_dir && ports_.email)
                out.push_back({Act::Email, "Email", ""});
        }
        if (ports_.quick_actions)
            for (auto& a : ports_.quick_actions(entry))
                out.push_back(std::move(a));
        out.push_back({Act::CopyPath, "Copy Path", "⇧⌘C"});
        if (ports_.trash)
            out.push_back({Act::MoveToTrash, "Move to " + trash_name(), ""});
    } else if (auto* clip_row = item.as<Item::Clip>(); clip_row || item.is<Item::Emoji>()) {
        bool paste = paste_on_return();
        if (paste)
            out.push_back({Act::PasteTo, "Paste to " + front_app.value_or("the App"), "↩"});
        out.push_back({Act::Copy, "Copy to Clipboard", paste ? "⌘↩" : "↩"});
        if (clip_row && mode == Mode::Screenshots) {
            out.push_back({Act::Edit, "Edit", "⌘E"});
            out.push_back({Act::PinToScreen, "Pin to Screen", ""});
            const std::string folder = ports_.save_folder_name ? ports_.save_folder_name() : std::string("Folder");
            out.push_back({Act::SaveTo, "Save to " + folder, "⌘S"});
            out.push_back({Act::Delete, "Delete Screenshot", ""});
        } else if (clip_row) {
            if (std::holds_alternative<clips::What::Link>(clip_row->clip.what.value))
                out.push_back({Act::OpenLink, "Open Link", ""});
            if (clip_row->clip.pinned)
                out.push_back({Act::Unpin, "Unpin", ""});
            else
                out.push_back({Act::Pin, "Pin (Keep for Good)", ""});
            out.push_back({Act::Delete, "Delete from History", ""});
        }
    } else if (auto* repo_row = item.as<Item::Repo>()) {
        const dev::Repo& r = repo_row->repo;
        if (r.web)
            out.push_back({Act::OpenLink, "Open on GitHub", "↩"});
        if (auto e = tool(true))
            out.push_back({Act::OpenInEditor, "Open in " + e->name, "⌘E"});
        if (auto t = tool(false))
            out.push_back({Act::OpenInTerminal, "Open in " + t->name, "⌘T"});
        out.push_back({Act::ShowIn, show_in, "⌘↩"});
        if (r.branch)
            out.push_back({Act::CopyBranchName, "Copy Branch Name (" + *r.branch + ")", ""});
        out.push_back({Act::CopyPath, "Copy Path", "⇧⌘C"});
    }
    return out;
}

void QuickPanel::perform(Act act) {
    if (selected >= items.size())
        return;
    const Item& item = items[selected];
    std::optional<std::string> path;
    if (auto* app = item.as<Item::App>())
        path = app->entry.path;
    else if (auto* file = item.as<Item::File>())
        path = file->entry.path;
    else if (auto* r = item.as<Item::Repo>())
        path = r->repo.root;
    actions_at.reset();
    switch (act) {
        case Act::Open:
        case Act::CopyAnswer:
        case Act::Run:
        case Act::PasteTo:
            choose(selected, false);
            return;
        case Act::ShowIn:
            if (auto* r = item.as<Item::Repo>()) {
                // Reveal the repository folder itself, never its web page.
                auto entry = listing::Entry::from_path(r->repo.root);
                close(false);
                if (entry)
                    go_entry(std::move(*entry), true, false);
                return;
            }
            choose(selected, true);
            return;
        case Act::Copy:
            if (auto* card_row = item.as<Item::Card>()) {
                Card card = card_row->card;
                copy_card(card);
                close(true);
            } else {
                choose(selected, true);
            }
            return;
        case Act::OpenLink:
            if (auto* card_row = item.as<Item::Card>(); card_row && card_row->card.link) {
                std::string link = *card_row->card.link;
                if (ports_.open_url)
                    ports_.open_url(link);
                close(false);
            } else if (auto* r = item.as<Item::Repo>(); r && r->repo.web) {
                std::string web = *r->repo.web;
                close(false);
                if (ports_.open_url)
                    ports_.open_url(web);
            } else if (auto* c = item.as<Item::Clip>()) {
                if (auto* link = std::get_if<clips::What::Link>(&c->clip.what.value)) {
                    std::string url = link->url;
                    close(false);
                    if (ports_.open_url)
                        ports_.open_url(url);
                }
            }
            return;
        case Act::CopyPath:
            if (path) {
                if (ports_.copy_text)
                    ports_.copy_text(*path);
                close(true);
            }
            return;
        case Act::CopyBranchName:
            if (auto* r = item.as<Item::Repo>(); r && r->repo.branch) {
                if (ports_.copy_text)
                    ports_.copy_text(*r->repo.branch);
                close(true);
            }
            return;
        case Act::OpenInTerminal:
        case Act::OpenInEditor:
            if (path && settings::installed()) {
                bool editor = act == Act::OpenInEditor;
                if (auto t = tools::chosen(editor, settings::current())) {
                    remember(*path);
                    std::string entry_path = t->path, target = *path;
                    close(false);
                    std::vector<std::string> paths{target};
                    tools::open(entry_path, editor, paths);
                }
            }
            return;
        case Act::ConvertToJpeg:
        case Act::ConvertToPng:
        case Act::ConvertToHeic:
        case Act::CreatePdf:
        case Act::MakeSmaller:
        case Act::CompressPdf:
        case Act::CombineIntoPdf:
        case Act::ConvertToMp4:
        case Act::RemoveBackground:
        case Act::CopyText:
            if (item.is<Item::File>() && path && ports_.quick_action) {
                std::string target = *path;
                auto run = ports_.quick_action;
                // Where the new file is: over the tab the panel came from, or
                // in a new window, as Show in does.
                auto show = [origin = origin, open_window = ports_.open_window](const std::string& made) {
                    Handoff{made, origin, true, open_window}.run();
                };
                close(true);
                run(act, target, std::move(show));
            }
            return;
        case Act::SetDesktopPicture:
            if (path && ports_.set_wallpaper && item.is<Item::File>()) {
                auto set = ports_.set_wallpaper;
                auto note = ports_.note;
                const std::string target = *path;
                close(true);
                const auto error = set(target);
                if (note) {
                    if (error)
                        note("Couldn't Set the Desktop Picture", *error, std::nullopt);
                    else
                        note("Desktop Picture Set", std::filesystem::path(target).filename().string(), std::nullopt);
                }
            }
            return;
        case Act::Email:
            if (path && ports_.email && item.is<Item::File>()) {
                auto email = ports_.email;
                auto note = ports_.note;
                const std::string target = *path;
                close(true);
                // The mail program's answer takes a moment: asked off the main thread.
                ui::background([email, note, target] {
                    if (!email(target) && note)
                        ui::on_main([note] { note("Can't Send It by email", "No mail program took it.", std::nullopt); });
                });
            }
            return;
        case Act::AirDrop:
            if (path && ports_.send_nearby && item.is<Item::File>()) {
                auto send = ports_.send_nearby;
                auto note = ports_.note;
                const std::string target = *path;
                close(true);
                ui::background([send, note, target] {
                    if (!send(target) && note)
                        ui::on_main([note] { note("Can't Send It", "No nearby device took it.", std::nullopt); });
                });
            }
            return;
        case Act::QuickLook:
            if (path && ports_.quick_look && item.is<Item::File>()) {
                auto look = ports_.quick_look;
                std::string target = *path;
                close(false);
                look(target);
            }
            return;
        case Act::MoveToTrash: {
            if (!path || !item.is<Item::File>() || !ports_.trash)
                break;
            const std::string name = shown_name(*path);
            if (!asked(act, "Move \u201c" + name + "\u201d to the " + trash_name() + "? Enter moves it."))
                return;
            if (auto error = ports_.trash(*path)) {
                // The rows of the query run below clear the notice: the note keeps it.
                notice = *error;
                if (ports_.note)
                    ports_.note("Couldn't Move to the " + trash_name(), *error, std::nullopt);
                trashed_at_.reset();
            } else {
                trashed_at_ = query;
                trashed_.insert(*path);
                last_trashed_ = *path;
                // The card outlives the panel: it says where Ctrl+Z still reaches.
                const bool window = ports_.trash_undo_in_window && ports_.trash_undo_in_window();
                if (ports_.note)
                    ports_.note("Moved to the " + trash_name(),
                                "\u201c" + name + "\u201d. " +
                                    (window ? "Ctrl+Z here or in the file window puts it back."
                                            : "Ctrl+Z in Quick Open puts it back."),
                                std::nullopt);
            }
            find();
            return;
        }
        case Act::Quit:
        case Act::ForceQuit: {
            const auto pid = quit_target(item);
            if (pid && act == Act::ForceQuit) {
                std::string name;
                if (const auto* app = item.as<Item::App>())
                    name = app->entry.name.str();
                else if (const auto* command = item.as<Item::Command>())
                    name = command->command.title;
                if (!asked(act, "Force quit \u201c" + name + "\u201d? Its unsaved work is lost. Enter quits it."))
                    return;
            }
            close(true);
            if (pid && ports_.run_command) {
                auto runner = ports_.run_command;
                const commands::Run run = commands::Run::QuitApp{*pid, act == Act::ForceQuit};
                defer([runner, run] { runner(run); });
            }
            return;
        }
        case Act::Uninstall:
            // The uninstaller asks before it moves anything to the Trash.
            if (item.is<Item::App>() && path && ports_.uninstall) {
                auto open = ports_.uninstall;
                close(false);
                open(*path);
            }
            return;
        case Act::Edit:
        case Act::PinToScreen:
        case Act::SaveTo: {
            auto shot = shot_path(item);
            if (!shot)
                return;
            auto edit = ports_.edit_shot;
            auto pin = ports_.pin_shot;
            auto save = ports_.save_shot;
            auto note = ports_.note;
            close(true);
            if (act == Act::Edit) {
                if (edit)
                    edit(*shot);
            } else if (act == Act::PinToScreen) {
                if (pin)
                    pin(*shot);
            } else {
                std::string out;
                const bool saved = save && save(*shot, out);
                if (note)
                    note(saved ? "Saved" : "Couldn't Save",
                         saved || !out.empty() ? out : std::string("The copy couldn't be made."), std::nullopt);
            }
            return;
        }
        case Act::Pin:
        case Act::Unpin:
            if (auto* c = item.as<Item::Clip>(); c && mode != Mode::Screenshots) {
                if (ports_.pin_clip)
                    ports_.pin_clip(c->clip.id, act == Act::Pin);
                find();
            }
            return;
        case Act::Delete:
            if (auto* c = item.as<Item::Clip>()) {
                // Deleting asks first: the row turns to a question the next
                // Delete or Enter confirms and Escape cancels.
                if (confirming != selected) {
                    confirming = selected;
                    confirm_act_.reset();
                    question.reset();
                    Q_EMIT changed();
                    return;
                }
                confirming.reset();
                if (mode == Mode::Screenshots) {
                    if (auto shot = shot_path(item); shot && ports_.delete_shot)
                        ports_.delete_shot(*shot);
                } else if (ports_.remove_clip) {
                    ports_.remove_clip(c->clip.id);
                }
                find();
            }
            return;
        default:
            break;  // actions this list does not offer
    }
    Q_EMIT changed();
}

void QuickPanel::drop_trashed() {
    // The index may not have seen the move yet: rows of files this panel
    // moved to the Trash go, and headers left without rows with them.
    for (std::size_t i = items.size(); i-- > 0;) {
        const auto* file = items[i].as<Item::File>();
        if (!file || !trashed_.contains(file->entry.path))
            continue;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        for (Section& section : sections)
            if (section.start > i)
                --section.start;
    }
    for (std::size_t k = sections.size(); k-- > 0;) {
        const std::size_t end = k + 1 < sections.size() ? sections[k + 1].start : items.size();
        if (sections[k].start >= end)
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

std::string QuickPanel::trash_name() const {
    return ports_.trash_word ? ports_.trash_word() : std::string("Trash");
}

bool QuickPanel::asked(Act act, std::string text) {
    if (confirming == selected && confirm_act_ == act && question) {
        confirming.reset();
        confirm_act_.reset();
        question.reset();
        return true;
    }
    confirming = selected;
    confirm_act_ = act;
    question = std::move(text);
    Q_EMIT changed();
    return false;
}

std::optional<std::int32_t> QuickPanel::running_pid(const std::string& desktop_file) const {
    return ports_.running_pid ? ports_.running_pid(desktop_file) : std::nullopt;
}

std::optional<std::int32_t> QuickPanel::quit_target(const Item& item) const {
    if (const auto* app = item.as<Item::App>())
        return running_pid(app->entry.path);
    if (const auto* command = item.as<Item::Command>())
        if (const auto* quit = command->command.run.as<commands::Run::QuitApp>(); quit && !quit->force && quit->pid > 0)
            return quit->pid;
    return std::nullopt;
}

std::optional<std::string> QuickPanel::shot_path(const Item& item) {
    auto* c = item.as<Item::Clip>();
    if (!c)
        return std::nullopt;
    auto* image = std::get_if<clips::What::Image>(&c->clip.what.value);
    if (!image || !std::filesystem::path(image->file).is_absolute())
        return std::nullopt;
    return image->file;
}

}  // namespace quick_panel

#pragma once
// Fake ports for the launcher controller: a producer answering from a table
// (optionally held back until released), a fetcher with its own gate, a plain
// row layout, and every effect recorded instead of done.

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quick_panel/quick_panel.h"
#include "search/search.h"

namespace quick_panel::testing {

inline Item answer(std::string title) {
    std::string copy = "=" + title;
    return Item::Answer{std::move(title), std::move(copy), "", "Answer", "equal", 0x123456};
}

inline std::string title_of(const Item& item) {
    if (auto* a = item.as<Item::Answer>())
        return a->title;
    if (auto* c = item.as<Item::Command>())
        return c->command.title;
    if (auto* p = item.as<Item::Pending>())
        return "pending:" + p->title;
    if (auto* u = item.as<Item::Unfinished>())
        return "hint:" + u->typed;
    if (auto* e = item.as<Item::Emoji>())
        return std::string(e->emoji->text);
    if (auto* f = item.as<Item::File>())
        return f->entry.path;
    if (auto* a = item.as<Item::App>())
        return a->entry.path;
    if (auto* c = item.as<Item::Card>())
        return "card:" + c->card.title;
    return "?";
}

inline std::vector<std::string> titles(const Items& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(title_of(i));
    return out;
}

// A gate worker threads wait at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Lines as the view lays them out: a header before each section's first row,
// emoji in grid lines of up to 9 per section, cards as sized rows of 100.
inline Lines plain_layout(const Items& items, const Sections& sections) {
    Lines out;
    std::size_t i = 0;
    std::size_t next_section = 0;
    while (i < items.size()) {
        while (next_section < sections.size() && sections[next_section].start <= i) {
            out.push_back(Line::Header{sections[next_section].title});
            ++next_section;
        }
        std::size_t section_end = next_section < sections.size() ? sections[next_section].start : items.size();
        if (items[i].is<Item::Emoji>()) {
            std::size_t end = i;
            while (end < section_end && end - i < 9 && items[end].is<Item::Emoji>())
                ++end;
            out.push_back(Line::Grid{i, end});
            i = end;
        } else if (items[i].is<Item::Card>()) {
            out.push_back(Line::Sized{i, 100});
            ++i;
        } else {
            out.push_back(Line::Row{i});
            ++i;
        }
    }
    return out;
}

// What the producer and fetcher touch from worker threads. Shared with the
// ports so a job still running when a test ends never touches a freed fake.
struct Worker {
    std::mutex mutex;
    std::map<std::string, Output> answers;               // by query
    std::optional<Output> fallback;                      // for other queries; none: no rows
    std::map<std::string, std::shared_ptr<Gate>> holds;  // queries held until their gate opens
    std::vector<std::string> asked;                      // queries the producer saw, in order
    std::atomic<int> finished{0};                        // producer calls that returned
    std::map<std::string, bool> stopped_after;           // whether a query was superseded when it returned
    std::vector<Mode> modes;
    std::vector<Extra> extras;
    std::shared_ptr<Gate> fetch_gate;  // fetches wait here when set
    std::function<Items(const Fetch&)> fetcher;
};

struct Fake {
    std::shared_ptr<search::Search> search = std::make_shared<search::Search>(nullptr, "/home/fake", nullptr, nullptr);
    bool search_on = true;
    std::chrono::milliseconds fetch_wait{60'000};  // the fetch always wins unless a test shortens it

    std::shared_ptr<Worker> worker = std::make_shared<Worker>();
    std::mutex& mutex = worker->mutex;
    std::map<std::string, Output>& answers = worker->answers;
    std::optional<Output>& fallback = worker->fallback;
    std::map<std::string, std::shared_ptr<Gate>>& holds = worker->holds;
    std::vector<std::string>& asked = worker->asked;
    std::atomic<int>& finished = worker->finished;
    std::map<std::string, bool>& stopped_after = worker->stopped_after;
    std::vector<Mode>& modes = worker->modes;
    std::vector<Extra>& extras = worker->extras;
    std::shared_ptr<Gate>& fetch_gate = worker->fetch_gate;
    std::function<Items(const Fetch&)>& fetcher = worker->fetcher;

    // Effects.
    std::vector<std::string> copied, urls, opened, launched, notes, ran, events;
    std::vector<std::pair<std::string, std::optional<std::string>>> navigated, windows;
    std::vector<std::optional<Resolved>> pasted;
    std::vector<std::uint64_t> touched;
    std::vector<std::string> used;
    int closes = 0, hand_backs = 0;
    bool trusted = true;
    bool origin_alive = true;
    bool runs = true;  // what the command runner answers: false when the command couldn't run
    std::optional<std::string> clipboard;
    std::optional<std::string> selection;
    std::optional<std::string> ghost;

    void answer(const std::string& query, Output out) {
        std::lock_guard l(mutex);
        answers[query] = std::move(out);
    }
    std::shared_ptr<Gate> hold(const std::string& query) {
        std::lock_guard l(mutex);
        return holds[query] = std::make_shared<Gate>();
    }
    std::vector<std::string> seen() {
        std::lock_guard l(mutex);
        return asked;
    }

    Ports ports() {
        Ports p;
        p.search = [this] { return search_on ? search : nullptr; };
        p.produce = [w = worker](std::string q, Mode m, const search::Search*, Extra extra, const ui::StopFlag& stop) {
            auto& [mutex, answers, fallback, holds, asked, finished, stopped_after, modes, extras, fetch_gate,
                   fetcher] = *w;
            {
                std::lock_guard l(mutex);
                modes.push_back(m);
                extras.push_back(extra);
            }
            std::shared_ptr<Gate> gate;
            Output out;
            {
                std::lock_guard l(mutex);
                asked.push_back(q);
                if (auto it = holds.find(q); it != holds.end())
                    gate = it->second;
                if (auto it = answers.find(q); it != answers.end())
                    out = it->second;
                else if (fallback)
                    out = *fallback;
            }
            if (gate)
                gate->wait();
            {
                std::lock_guard l(mutex);
                stopped_after[q] = stop.stopped();
            }
            ++finished;
            return out;
        };
        p.fetch = [w = worker](const Fetch& f) {
            auto gate = w->fetch_gate;
            auto& fetch_gate = gate;
            auto& fetcher = w->fetcher;
            if (fetch_gate)
                fetch_gate->wait();
            return fetcher ? fetcher(f) : Items{};
        };
        p.lay_out = plain_layout;
        p.fetch_wait = fetch_wait;
        p.ghost = [this](const QuickPanel&) { return ghost; };
        p.close = [this](bool hand_back) {
            ++closes;
            hand_backs += hand_back;
            events.push_back(hand_back ? "close+hand back" : "close");
        };
        p.defer = [this](std::function<void()> fn) {
            events.push_back("deferred");
            fn();
        };
        p.copy_text = [this](const std::string& t) {
            copied.push_back(t);
            return true;
        };
        p.copy_image = [this](const std::string& path) {
            copied.push_back("image:" + path);
            return ::access(path.c_str(), R_OK) == 0;
        };
        p.copy_secret = [this](const std::string& t) {
            copied.push_back("secret:" + t);
            return true;
        };
        p.copy_files = [this](const std::vector<std::string>& paths) {
            copied.push_back("files:" + std::to_string(paths.size()));
            return true;
        };
        p.clipboard_text = [this] { return clipboard; };
        p.open_url = [this](const std::string& u) { urls.push_back(u); };
        p.open_path = [this](const std::string& path, std::function<void()>) { opened.push_back(path); };
        p.launch_app = [this](const std::string& path) {
            launched.push_back(path);
            return true;
        };
        p.open_window = [this](const std::string& folder, const std::optional<std::string>& select) {
            windows.emplace_back(folder, select);
        };
        p.trusted = [this] { return trusted; };
        p.paste = [this](std::optional<Resolved> r) {
            pasted.push_back(std::move(r));
            events.push_back("paste");
        };
        p.note = [this](const std::string& title, const std::string&, const std::optional<std::string>&) {
            notes.push_back(title);
        };
        p.selected_text = [this] { return selection; };
        p.resolve_snippet = [](const std::string& text) {
            auto mark = text.find("{cursor}");
            if (mark == std::string::npos)
                return Resolved{text, 0};
            std::string out = text.substr(0, mark) + text.substr(mark + 8);
            return Resolved{out, out.size() - mark};
        };
        p.run_command = [this](const commands::Run& run) {
            if (auto* u = run.as<commands::Run::OpenUrl>())
                ran.push_back("open-url:" + u->address);
            else if (auto* settings = run.as<commands::Run::OpenSettings>())
                ran.push_back("settings:" + settings->page);
            else
                ran.push_back("run");
            return runs;
        };
        p.touch_clip = [this](std::uint64_t id) { touched.push_back(id); };
        p.record_use = [this](const std::string& path) { used.push_back(path); };
        return p;
    }

    Origin origin() {
        Origin o;
        o.navigate = [this](const std::string& folder, const std::optional<std::string>& select) {
            if (!origin_alive)
                return false;
            navigated.emplace_back(folder, select);
            return true;
        };
        return o;
    }
};

}  // namespace quick_panel::testing

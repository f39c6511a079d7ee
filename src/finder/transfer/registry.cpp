#include "finder/transfer/registry.h"

#include <algorithm>

#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "finder/trash_cmd.h"
#include "ui/executor.h"

namespace finder::transfer {

Registry& Registry::instance() {
    static auto* registry = new Registry(QCoreApplication::instance());
    return *registry;
}

Registry::Registry(QObject* parent)
    : QObject(parent),
      now_([] { return Clock::now(); }),
      runner_([](std::function<void()> fn) { ui::background(std::move(fn)); }) {
    timer_.setInterval(kTick);
    connect(&timer_, &QTimer::timeout, this, &Registry::tick);
}

void Registry::attach(Finder* tab) {
    if (!attached_.insert(tab).second)
        return;
    connect(tab, &Finder::transfer_requested, this,
            [this, tab](const std::vector<std::string>& paths, const std::string& dest, int mode, Finder* acting,
                        const std::function<void()>& ended) {
                transfer(tab, paths, dest, static_cast<std::uint8_t>(mode), acting, ended);
            });
    connect(tab, &QObject::destroyed, this, [this, tab, key = static_cast<const Finder*>(tab)] {
        tell_dropped(key);
        plans_.erase(key);
        plan_acting_.erase(key);
        plan_ended_.erase(key);
        attached_.erase(tab);
    });
    QPointer<Registry> self(this);
    tab->set_jobs_query([self, tab] { return self && !self->jobs(tab).empty(); });
    tab->set_undo_runner([self, tab](bool redo) {
        if (self)
            self->run_undo(tab, redo);
    });
    tab->set_trash_runner([self, tab](std::vector<std::string> paths, std::optional<std::vector<std::string>> next) {
        if (self)
            self->run_trash(tab, std::move(paths), std::move(next));
    });
    tab->set_put_back_runner([self, tab](std::vector<std::string> paths, std::optional<std::vector<std::string>> next) {
        if (self)
            self->run_put_back(tab, std::move(paths), std::move(next));
    });
    tab->set_command_runner([self](std::string what, Finder::CommandWork work) {
        if (self)
            self->run_command(std::move(what), std::move(work));
    });
    tab->set_prompt_query([self, tab] { return self && self->conflicts(tab) != nullptr; });
}

void Registry::transfer(Finder* tab, const std::vector<std::string>& paths, const std::string& dest, std::uint8_t mode,
                        Finder* acting, Ended ended) {
    // One question at a time: while a plan waits for answers, the tab starts
    // no other copy or move.
    if (paths.empty() || plans_.count(tab))
        return;
    Plan p = plan(paths, dest, mode);
    if (p.notice) {
        tab->show_notice(*p.notice);
        return;
    }
    if (auto waiting = waiting_plan(p.items, dest)) {
        plans_[tab] = std::move(*waiting);
        plan_acting_[tab] = acting;
        plan_ended_[tab] = std::move(ended);
        Q_EMIT changed(tab);
        return;
    }
    if (!p.items.empty())
        run_transfer(tab, keep_both(p.items), dest, acting, std::move(ended));
}

void Registry::resolve(Finder* tab, std::uint8_t answer) {
    Q_EMIT changed(tab);
    auto it = plans_.find(tab);
    if (it == plans_.end())
        return;
    Pairs pairs;
    Outcome outcome = transfer::resolve(it->second, answer, &pairs);
    if (outcome == Outcome::Waiting) {
        Q_EMIT changed(tab);
        return;
    }
    std::string folder = it->second.folder;
    plans_.erase(it);
    QPointer<Finder> acting;
    if (auto a = plan_acting_.find(tab); a != plan_acting_.end()) {
        acting = a->second;
        plan_acting_.erase(a);
    }
    Ended ended;
    if (auto e = plan_ended_.find(tab); e != plan_ended_.end()) {
        ended = std::move(e->second);
        plan_ended_.erase(e);
    }
    Q_EMIT changed(tab);
    if (outcome == Outcome::Run)
        run_transfer(tab, std::move(pairs), folder, acting, std::move(ended));
}

void Registry::toggle_apply_all(Finder* tab) {
    auto it = plans_.find(tab);
    if (it == plans_.end())
        return;
    it->second.apply_to_all = !it->second.apply_to_all;
    Q_EMIT changed(tab);
}

bool Registry::drop_plan(Finder* tab) {
    plan_acting_.erase(tab);
    plan_ended_.erase(tab);
    bool had = plans_.erase(tab) > 0;
    if (had)
        Q_EMIT changed(tab);
    return had;
}

void Registry::tell_dropped(const Finder* key) {
    auto it = plans_.find(key);
    if (it == plans_.end())
        return;
    const std::string detail = dropped_text(it->second);
    // The drag's source tab, when it is still open, says it in its status line.
    if (auto a = plan_acting_.find(key); a != plan_acting_.end() && a->second) {
        a->second->show_notice(detail);
        return;
    }
    // Told from the event loop: a tab goes while its window is being torn
    // down, and one closed by quitting tells nothing.
    QMetaObject::invokeMethod(
        this,
        [this, title = job_title(keep_both(it->second.items), it->second.folder), detail] {
            if (notice_)
                notice_(title, detail);
        },
        Qt::QueuedConnection);
}

std::uint64_t Registry::add_job(Finder* tab, std::string title) {
    Job job;
    job.id = ++next_job_id_;
    job.progress = std::make_shared<fileops::Progress>();
    job.title = std::move(title);
    job.started = now_();
    jobs_.push_back(Entry{job, QPointer<Finder>(tab), tab, {}, {}});
    if (!timer_.isActive())
        timer_.start();
    return job.id;
}

QPointer<Finder> Registry::end_job(std::uint64_t id) {
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Entry& e) { return e.job.id == id; });
    if (it == jobs_.end())
        return nullptr;
    QPointer<Finder> tab = it->tab;
    jobs_.erase(it);
    if (jobs_.empty())
        timer_.stop();
    return tab;
}

void Registry::job_ended() {
    for (Finder* tab : attached_)
        tab->read_free_space();
}

void Registry::run_transfer(Finder* tab, Pairs pairs, const std::string& dest, Finder* acting, Ended ended) {
    if (pairs.empty())
        return;
    const std::uint64_t id = add_job(tab, job_title(pairs, dest));
    jobs_.back().acting = acting;
    jobs_.back().ended = std::move(ended);
    for (const auto& [item, resolve] : pairs)
        jobs_.back().sources.push_back(item.from);
    auto progress = jobs_.back().job.progress;
    QPointer<Registry> self(this);
    runner_([self, id, progress, pairs = std::move(pairs)] {
        Finished result = run_job(pairs, *progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, result = std::move(result)]() mutable {
                if (self)
                    self->finish(id, std::move(result));
            },
            Qt::QueuedConnection);
    });
    Q_EMIT changed(tab);
}

void Registry::finish(std::uint64_t id, Finished result) {
    QPointer<Finder> acting;
    std::string title;
    std::vector<std::string> sources;
    bool stopped = false;
    Ended ended;
    for (auto& e : jobs_) {
        if (e.job.id == id) {
            acting = e.acting;
            title = e.job.title;
            sources = std::move(e.sources);
            stopped = e.job.progress->cancelled.load();
            ended = std::move(e.ended);
        }
    }
    QPointer<Finder> tab = end_job(id);
    if (ended)
        ended();
    job_ended();
    // A failure, else what was left out.
    const std::optional<std::string>& told = result.error ? result.error : result.left_out;
    if (!tab && !acting) {
        // The tabs closed: the work is done on disk; only what went wrong is told.
        if (told && !stopped && notice_)
            notice_(title, *told);
        return;
    }
    std::vector<std::string> reload = folders_to_reload(result.done);
    undo::Op op = undo::Op::of(result.done.moves, result.done.made).named(result.done.moves.empty() ? "Copy" : "Move");
    // A copy is named after what was copied (“report.pdf”, not “report copy.pdf”)
    // when every item was.
    if (result.done.moves.empty() && result.done.made.size() == sources.size())
        op.subject = undo::subject_of(sources);
    Finder* book = acting ? acting.data() : tab.data();
    // Folders expanded in a tab's list stay expanded where they went.
    for (const auto& [from, to] : result.done.moves) {
        if (tab)
            tab->carry_expanded(from, to);
        if (acting && acting != tab)
            acting->carry_expanded(from, to);
    }
    if (tab)
        tab->select_when_listed(op.results());
    book->record(std::move(op));
    if (acting)
        acting->reload_folders(reload);
    if (tab) {
        if (told)
            tab->show_notice(*told);
        tab->reload_folders(reload);
        Q_EMIT changed(tab);
    } else if (told) {
        acting->show_notice(*told);
    }
}

void Registry::run_undo(Finder* tab, bool redo) {
    if (tab->undoing)
        return;
    auto op = tab->history.take(redo);
    if (!op)
        return;
    std::vector<std::pair<std::string, std::string>> back;
    for (auto it = op->moves.rbegin(); it != op->moves.rend(); ++it)
        back.emplace_back(it->to, it->from);
    // A copy's undo only moves what it made to the Trash.
    std::vector<std::string> made;
    for (const auto& m : op->made)
        made.push_back(m.path);
    std::string title = back.empty() ? trash_title(made) : undo_title(back);
    const std::uint64_t id = add_job(tab, title);
    // Every step goes into the Trash (a rename there): no bytes to count, the row counts steps.
    const bool counts_items =
        std::all_of(op->moves.begin(), op->moves.end(), [](const undo::Move& mv) { return trash::contains(mv.from); });
    jobs_.back().job.counts_items = counts_items;
    auto progress = jobs_.back().job.progress;
    tab->undoing = true;
    QPointer<Registry> self(this);
    runner_([self, id, progress, redo, counts_items, title = std::move(title), op = std::move(*op)]() mutable {
        undo::Ports ports = undo::Ports::system(*progress);
        // Every step a put into the Trash, or every move back a rename
        // however big the item: the row counts steps (bytes would read
        // "Zero bytes" for empty files).
        if (counts_items || !undo::crosses_devices(op)) {
            progress->total = op.moves.size() + op.made.size();
            progress->counts_items = true;
            ports.trash = [progress, put = ports.trash](const std::string& path) {
                auto moved = put(path);
                if (moved.ok())
                    progress->done.fetch_add(1);
                return moved;
            };
            ports.move = [progress](const std::string& from, const std::string& to) {
                fileops::Progress renamed;  // its bytes don't count here
                auto moved = trash::move(from, to, renamed);
                if (moved.ok())
                    progress->done.fetch_add(1);
                return moved;
            };
        } else {
            progress->total = undo::bytes_moved_back(op, progress->cancelled);
        }
        undo::Reverted done = undo::revert(op, ports, redo);
        const bool stopped = progress->cancelled.load();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, redo, stopped, title = std::move(title), op = std::move(op), done = std::move(done)]() mutable {
                if (!self)
                    return;
                QPointer<Finder> tab = self->end_job(id);
                self->job_ended();
                if (!tab) {
                    // The tab closed, and its history with it: only a failure is told.
                    if (done.error && !stopped && self->notice_)
                        self->notice_(title, *done.error);
                    return;
                }
                tab->undoing = false;
                if (stopped && done.redo.empty()) {
                    // Stopped before anything moved: the entry stays to be undone later.
                    tab->history.restore(redo, std::move(op));
                    if (done.error)
                        tab->show_notice(*done.error);
                    Q_EMIT self->changed(tab);
                    return;
                }
                tab->apply_undo_step(tab->history.settle(redo, op, std::move(done)));
                Q_EMIT self->changed(tab);
            },
            Qt::QueuedConnection);
    });
    Q_EMIT changed(tab);
}

void Registry::run_items(Finder* tab, std::string title, std::size_t total, ItemWork work) {
    const std::uint64_t id = add_job(tab, title);
    jobs_.back().job.counts_items = true;
    auto progress = jobs_.back().job.progress;
    progress->total = total;
    QPointer<Registry> self(this);
    runner_([self, id, progress, title = std::move(title), work = std::move(work)] {
        Booking book = work(*progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, progress, title, book = std::move(book)] {
                if (!self)
                    return;
                QPointer<Finder> tab = self->end_job(id);
                self->job_ended();
                const std::optional<std::string> untold = book(tab.data());
                if (!tab && untold && !progress->cancelled.load() && self->notice_)
                    self->notice_(title, *untold);
                if (tab)
                    Q_EMIT self->changed(tab);
            },
            Qt::QueuedConnection);
    });
    Q_EMIT changed(tab);
}

void Registry::run_trash(Finder* tab, std::vector<std::string> paths, std::optional<std::vector<std::string>> next) {
    if (paths.empty())
        return;
    std::string title = trash_title(paths);
    const std::size_t total = paths.size();
    run_items(tab, std::move(title), total,
              [paths = std::move(paths), next = std::move(next)](fileops::Progress& progress) -> Booking {
                  trash_cmd::Trashed done = trash_cmd::trash_items(paths, {}, &progress);
                  return [done, next](Finder* tab) -> std::optional<std::string> {
                      if (tab) {
                          tab->finish_trash(done, next);
                          return std::nullopt;
                      }
                      // The tab closed: the items stay in the Trash, and Put Back knows them.
                      places::remember_trashed(done.moved);
                      return done.error;
                  };
              });
}

void Registry::run_put_back(Finder* tab, std::vector<std::string> paths, std::optional<std::vector<std::string>> next) {
    if (paths.empty())
        return;
    std::string title = put_back_title(paths);
    const std::size_t total = paths.size();
    run_items(tab, std::move(title), total,
              [paths = std::move(paths), next = std::move(next)](fileops::Progress& progress) -> Booking {
                  trash_cmd::PutBack done = trash_cmd::put_back_items(paths, places::trash_records(), {}, &progress);
                  return [done, next](Finder* tab) -> std::optional<std::string> {
                      if (tab) {
                          tab->finish_put_back(done, next);
                          return std::nullopt;
                      }
                      // The tab closed: the items are back, and Put Back forgets them.
                      std::vector<std::string> back;
                      for (const auto& [in_trash, original] : done.moved)
                          back.push_back(in_trash);
                      places::forget_trashed(back);
                      return done.notice;
                  };
              });
}

void Registry::run_command(std::string what, Work work) {
    const std::uint64_t id = ++next_job_id_;
    auto progress = std::make_shared<fileops::Progress>();
    commands_.push_back(Command{id, what, progress});
    QPointer<Registry> self(this);
    runner_([self, id, what = std::move(what), progress, work = std::move(work)] {
        auto then = work(*progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, what, progress, then = std::move(then)] {
                if (self)
                    std::erase_if(self->commands_, [id](const Command& c) { return c.id == id; });
                const std::optional<std::string> untold = then ? then() : std::nullopt;
                if (self)
                    self->job_ended();
                if (untold && self && self->notice_ && !progress->cancelled.load())
                    self->notice_(what, *untold);
            },
            Qt::QueuedConnection);
    });
}

void Registry::stop(std::uint64_t job_id) {
    for (auto& e : jobs_) {
        if (e.job.id == job_id)
            e.job.progress->cancelled.store(true);
    }
}

void Registry::stop_all() {
    for (auto& e : jobs_)
        e.job.progress->cancelled.store(true);
    for (auto& c : commands_)
        c.progress->cancelled.store(true);
}

void Registry::tick() {
    std::vector<Finder*> tabs;
    for (auto& e : jobs_) {
        if (e.tab && std::find(tabs.begin(), tabs.end(), e.tab.data()) == tabs.end())
            tabs.push_back(e.tab);
    }
    for (auto* tab : tabs)
        Q_EMIT changed(tab);
    if (jobs_.empty())
        timer_.stop();
}

const Conflicts* Registry::conflicts(const Finder* tab) const {
    auto it = plans_.find(tab);
    return it == plans_.end() ? nullptr : &it->second;
}

std::vector<Job> Registry::jobs(const Finder* tab) const {
    std::vector<Job> out;
    for (const auto& e : jobs_) {
        if (e.tab && e.key == tab)
            out.push_back(e.job);
    }
    return out;
}

std::vector<Job> Registry::shown_jobs(const Finder* tab) const {
    std::vector<Job> out;
    auto now = now_();
    for (auto& job : jobs(tab)) {
        if (row_shown(job, now))
            out.push_back(std::move(job));
    }
    return out;
}

std::size_t Registry::running() const {
    return jobs_.size() + commands_.size();
}

std::vector<std::string> Registry::running_commands() const {
    std::vector<std::string> out;
    for (const auto& c : commands_) {
        if (std::find(out.begin(), out.end(), c.what) == out.end())
            out.push_back(c.what);
    }
    return out;
}

}  // namespace finder::transfer

#pragma once
// finder::transfer::Registry: the application's copy and move jobs and the
// tabs' waiting conflict plans. A tab hands it a request (attach connects
// Finder::transfer_requested); the registry plans it, keeps a plan with
// conflicts waiting for the tab's prompt (one at a time: the tab is
// blocked until it is answered), and runs each job's worker on the
// background pool. When a job ends, its tab (if it still exists) removes the
// job, selects the results, shows any error as the notice and reloads the
// touched folders; the undo step (also for a partial or stopped job) goes to
// the acting tab of the request (a drop's drag source) while it exists, else
// to the job's tab. The registry outlives tabs: a job of a closed tab runs to its end
// on disk and still counts in running(); only its tab-side completion is
// dropped. A closed tab's waiting plan is dropped, and that nothing was
// transferred is told (in the drag's source tab, else by the notice).
// Reverts that copy items back across devices run here too, as jobs with
// rows (run_undo), and so do big Move to Trash and Put Back requests
// (run_trash, run_put_back).
//
// The tabs' named file commands (Compress, Extract, Duplicate, Make Alias,
// New Folder, quick actions) run here too (run_command), without rows:
// they count in running() and stop_all() stops them, so quitting can ask
// about them and wait for their hidden temporary items to go.
//
// changed(tab) asks the tab's views to redraw its rows or prompt; it fires
// every 150 ms while the tab has jobs, and after every change. When any job
// or command ends, every attached tab reads its free space again.
//
// Main thread only. The clock and the executor are replaceable for tests.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "finder/transfer/transfer.h"

namespace finder {
class Finder;
}

namespace finder::transfer {

class Registry : public QObject {
    Q_OBJECT

public:
    using Now = std::function<Clock::time_point()>;
    using Runner = std::function<void(std::function<void()>)>;

    // The application's registry (created on first use, on the main thread).
    static Registry& instance();
    explicit Registry(QObject* parent = nullptr);

    // Replaces the clock (steady clock by default) or the executor of the
    // workers (ui::background by default).
    void set_clock(Now now) { now_ = std::move(now); }
    void set_runner(Runner runner) { runner_ = std::move(runner); }
    // Where the failure of a job whose tabs have all closed is told (the
    // job's title and the error), and a plan dropped with its tab (the title
    // of the job it would have been, dropped_text); unset: nowhere. A stopped
    // job tells nothing.
    using Notice = std::function<void(const std::string& title, const std::string& detail)>;
    void set_notice(Notice notice) { notice_ = std::move(notice); }

    // Takes the tab's requests and answers its "running jobs" question (once
    // per tab; a second call changes nothing).
    void attach(Finder* tab);

    // Plans and starts a copy or move for the tab (mode: transfer.h); nothing
    // while a plan of the tab waits for answers. `ended` runs once its job
    // has ended (its tab closed or not); never when no job started.
    using Ended = std::function<void()>;
    void transfer(Finder* tab, const std::vector<std::string>& paths, const std::string& dest, std::uint8_t mode,
                  Finder* acting = nullptr, Ended ended = {});
    // Answers the tab's waiting plan (0 keep both, 1 replace, 2 merge, kStop).
    void resolve(Finder* tab, std::uint8_t answer);
    // Flips "Apply to All" of the tab's waiting plan.
    void toggle_apply_all(Finder* tab);
    // Drops the tab's waiting plan; true when one waited.
    bool drop_plan(Finder* tab);
    // Starts a job of the tab.
    void run_transfer(Finder* tab, Pairs pairs, const std::string& dest, Finder* acting = nullptr, Ended ended = {});
    // Reverts the tab's newest undo (or redo) entry as a job with progress:
    // for reverts that copy items back across devices. When it ends, the
    // tab (if it still exists) books the step (Finder::apply_undo_step).
    void run_undo(Finder* tab, bool redo);
    // Moves the tab's items to the Trash as a job with a row counting items
    // (its stop flag stops before the next item); when it ends, the tab (if
    // it still exists) books what moved (Finder::finish_trash, the cursor
    // going to `next` when the moved items are no longer listed). A closed
    // tab's moved items are still recorded for Put Back.
    void run_trash(Finder* tab, std::vector<std::string> paths, std::optional<std::vector<std::string>> next);
    // Puts the tab's trashed items back as such a job (Finder::finish_put_back
    // books what moved). A closed tab's items put back lose their records.
    void run_put_back(Finder* tab, std::vector<std::string> paths, std::optional<std::vector<std::string>> next);
    // Runs a named file command of a tab (`what`) on the runner: `work`
    // gets the command's progress record, whose cancel flag stop_all()
    // raises, and gives back what to do on the main thread once it has ended.
    // That gives the command's error when no tab is left to show it, which
    // then goes to the notice (titled `what`) unless the command was stopped.
    // Counts in running() until then.
    using Work = std::function<std::function<std::optional<std::string>()>(fileops::Progress&)>;
    void run_command(std::string what, Work work);
    // Raises the stop flag of a job.
    void stop(std::uint64_t job_id);
    // Raises the stop flag of every job, closed tabs' ones included.
    void stop_all();

    const Conflicts* conflicts(const Finder* tab) const;
    std::vector<Job> jobs(const Finder* tab) const;
    // The tab's jobs that have run long enough to show a row, oldest first.
    std::vector<Job> shown_jobs(const Finder* tab) const;
    // Jobs of every tab, closed ones included, and running commands.
    std::size_t running() const;
    // Copies and moves alone (closed tabs' included).
    std::size_t running_transfers() const { return jobs_.size(); }
    // The names of the running commands ("Compress", "Extract", "Duplicate",
    // "Make Alias", "New Folder", "Quick Action"), each once, in the order
    // they started.
    std::vector<std::string> running_commands() const;
    Clock::time_point now() const { return now_(); }

Q_SIGNALS:
    void changed(finder::Finder* tab);

private:
    struct Entry {
        Job job;
        QPointer<Finder> tab;
        const Finder* key = nullptr;
        QPointer<Finder> acting;  // where the undo step goes (none: `tab`)
        Ended ended;
        std::vector<std::string> sources = {};  // what the job copies or moves
    };
    struct Command {
        std::uint64_t id = 0;
        std::string what;
        std::shared_ptr<fileops::Progress> progress;
    };
    void finish(std::uint64_t id, Finished result);
    // Tells that the waiting plan of a tab that closed transferred nothing.
    void tell_dropped(const Finder* key);
    // A job of the tab counting `total` items: `work` runs on the runner with
    // the job's progress and gives back the booking, which runs on the main
    // thread once the job has ended with the tab (null once closed) and gives
    // back the error to tell when the tab is gone.
    using Booking = std::function<std::optional<std::string>(Finder* tab)>;
    using ItemWork = std::function<Booking(fileops::Progress&)>;
    void run_items(Finder* tab, std::string title, std::size_t total, ItemWork work);
    std::uint64_t add_job(Finder* tab, std::string title);
    QPointer<Finder> end_job(std::uint64_t id);
    void tick();
    // Tells every tab that a job ended: the disks' free space may have changed.
    void job_ended();

    Now now_;
    Runner runner_;
    Notice notice_;
    std::uint64_t next_job_id_ = 0;
    std::vector<Entry> jobs_;
    std::vector<Command> commands_;
    std::map<const Finder*, Conflicts> plans_;
    std::map<const Finder*, QPointer<Finder>> plan_acting_;
    std::map<const Finder*, Ended> plan_ended_;
    std::set<Finder*> attached_;
    QTimer timer_;
};

}  // namespace finder::transfer

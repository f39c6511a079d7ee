#include "icons/icons.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <thread>

#include "icons/theme_icons.h"
#include "icons/thumbnails.h"

namespace icons {
namespace {

constexpr int kWorkers = 4;

struct Job {
    Key key;
    const Inbox* owner;          // identity of the cache that asked
    std::weak_ptr<Inbox> inbox;  // expired when that cache is gone
};

Done default_load(const Key& key) {
    Done done{key, std::nullopt, {}};
    if (key.thumbnail) {
        done.image = thumbnail(key.path, key.px);
        return done;
    }
    auto source = own_icon_source(key.path);
    if (!source)
        return done;
    if (!source->image_file.empty()) {
        QImage image = image_icon(source->image_file, key.px);
        if (!image.isNull())
            done.image = image;
    } else {
        done.theme_name = source->theme_name;  // rendered on the main thread
    }
    return done;
}

// The job list shared by every cache, and its four workers.
class Queue {
public:
    static Queue& instance() {
        static Queue* queue = [] {
            auto* q = new Queue;  // lives for the rest of the process, as its detached workers do
            for (int i = 0; i < kWorkers; ++i) {
                std::thread worker([q] { q->run(); });
                std::string name = "icons-" + std::to_string(i);
                ::pthread_setname_np(worker.native_handle(), name.c_str());
                worker.detach();
            }
            qAddPostRoutine([] { instance().stop(); });
            return q;
        }();
        return *queue;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> jobs;  // appended at the end, taken from the end
    bool paused = false;
    Loader loader = default_load;

private:
    // As the application object goes, before the process ends: what a load
    // uses (Qt's MIME database, image readers) is torn down then, so the jobs
    // left are dropped and the loads under way are waited for.
    void stop() {
        std::unique_lock lock(mutex);
        stopped_ = true;
        jobs.clear();
        idle_.wait(lock, [&] { return loading_ == 0; });
    }

    void run() {
        for (;;) {
            Job job;
            Loader load;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !stopped_ && !jobs.empty() && !paused; });
                job = std::move(jobs.back());
                jobs.pop_back();
                load = loader;
                ++loading_;
            }
            if (std::shared_ptr<Inbox> inbox = job.inbox.lock()) {  // else its view is gone
                Done done = load(job.key);
                done.key = job.key;
                inbox->push(std::move(done));
            }
            {
                std::lock_guard lock(mutex);
                --loading_;
            }
            idle_.notify_all();
        }
    }

    bool stopped_ = false;
    int loading_ = 0;  // loads under way
    std::condition_variable idle_;
};

std::string lower_extension(const std::string& path) {
    auto ext = listing::extension_of(path);
    if (!ext)
        return {};
    return QString::fromUtf8(ext->data(), static_cast<qsizetype>(ext->size())).toLower().toUtf8().toStdString();
}

}  // namespace

std::string normalise_path(std::string_view path) {
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/')
                out += '/';
            out += part;
        }
        i = end + 1;
    }
    if (!path.empty() && path[0] == '/')
        out.insert(out.begin(), '/');
    if (out.size() > 1 && out[0] == '/' && out[1] == '/')
        out.erase(0, 1);
    return out;
}

size_t KeyHash::operator()(const Key& k) const noexcept {
    size_t h = std::hash<std::string>()(k.path);
    h ^= std::hash<std::int64_t>()(k.modified) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint32_t>()(k.px) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (k.thumbnail ? 0x5bd1e995u : 0u);
}

size_t Icons::TypeKeyHash::operator()(const TypeKey& k) const noexcept {
    return std::hash<std::string>()(k.ext) ^ (static_cast<size_t>(k.px) << 1) ^ (k.folder ? 1u : 0u);
}

void set_loader(Loader loader) {
    Queue& q = Queue::instance();
    std::lock_guard lock(q.mutex);
    q.loader = loader ? std::move(loader) : Loader(default_load);
}

void set_paused(bool paused) {
    Queue& q = Queue::instance();
    {
        std::lock_guard lock(q.mutex);
        q.paused = paused;
    }
    q.wake.notify_all();
}

void Inbox::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void Inbox::push(Done done) {
    std::function<void()> wake;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = done_.empty();
        done_.push_back(std::move(done));
        wake = wake_;
    }
    if (first && wake)
        wake();  // one wake per batch
}

std::vector<Done> Inbox::take_all() {
    std::lock_guard lock(mutex_);
    std::vector<Done> out;
    out.swap(done_);
    return out;
}

Icons::Icons() : inbox_(std::make_shared<Inbox>()) {}

Icons::~Icons() {
    forget_queued();
}

std::optional<Icons::Image> Icons::get(const listing::Entry& entry, std::uint32_t px) {
    const std::string ext = lower_extension(entry.path);
    if (!entry.is_dir && !entry.is_alias && entry.size != 0) {
        auto m = misses_.find(ext);
        bool given_up = m != misses_.end() && m->second.only_misses && m->second.count >= kMaxMisses;
        if (!given_up) {
            if (auto image = file(entry.path, true, px, entry.modified))
                return Image{*image, true};
        }
    }
    if (entry.is_dir || entry.is_alias) {
        if (auto image = file(entry.path, false, px, 0))
            return Image{*image, false};
    }
    const bool plain_folder = entry.is_dir && !listing::is_package(entry.path);
    TypeKey key{ext, plain_folder, px};
    auto it = types_.find(key);
    if (it == types_.end()) {
        QImage image = type_icon(ext, plain_folder, px);
        it = types_.emplace(std::move(key), image.isNull() ? std::nullopt : std::optional<QImage>(image)).first;
    }
    if (!it->second)
        return std::nullopt;
    return Image{*it->second, false};
}

void Icons::warm(std::uint32_t px) {
    for (bool folder : {false, true}) {
        TypeKey key{std::string(), folder, px};
        if (types_.find(key) == types_.end()) {
            QImage image = type_icon(std::string(), folder, px);
            types_.emplace(std::move(key), image.isNull() ? std::nullopt : std::optional<QImage>(image));
        }
    }
}

std::optional<QImage> Icons::file(const std::string& path, bool thumbnail, std::uint32_t px, std::int64_t modified) {
    Key key{normalise_path(path), modified, px, thumbnail};
    if (auto it = files_.find(key); it != files_.end()) {
        if (it->second.state == State::Ready)
            return it->second.image;
        return std::nullopt;
    }
    files_.emplace(key, Slot{});
    Queue& q = Queue::instance();
    {
        std::lock_guard lock(q.mutex);
        size_t mine =
            std::count_if(q.jobs.begin(), q.jobs.end(), [&](const Job& j) { return j.owner == inbox_.get(); });
        if (mine >= kMaxJobs) {
            auto oldest =
                std::find_if(q.jobs.begin(), q.jobs.end(), [&](const Job& j) { return j.owner == inbox_.get(); });
            files_.erase(oldest->key);
            q.jobs.erase(oldest);
        }
        q.jobs.push_back(Job{std::move(key), inbox_.get(), inbox_});
    }
    q.wake.notify_one();
    return std::nullopt;
}

std::vector<QImage> Icons::finish(Done done) {
    if (done.key.thumbnail) {
        Misses& m = misses_[lower_extension(done.key.path)];
        if (done.image)
            m.only_misses = false;
        else if (m.only_misses)
            ++m.count;
    }
    if (!done.image && !done.theme_name.empty()) {
        QImage image = theme_icon(done.theme_name, done.key.px);
        if (!image.isNull())
            done.image = image;
    }
    if (!done.image) {
        files_[done.key] = Slot{State::Missing, {}};
        return {};
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<qsizetype>(0, done.image->sizeInBytes()));
    files_[done.key] = Slot{State::Ready, *done.image};
    order_.emplace_back(done.key, bytes);
    used_ += bytes;
    std::vector<QImage> evicted;
    while (used_ > kBudget && !order_.empty()) {
        auto [key, n] = std::move(order_.front());
        order_.pop_front();
        used_ -= n;
        auto it = files_.find(key);
        if (it == files_.end())
            continue;
        if (it->second.state == State::Ready)
            evicted.push_back(it->second.image);
        files_.erase(it);
    }
    return evicted;
}

void Icons::forget(const std::string& path) {
    const std::string p = normalise_path(path);
    std::erase_if(files_, [&](const auto& kv) { return kv.first.path == p; });
    std::erase_if(order_, [&](const auto& entry) {
        if (entry.first.path != p)
            return false;
        used_ -= entry.second;
        return true;
    });
}

void Icons::forget_queued() {
    Queue& q = Queue::instance();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.jobs, [&](const Job& j) {
        if (j.owner != inbox_.get())
            return false;
        files_.erase(j.key);
        return true;
    });
}

size_t Icons::queued() const {
    Queue& q = Queue::instance();
    std::lock_guard lock(q.mutex);
    return std::count_if(q.jobs.begin(), q.jobs.end(), [&](const Job& j) { return j.owner == inbox_.get(); });
}

}  // namespace icons

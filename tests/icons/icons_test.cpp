#include "icons/icons.h"
#include "icons/theme_icons.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "icons/tl_images.h"

namespace {

listing::Entry file_entry(const std::string& path, std::uint64_t size = 10, std::int64_t modified = 1) {
    listing::Entry e;
    e.path = path;
    e.name = listing::SharedText(path.substr(path.rfind('/') + 1));
    e.size = size;
    e.modified = modified;
    return e;
}

icons::Done done_for(const std::string& path, bool thumbnail, std::uint32_t px, std::optional<QImage> image,
                     std::int64_t modified = 1) {
    return icons::Done{
        icons::Key{icons::normalise_path(path), thumbnail ? modified : 0, px, thumbnail}, std::move(image), {}};
}

QImage pixels(int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

// Keeps the workers held for the test's length.
class Paused {
public:
    Paused() { icons::set_paused(true); }
    ~Paused() { icons::set_paused(false); }
};

TEST(IconCache, AtMost256WaitingJobsPerCacheOldestDropped) {
    Paused paused;
    icons::Icons cache, other;
    other.file("/other/a.png", true, 64, 1);
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(cache.file("/f/" + std::to_string(i) + ".png", true, 64, 1));
    EXPECT_EQ(cache.queued(), icons::Icons::kMaxJobs);
    EXPECT_EQ(other.queued(), 1u);
    // A still-pending key asks nothing new; a dropped one queues again.
    cache.file("/f/299.png", true, 64, 1);
    EXPECT_EQ(cache.queued(), icons::Icons::kMaxJobs);
    cache.forget_queued();
    EXPECT_EQ(cache.queued(), 0u);
    EXPECT_EQ(other.queued(), 1u);
    cache.file("/f/0.png", true, 64, 1);
    EXPECT_EQ(cache.queued(), 1u);
}

TEST(IconCache, EmptyFilesFoldersAndGivenUpExtensionsAskForNoThumbnail) {
    Paused paused;
    icons::Icons cache;
    cache.get(file_entry("/d/empty.png", 0), 64);
    EXPECT_EQ(cache.queued(), 0u);

    // Three misses of an extension that never worked stop thumbnail requests...
    for (int i = 0; i < 3; ++i) {
        std::string p = "/d/" + std::to_string(i) + ".xyz";
        cache.get(file_entry(p), 64);
        cache.forget_queued();
        cache.finish(done_for(p, true, 64, std::nullopt));
    }
    cache.get(file_entry("/d/fourth.xyz"), 64);
    EXPECT_EQ(cache.queued(), 0u);
    // ...while one success keeps an extension eligible for good.
    cache.finish(done_for("/d/ok.abc", true, 64, pixels(8)));
    for (int i = 0; i < 3; ++i)
        cache.finish(done_for("/d/" + std::to_string(i) + ".abc", true, 64, std::nullopt));
    cache.get(file_entry("/d/more.abc"), 64);
    EXPECT_EQ(cache.queued(), 1u);
}

TEST(IconCache, ReadyImagesAreServedAndMissingOnesNotAskedAgain) {
    Paused paused;
    icons::Icons cache;
    auto entry = file_entry("/d/photo.png", 100, 7);
    cache.get(entry, 64);
    EXPECT_EQ(cache.queued(), 1u);
    cache.forget_queued();
    cache.finish(done_for("/d//photo.png", true, 64, pixels(10), 7));  // same path, written differently
    auto got = cache.get(entry, 64);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->thumbnail);
    EXPECT_EQ(got->image.width(), 10);
    // A changed modification time is a new key.
    entry.modified = 8;
    cache.get(entry, 64);
    EXPECT_EQ(cache.queued(), 1u);
    cache.forget_queued();
    cache.finish(done_for("/d/photo.png", true, 64, std::nullopt, 8));
    cache.get(entry, 64);
    EXPECT_EQ(cache.queued(), 0u);
}

TEST(IconCache, EvictsOldestBeyondBudget) {
    icons::Icons cache;
    const int edge = 2048;  // 16 MiB each
    const std::uint64_t each = static_cast<std::uint64_t>(edge) * edge * 4;
    std::vector<QImage> evicted;
    for (int i = 0; i < 17; ++i) {
        auto out = cache.finish(done_for("/big/" + std::to_string(i), true, 512, pixels(edge)));
        evicted.insert(evicted.end(), out.begin(), out.end());
    }
    EXPECT_EQ(evicted.size(), 1u);
    EXPECT_EQ(cache.used(), 16 * each);
    EXPECT_LE(cache.used(), icons::Icons::kBudget);
    Paused paused;
    EXPECT_FALSE(cache.file("/big/0", true, 512, 1));  // evicted: asked again
    EXPECT_EQ(cache.queued(), 1u);
    EXPECT_TRUE(cache.file("/big/16", true, 512, 1));  // still there
    cache.forget_queued();
}

TEST(IconCache, ForgetDropsEverySizeAndKind) {
    icons::Icons cache;
    cache.finish(done_for("/d/x.png", true, 64, pixels(4)));
    cache.finish(done_for("/d/x.png", true, 128, pixels(4)));
    cache.finish(done_for("/d/x.png", false, 64, pixels(4)));
    cache.finish(done_for("/d/y.png", false, 64, pixels(4)));
    EXPECT_EQ(cache.used(), 4u * 64);
    cache.forget("/d/./x.png");
    EXPECT_EQ(cache.used(), 64u);
    Paused paused;
    EXPECT_FALSE(cache.file("/d/x.png", true, 64, 1));
    EXPECT_FALSE(cache.file("/d/x.png", false, 64, 0));
    EXPECT_TRUE(cache.file("/d/y.png", false, 64, 0));
    cache.forget_queued();
}

TEST(IconCache, GenericIconsFromTheTheme) {
    icons::Icons cache;
    listing::Entry folder = file_entry("/nonexistent/folder", 0);
    folder.is_dir = true;
    Paused paused;
    auto f = cache.get(folder, 32);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->thumbnail);
    EXPECT_EQ(f->image.size(), QSize(32, 32));
    for (const char* name : {"/n/a.pdf", "/n/b.nosuchextension", "/n/noext"}) {
        SCOPED_TRACE(name);
        auto g = cache.get(file_entry(name, 0), 48);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->image.size(), QSize(48, 48));
    }
    // Warmed ahead of the first rows: the same generic images as asked for.
    icons::Icons warmed;
    warmed.warm(24);
    for (bool is_dir : {false, true}) {
        SCOPED_TRACE(is_dir ? "folder" : "document");
        listing::Entry e = file_entry(is_dir ? "/nonexistent/folder" : "/n/noext", 0);
        e.is_dir = is_dir;
        auto w = warmed.get(e, 24);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->image, icons::type_icon("", is_dir, 24));
    }
    warmed.forget_queued();
    cache.forget_queued();
    EXPECT_EQ(tl_type_icon("png", 0, 0), nullptr);
    uint8_t* buf = tl_type_icon("png", 0, 16);
    ASSERT_NE(buf, nullptr);
    bool any = false;
    for (int i = 3; i < 16 * 16 * 4; i += 4)
        any = any || buf[i] != 0;
    EXPECT_TRUE(any) << "the icon has visible pixels";
    ::free(buf);
}

TEST(IconWorkers, DeliverToLiveCachesAndSkipGoneOnes) {
    std::mutex mutex;
    std::set<std::string> loaded;
    icons::set_loader([&](const icons::Key& key) {
        {
            std::lock_guard lock(mutex);
            loaded.insert(key.path);
        }
        return icons::Done{key, pixels(2), {}};
    });
    {
        Paused paused;
        auto gone = std::make_unique<icons::Icons>();
        gone->file("/gone/a", true, 16, 1);
        icons::Icons live;
        live.file("/live/a", true, 16, 1);
        live.file("/live/b", false, 16, 0);
        gone.reset();
        icons::set_paused(false);
        std::vector<icons::Done> got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            for (auto& d : live.inbox()->take_all())
                got.push_back(std::move(d));
            std::this_thread::yield();
        }
        ASSERT_EQ(got.size(), 2u);
        for (auto& d : got)
            live.finish(std::move(d));
        EXPECT_TRUE(live.file("/live/a", true, 16, 1));
        EXPECT_TRUE(live.file("/live/b", false, 16, 0));
    }
    icons::set_loader(nullptr);
    std::lock_guard lock(mutex);
    EXPECT_EQ(loaded.count("/gone/a"), 0u);
}

}  // namespace

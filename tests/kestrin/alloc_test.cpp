#include "kestrin/alloc.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

namespace ka = kestrin::alloc;
using ka::Alloc;

// Runs `body` on a fresh thread (clean per-thread state).
void on_thread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(Alloc, SizeClasses) {
    struct Case {
        size_t n;
        unsigned serve, file;
    };
    const Case cases[] = {{1, 0, 0},         {16, 0, 0},        {17, 1, 0},        {31, 1, 0},
                          {32, 1, 1},        {100 << 10, 12, 12}, {65536, 12, 12}, {65535, 12, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        if (c.n <= 65536) {
            EXPECT_EQ(ka::serve_class(c.n), c.serve);
        }
        EXPECT_EQ(ka::file_class(c.n), c.file);
    }
}

TEST(Alloc, OptedInThreadReusesBlocks) {
    on_thread([] {
        ASSERT_TRUE(ka::opt_in());
        void* a = Alloc::alloc(17, 16);
        Alloc::dealloc(a, 17, 16);  // filed in the 16-byte list
        EXPECT_EQ(ka::FREE.counts[0], 1);
        EXPECT_EQ(Alloc::alloc(16, 16), a);
        Alloc::dealloc(a, 16, 16);
        void* big = Alloc::alloc(100 << 10, 16);
        Alloc::dealloc(big, 100 << 10, 16);  // 64 KiB list
        EXPECT_EQ(ka::FREE.counts[12], 1);
        void* huge = Alloc::alloc(128 << 10, 16);
        Alloc::dealloc(huge, 128 << 10, 16);  // freed, not kept
        EXPECT_EQ(ka::FREE.counts[12], 1);
        ka::drain_here();
        EXPECT_EQ(ka::FREE.bytes, 0u);
    });
}

TEST(Alloc, ThreadWithoutListsKeepsNothing) {
    on_thread([] {
        void* a = Alloc::alloc(40, 16);
        Alloc::dealloc(a, 40, 16);
        EXPECT_EQ(ka::FREE.bytes, 0u);
    });
}

TEST(Alloc, PerClassAndPerThreadLimits) {
    on_thread([] {
        ASSERT_TRUE(ka::opt_in());
        std::vector<void*> small;
        for (int i = 0; i < 65; ++i) small.push_back(Alloc::alloc(16, 16));
        for (void* p : small) Alloc::dealloc(p, 16, 16);
        EXPECT_EQ(ka::FREE.counts[0], 64);  // the 65th went to free
        ka::drain_here();
        std::vector<void*> big;
        for (int i = 0; i < 17; ++i) big.push_back(Alloc::alloc(65536, 16));
        for (void* p : big) Alloc::dealloc(p, 65536, 16);
        EXPECT_EQ(ka::FREE.counts[12], 16);  // exactly 1 MiB is allowed, no more
        EXPECT_EQ(ka::FREE.bytes, uint64_t{1} << 20);
        ka::drain_here();
    });
}

TEST(Alloc, LargeAndAlignedRequests) {
    void* m = Alloc::alloc(1 << 20, 16);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Alloc::mapped(1 << 20, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % ka::page_size(), 0u);
    std::memset(m, 1, 1 << 20);
    Alloc::dealloc(m, 1 << 20, 16);

    // Above the page size a mapping would not be aligned enough: posix_memalign.
    EXPECT_FALSE(Alloc::mapped(1 << 20, 32768));
    void* a = Alloc::alloc(1 << 20, 32768);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32768, 0u);
    Alloc::dealloc(a, 1 << 20, 32768);

    void* z = Alloc::alloc_zeroed(100, 64);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 64, 0u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<char*>(z)[i], 0);
    Alloc::dealloc(z, 100, 64);

    void* widest = Alloc::alloc(16, ka::kMaxAlign);
    ASSERT_NE(widest, nullptr);
    Alloc::dealloc(widest, 16, ka::kMaxAlign);
    EXPECT_EQ(Alloc::alloc(16, ka::kMaxAlign * 2), nullptr);
}

TEST(Alloc, Realloc) {
    on_thread([] {
        // Without lists: the system's realloc keeps the data.
        char* p = static_cast<char*>(Alloc::alloc(100, 16));
        std::memcpy(p, "hello", 6);
        p = static_cast<char*>(Alloc::realloc(p, 100, 16, 5000));
        EXPECT_STREQ(p, "hello");
        Alloc::dealloc(p, 5000, 16);

        ASSERT_TRUE(ka::opt_in());
        void* q = Alloc::alloc(200, 16);
        EXPECT_EQ(Alloc::realloc(q, 200, 16, 50), q);  // blocks never shrink
        Alloc::dealloc(q, 200, 16);

        const size_t k512 = 512 << 10, m2 = 2 << 20;
        auto* r = static_cast<unsigned char*>(Alloc::alloc(k512, 16));
        for (size_t i = 0; i < k512; ++i) r[i] = static_cast<unsigned char>(i * 7);
        auto* grown = static_cast<unsigned char*>(Alloc::realloc(r, k512, 16, m2));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % ka::page_size(), 0u);
        for (size_t i = 0; i < k512; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7));
        auto* shrunk = static_cast<unsigned char*>(Alloc::realloc(grown, m2, 16, 100));
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(shrunk[i], static_cast<unsigned char>(i * 7));
        Alloc::dealloc(shrunk, 100, 16);

        auto* al = static_cast<unsigned char*>(Alloc::alloc(300, 64));
        std::memset(al, 9, 300);
        al = static_cast<unsigned char*>(Alloc::realloc(al, 300, 64, 5000));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(al) % 64, 0u);
        EXPECT_EQ(al[299], 9);
        Alloc::dealloc(al, 5000, 64);
        ka::drain_here();
    });
}

TEST(Alloc, KeptFlagAndDrainRequests) {
    on_thread([] {
        ASSERT_TRUE(ka::opt_in());
        ka::KEPT.store(false);
        void* a = Alloc::alloc(64, 16);
        void* b = Alloc::alloc(64, 16);
        Alloc::dealloc(a, 64, 16);
        EXPECT_TRUE(ka::KEPT.exchange(false));  // first block into empty lists
        Alloc::dealloc(b, 64, 16);
        EXPECT_FALSE(ka::KEPT.load());  // the lists were not empty
        ka::request_drain();
        void* c = Alloc::alloc(64, 16);  // the next call drains first
        EXPECT_EQ(ka::FREE.bytes, 0u);
        Alloc::dealloc(c, 64, 16);
        ka::drain_here();
    });
}

TEST(Alloc, AtMostSixtyFourThreadsOptIn) {
    uint32_t already = ka::THREADS.load();
    ASSERT_LE(already, ka::kMaxThreads);
    const uint32_t fill = ka::kMaxThreads - already;
    std::barrier in(fill + 1), out(fill + 1);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < fill; ++i) {
        threads.emplace_back([&] {
            EXPECT_TRUE(ka::opt_in());
            in.arrive_and_wait();
            out.arrive_and_wait();
        });
    }
    in.arrive_and_wait();
    on_thread([] { EXPECT_FALSE(ka::opt_in()); });
    EXPECT_EQ(ka::THREADS.load(), ka::kMaxThreads);
    out.arrive_and_wait();
    for (auto& t : threads) t.join();
    EXPECT_EQ(ka::THREADS.load(), already);
    on_thread([] { EXPECT_TRUE(ka::opt_in()); });
}

}  // namespace

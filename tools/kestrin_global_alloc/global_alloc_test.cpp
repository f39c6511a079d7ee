// With kestrin's allocator installed as operator new/delete: many threads
// allocate, grow, hand over and free blocks; opted-in threads drain on request.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrin/alloc.h"

namespace {

namespace ka = kestrin::alloc;

TEST(GlobalAlloc, ThreadsShareBlocksGrowAndDrain) {
    std::mutex handoff_mutex;
    std::vector<std::unique_ptr<std::string>> handoff;
    std::atomic<uint64_t> checksum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&, t] {
            if (t % 2 == 0) ka::opt_in();
            uint64_t sum = 0;
            for (int round = 0; round < 40; ++round) {
                std::vector<std::string> paths;  // grows through reallocation
                std::unordered_map<std::string, int> seen;
                for (int i = 0; i < 500; ++i) {
                    std::string p = "/home/ann/src/project_" + std::to_string(t) + "/file_" + std::to_string(i) +
                                    std::string(static_cast<size_t>(i % 90), 'x');
                    seen[p] = i;
                    paths.push_back(std::move(p));
                }
                for (const auto& p : paths) sum += seen[p] + p.size();
                {
                    // Blocks made here are freed on another thread.
                    std::lock_guard lock(handoff_mutex);
                    handoff.push_back(std::make_unique<std::string>(paths.back()));
                    if (handoff.size() > 64) handoff.erase(handoff.begin(), handoff.begin() + 32);
                }
                auto big = std::make_unique<char[]>((size_t{1} << 20) + static_cast<size_t>(round));  // own mapping
                big[0] = 1;
                big[(size_t{1} << 20) - 1] = 2;
                sum += static_cast<uint64_t>(big[0] + big[(size_t{1} << 20) - 1]);
                if (round == 20) ka::request_drain();
            }
            checksum.fetch_add(sum);
            if (ka::opted_in()) {
                ka::drain_here();
                EXPECT_EQ(ka::FREE.bytes, 0u);
            }
        });
    }
    for (auto& th : threads) th.join();
    handoff.clear();
    // Each thread saw the same amounts, apart from its own number in the paths.
    EXPECT_GT(checksum.load(), 0u);
    EXPECT_EQ(ka::THREADS.load(), 0u);
}

TEST(GlobalAlloc, AlignedAndUnsizedDeletes) {
    struct alignas(64) Wide {
        char bytes[200];
    };
    auto* w = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
    delete[] w;
    void* big = ::operator new(3 << 20);
    static_cast<char*>(big)[(3 << 20) - 1] = 1;
    ::operator delete(big);  // unsized: the registry knows the mapping's size
    void* small = ::operator new(40);
    ::operator delete(small);
}

}  // namespace

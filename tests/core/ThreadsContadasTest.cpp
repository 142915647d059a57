// The automation's threads are counted until they end and joined, so the
// module can wait for them before it is unloaded.
#include "core/ThreadsContadas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace zelta;

TEST(ThreadsContadas, EsperaTodasEJunta) {
    std::atomic<int> feitas{0};
    for (int i = 0; i < 20; ++i) IniciarThreadContada([&] { ++feitas; });
    EXPECT_TRUE(AguardarFimDasThreads(10'000));
    EXPECT_EQ(feitas.load(), 20);

    // One that does not end in time: the wait says so and lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool soltar = false;
    IniciarThreadContada([&] {
        std::unique_lock l(m);
        cv.wait(l, [&] { return soltar; });
    });
    EXPECT_FALSE(AguardarFimDasThreads(50));
    {
        std::lock_guard l(m);
        soltar = true;
    }
    cv.notify_all();
    EXPECT_TRUE(AguardarFimDasThreads(10'000));
}

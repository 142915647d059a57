#pragma once
// A stop request that wakes every sleep on it at once: asked once, from any
// thread, it stays asked. What a worker waits on besides it (a device, the
// PLC's library) must be woken by the one who asks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelta {

class Parada {
public:
    void pedir() {
        {
            // Under the sleep's mutex: a sleeper between its look and its
            // sleep cannot miss the wake-up.
            std::lock_guard l(m_);
            pedida_.store(true);
        }
        cv_.notify_all();
    }
    bool pedida() const { return pedida_.load(); }
    // Sleeps up to `tempo` unless a stop is asked; true when it was.
    bool dormir(std::chrono::milliseconds tempo) {
        if (tempo.count() <= 0) return pedida();
        std::unique_lock l(m_);
        return cv_.wait_for(l, tempo, [this] { return pedida_.load(); });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<bool> pedida_{false};
};

} // namespace zelta

#include "core/ThreadsContadas.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelta {
namespace {

struct Registrada {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> terminou;
};

std::mutex g_mutex;
std::condition_variable g_cv;
int g_vivas = 0;
std::vector<Registrada> g_threads;

// Under g_mutex: takes out the threads that have ended (they need the mutex
// no more), to be joined outside it.
std::vector<Registrada> retirarTerminadas() {
    std::vector<Registrada> fim;
    for (auto it = g_threads.begin(); it != g_threads.end();) {
        if (it->terminou->load()) {
            fim.push_back(std::move(*it));
            it = g_threads.erase(it);
        } else {
            ++it;
        }
    }
    return fim;
}

} // namespace

void IniciarThreadContada(std::function<void()> f) {
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    std::vector<Registrada> terminadas;
    {
        std::lock_guard l(g_mutex);
        terminadas = retirarTerminadas();
        // Room first and the count last: a thread that cannot be made leaves
        // nothing counted (and frees what f holds), and one that was made is
        // never left unregistered.
        g_threads.reserve(g_threads.size() + 1);
        std::thread t([f = std::move(f), terminou]() mutable {
            f();
            f = nullptr; // what it holds goes before the count does
            {
                std::lock_guard l(g_mutex);
                --g_vivas;
            }
            g_cv.notify_all();
            terminou->store(true);
        });
        ++g_vivas; // the thread decrements under g_mutex, which is held here
        g_threads.push_back({std::move(t), terminou});
    }
    for (auto &t : terminadas) t.thread.join();
}

bool AguardarFimDasThreads(int timeoutMs) {
    std::vector<Registrada> todas;
    bool ok;
    {
        std::unique_lock l(g_mutex);
        ok = g_cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [] { return g_vivas == 0; });
        todas.swap(g_threads);
    }
    for (auto &t : todas) {
        // Past the count, a thread only returns: joining it is quick. One
        // still running after the timeout is let go.
        if (ok || t.terminou->load())
            t.thread.join();
        else
            t.thread.detach();
    }
    return ok;
}

} // namespace zelta

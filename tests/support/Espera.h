#pragma once
// Waiting in tests: on the event that changes a condition, never for a fixed
// time. Every wait has a deadline and says whether the condition came.
//
// Pick the narrowest one:
// - a Qt signal: QSignalSpy::wait, or esperarSinal below;
// - a change that arrives as an event on this thread (socket data, a queued
//   call, a signal): esperarEvento;
// - a blocking wait of its own (a condition variable, a future, waitpid)
//   while this thread's event loop must keep turning: esperarComEventos;
// - a change no event announces here (a row another thread commits, a file
//   a child writes): esperarAte, which also looks again every `passo`.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zelta::teste {

using namespace std::chrono_literals;

// Turns this thread's event loop until `condicao` holds; looks again after
// each batch of events, and nowhere else. False when `limite` passed first.
bool esperarEvento(const std::function<bool()> &condicao, std::chrono::milliseconds limite = 5s);

// As esperarEvento, and also looks every `passo` for changes made without an
// event on this thread.
bool esperarAte(const std::function<bool()> &condicao, std::chrono::milliseconds limite = 5s,
                std::chrono::milliseconds passo = 10ms);

// Runs `bloqueante` (a wait that blocks on its own condition and has its own
// deadline) on a helper thread while this thread's event loop turns, so
// hooks posted here are served meanwhile; returns its result.
bool esperarComEventos(const std::function<bool()> &bloqueante);

// Turns the event loop until `emissor` emits `sinal`. Arm-then-trigger is
// the caller's business: a signal emitted before the call is not seen (use
// QSignalSpy for that).
template <typename Emissor, typename Sinal>
bool esperarSinal(const Emissor *emissor, Sinal sinal, std::chrono::milliseconds limite = 5s) {
    QEventLoop laco;
    bool veio = false;
    const auto ligacao = QObject::connect(emissor, sinal, &laco, [&] {
        veio = true;
        laco.quit();
    });
    QTimer::singleShot(limite, &laco, &QEventLoop::quit);
    laco.exec();
    QObject::disconnect(ligacao);
    return veio;
}

// A window shown is exposed, or active, once the window system's events
// say so (include <QWindow> / <QWidget> where these are used).
// `janela`: a pointer to a widget (raw or QPointer).
template <typename Janela>
bool esperarExposta(const Janela &janela, std::chrono::milliseconds limite = 5s) {
    return esperarEvento([&] { return janela->windowHandle() && janela->windowHandle()->isExposed(); }, limite);
}
template <typename Janela>
bool esperarAtiva(const Janela &janela, std::chrono::milliseconds limite = 5s) {
    return esperarEvento([&] { return janela->isActiveWindow(); }, limite);
}

// A condition other threads change: they call mudar() (the change runs under
// the lock and wakes the waiters); a test blocks in esperar() until its
// predicate holds.
class Aviso {
public:
    void mudar(const std::function<void()> &mudanca = {}) {
        {
            std::lock_guard l(m_);
            if (mudanca) mudanca();
        }
        cv_.notify_all();
    }
    bool esperar(const std::function<bool()> &condicao, std::chrono::milliseconds limite = 5s) {
        std::unique_lock l(m_);
        return cv_.wait_for(l, limite, condicao);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
};

} // namespace zelta::teste

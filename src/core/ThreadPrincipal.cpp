/*
 * Routes calls to the application object's thread. Execution blocks on a queued invoke and
 * rethrows in the caller whatever `f` raised. Posting queues `f` wrapped in ProtegerEvento and
 * returns at once. Without an application object, both run `f` on the calling thread.
 */
#include "core/ThreadPrincipal.h"

#include "core/TratadorExcecoes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

namespace zelta {

bool NaThreadPrincipal() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void ExecutarNaThreadPrincipal(const std::function<void()> &f) {
    if (NaThreadPrincipal()) {
        f();
        return;
    }
    // No exception may cross the event loop: it is carried over and raised
    // again on this side.
    std::exception_ptr erro;
    // The reference captures hold because the blocking call returns only after the lambda has run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                f();
            } catch (...) {
                erro = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (erro) std::rethrow_exception(erro);
}

void PostarNaThreadPrincipal(std::function<void()> f) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        ProtegerEvento(f);
        return;
    }
    QMetaObject::invokeMethod(app, [f = std::move(f)] { ProtegerEvento(f); }, Qt::QueuedConnection);
}

} // namespace zelta

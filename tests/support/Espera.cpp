#include "support/Espera.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace zelta::teste {

namespace {

bool turnar(const std::function<bool()> &condicao, std::chrono::milliseconds limite, QTimer *reverificar) {
    if (condicao()) return true;
    QEventLoop laco;
    QTimer prazo;
    prazo.setSingleShot(true);
    // The deadline's own event is what wakes a loop nothing else wakes.
    QObject::connect(&prazo, &QTimer::timeout, &laco, [] {});
    prazo.start(limite);
    if (reverificar) reverificar->start();
    while (!condicao()) {
        if (!prazo.isActive()) return condicao();
        // Sleeps in the dispatcher until at least one event comes.
        laco.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

bool esperarEvento(const std::function<bool()> &condicao, std::chrono::milliseconds limite) {
    return turnar(condicao, limite, nullptr);
}

bool esperarAte(const std::function<bool()> &condicao, std::chrono::milliseconds limite,
                std::chrono::milliseconds passo) {
    QTimer olhar;
    olhar.setInterval(passo);
    QObject::connect(&olhar, &QTimer::timeout, &olhar, [] {});
    return turnar(condicao, limite, &olhar);
}

bool esperarComEventos(const std::function<bool()> &bloqueante) {
    QEventLoop laco;
    bool resultado = false;
    std::thread ajudante([&] {
        resultado = bloqueante();
        // Queued: delivered once the loop runs, even if it has not started.
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
    });
    laco.exec();
    ajudante.join();
    return resultado;
}

} // namespace zelta::teste

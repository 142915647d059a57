#pragma once
// Modal windows in tests: waits (processing events) for the next modal
// window, hands it to `inspecionar`, then closes it, so the code under test
// that called exec() returns.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zelta::teste {

// Returns a flag that stops the wait when set.
inline std::shared_ptr<bool> aoAbrirModal(std::function<void(QWidget *)> inspecionar, bool fechar = true) {
    auto cancelado = std::make_shared<bool>(false);
    // The timer owns the step and the application owns the timer, so the
    // step holds no reference to itself and nothing outlives the wait.
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [=, tentativas = 0]() mutable {
        QWidget *w = *cancelado ? nullptr : QApplication::activeModalWidget();
        if (!w && !*cancelado && ++tentativas < 400) {
            timer->setInterval(10);
            return;
        }
        timer->stop();
        if (w) {
            inspecionar(w);
            if (fechar) w->close();
        }
        timer->deleteLater();
    });
    timer->start(0);
    return cancelado;
}

} // namespace zelta::teste

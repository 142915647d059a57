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
    auto tentativas = std::make_shared<int>(0);
    auto cancelado = std::make_shared<bool>(false);
    auto passo = std::make_shared<std::function<void()>>();
    *passo = [=] {
        if (*cancelado) return;
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            if (++*tentativas < 400) QTimer::singleShot(10, *passo);
            return;
        }
        inspecionar(w);
        if (fechar) w->close();
    };
    QTimer::singleShot(0, *passo);
    return cancelado;
}

} // namespace zelta::teste

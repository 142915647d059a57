/*
 * Keeps one process-wide warning handler behind a mutex and builds the fixed warnings of the
 * links. DefinirManipuladorAviso swaps the handler under the lock, and MostrarAviso copies it
 * under the same lock before calling it, or only logs when none is installed. The Aviso functions
 * just assemble type, title and text.
 */
#include "peripherals/Aviso.h"

#include "core/ThreadPrincipal.h"

#include <QDebug>
#include <mutex>

namespace zelta::perifericos {

namespace {
std::mutex mutexManipulador;
ManipuladorAviso manipuladorAtual;
} // namespace

ManipuladorAviso DefinirManipuladorAviso(ManipuladorAviso manipulador) {
    std::lock_guard<std::mutex> trava(mutexManipulador);
    ManipuladorAviso anterior = std::move(manipuladorAtual);
    manipuladorAtual = std::move(manipulador);
    return anterior;
}

void MostrarAviso(const Aviso &aviso) {
    // The handler is copied under the lock and called after it is released, so a handler that
    // itself calls DefinirManipuladorAviso does not deadlock on the non-recursive mutex.
    ManipuladorAviso m;
    {
        std::lock_guard<std::mutex> trava(mutexManipulador);
        m = manipuladorAtual;
    }
    // The handler shows a window: from a worker it runs on the main thread,
    // and the worker waits for the operator as the main thread would.
    if (m)
        ExecutarNaThreadPrincipal([&] { m(aviso); });
    else
        qWarning().noquote() << aviso.titulo << aviso.texto;
}

QString TituloAdvertencia() { return QStringLiteral(".:: Advertência ::."); }

Aviso AvisoPortaInexistente(const QString &porta) {
    return {TipoAviso::CaixaAdvertencia, TituloAdvertencia(),
            QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta)};
}

Aviso AvisoFalhaAberturaTcp(const QString &host, int porta, const QString &erro) {
    // The error goes after a carriage return; host "h", port 502 yields the host, ":502", then the
    // error.
    return {TipoAviso::CaixaAdvertencia, TituloAdvertencia(),
            QStringLiteral("Não foi possível abrir a porta de comunicação \"") + host + u':' + QString::number(porta) +
                u'\r' + erro};
}

Aviso AvisoDispositivoDesconhecido() {
    return {TipoAviso::CaixaAdvertencia, TituloAdvertencia(),
            QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!")};
}

Aviso AvisoBalancaNaoLocalizada() {
    return {TipoAviso::DialogoAviso, QStringLiteral("Aviso"),
            QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                           "Estação de Trabalho!!")};
}

} // namespace zelta::perifericos

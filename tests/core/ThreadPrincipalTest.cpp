// Windows raised from a worker thread: shown by the main thread while the
// worker waits, as the automation and label threads need.
#include "core/Erro.h"
#include "core/ThreadPrincipal.h"
#include "forms/MensagemPadrao.h"
#include "module/FormErro.h"
#include "peripherals/Aviso.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/Modais.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace zelta;

namespace {

// Runs `trabalho` on a worker while the main thread keeps its event loop.
void naOutraThread(const std::function<void()> &trabalho) {
    // The work runs as the condition given to esperarComEventos, which keeps the main thread's
    // events flowing while it waits.
    teste::esperarComEventos([&] {
        trabalho();
        return true;
    });
}

} // namespace

TEST(ThreadPrincipal, RunsOnTheMainThreadAndCarriesErrorsBack) {
    QThread *principal = QThread::currentThread();
    QThread *onde = nullptr;
    // Called on the main thread, the function runs directly.
    ExecutarNaThreadPrincipal([&] { onde = QThread::currentThread(); }); // already there: direct
    EXPECT_EQ(onde, principal);

    QThread *trabalhador = nullptr;
    QString erro;
    onde = nullptr;
    naOutraThread([&] {
        trabalhador = QThread::currentThread();
        EXPECT_FALSE(NaThreadPrincipal());
        // From the worker, the function is run by the main thread, and the worker waits for it.
        ExecutarNaThreadPrincipal([&] { onde = QThread::currentThread(); });
        try {
            // An Erro thrown on the main thread comes back and is raised again in the worker's
            // call.
            ExecutarNaThreadPrincipal([] { throw Erro(QStringLiteral("falhou lá")); });
        } catch (const Erro &e) {
            erro = e.mensagem();
        }
    });
    EXPECT_EQ(onde, principal);
    EXPECT_NE(trabalhador, principal);
    EXPECT_EQ(erro, QStringLiteral("falhou lá"));
}

TEST(ThreadPrincipal, WindowsFromAWorkerAreShownByTheMainThreadWhileItWaits) {
    QThread *principal = QThread::currentThread();
    struct Visto {
        QThread *thread = nullptr;
        QString texto;
        bool antesDeVoltar = false; // seen before the worker's call returned
    };

    { // the error dialog
        TF_Erro dialogo;
        Visto v;
        // The hook records the thread and the text at the moment a modal opens, while the window
        // is visible.
        teste::aoAbrirModal([&](QWidget *w) {
            v.thread = QThread::currentThread();
            v.texto = dialogo.Memo1()->toPlainText();
            EXPECT_TRUE(w->isVisible());
        });
        naOutraThread([&] {
            dialogo.Translate(nullptr, Erro(QStringLiteral("falha do ciclo")));
            // The thread is already recorded when Translate returns, which proves the dialog was
            // shown while the worker waited.
            v.antesDeVoltar = v.thread != nullptr;
        });
        EXPECT_EQ(v.thread, principal);
        EXPECT_EQ(v.texto, QStringLiteral("falha do ciclo"));
        EXPECT_TRUE(v.antesDeVoltar);
    }
    { // the standard message
        Visto v;
        teste::aoAbrirModal([&](QWidget *w) {
            v.thread = QThread::currentThread();
            if (auto *m = qobject_cast<TF_MensagemPadrao *>(w)) v.texto = m->lblMsg->text();
        });
        naOutraThread([&] {
            // The text is padded with blanks on purpose; the expectation below shows it displayed
            // trimmed.
            MostrarMensagemPadrao(QStringLiteral("  Falha ao imprimir  "), 14, false);
            v.antesDeVoltar = v.thread != nullptr;
        });
        EXPECT_EQ(v.thread, principal);
        EXPECT_EQ(v.texto, QStringLiteral("Falha ao imprimir"));
        EXPECT_TRUE(v.antesDeVoltar);
    }
    { // a peripheral warning
        Visto v;
        // The handler is swapped in, and the previous one is kept so it can be put back.
        const auto anterior = perifericos::DefinirManipuladorAviso([&](const perifericos::Aviso &a) {
            v.thread = QThread::currentThread();
            v.texto = a.texto;
        });
        naOutraThread([&] {
            perifericos::MostrarAviso(perifericos::AvisoDispositivoDesconhecido());
            v.antesDeVoltar = v.thread != nullptr;
        });
        // Restored before the checks, so a failed expectation does not leave the handler changed
        // for later tests.
        perifericos::DefinirManipuladorAviso(anterior);
        EXPECT_EQ(v.thread, principal);
        EXPECT_EQ(v.texto, perifericos::AvisoDispositivoDesconhecido().texto);
        EXPECT_TRUE(v.antesDeVoltar);
    }
}

#include "module/Modulo.h"

#include "core/FormatSettings.h"
#include "core/ThreadPrincipal.h"
#include "core/ThreadsContadas.h"
#include "core/TratadorExcecoes.h"
#include "module/AplicacaoModulo.h"
#include "module/DataModuleLibrary.h"
#include "module/FormErro.h"
#include "module/RelogioServidor.h"
#include "rotinas/RotinasBanco.h"
#include "module/SessaoBDE.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/window/FormProducaoAutomatizada.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <thread>

namespace zelta {
namespace {

// The module's threads get this long to end once LibExit has stopped the runs.
constexpr std::chrono::milliseconds kLimiteDescarga{5000};

// Nobody answers a dialog while the module is being unloaded: a worker's
// blocking call to the main thread (a label run's standard message, an
// error dialog) would keep its thread alive. Every modal window shown while
// this filter is installed is closed as soon as its own loop runs, as if
// answered, so the worker goes on to its end.
class RespostaAoDescarregar : public QObject {
public:
    RespostaAoDescarregar() {
        qApp->installEventFilter(this);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal()) fecharDepois(w);
    }
    ~RespostaAoDescarregar() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() && w->isModal()) fecharDepois(w);
        }
        return false;
    }

private:
    static void fecharDepois(QWidget *w) {
        // Queued: the dialog's exec() has to be running for its close to end it.
        QMetaObject::invokeMethod(
            w, [g = QPointer<QWidget>(w)] { if (g) g->close(); }, Qt::QueuedConnection);
    }
};

// Waits for every counted thread while the main thread serves its events
// (the runs' posted ends, a label run's call waiting for the main thread).
bool AguardarThreadsServindoEventos(std::chrono::milliseconds limite) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !NaThreadPrincipal())
        return AguardarFimDasThreads(int(limite.count()));
    bool terminaram = false;
    QEventLoop laco;
    std::thread espera([&] {
        terminaram = AguardarFimDasThreads(int(limite.count()));
        QMetaObject::invokeMethod(&laco, [&laco] { laco.quit(); }, Qt::QueuedConnection);
    });
    laco.exec();
    espera.join();
    return terminaram;
}

// A thread that would not end still runs this library's code: the library
// stays mapped, whatever the host's dlclose does.
void ManterBibliotecaCarregada() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ManterBibliotecaCarregada), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

QPointer<TF_Erro> F_Erro;
QPointer<TDataModule_Library> DataModule_Library;
QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

void IniciarModulo() {
    // The grid library of the original platform needed its own start here;
    // Qt's widgets need none.
    if (!F_Erro) F_Erro = new TF_Erro;
    if (!DataModule_Library) DataModule_Library = new TDataModule_Library;
    setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
}

void DBSync(PGconn *handle) {
    QApplication *app = GarantirAplicacao();
    // The module's objects belong to the application object from now on.
    if (F_Erro && !F_Erro->parent()) F_Erro->setParent(app);
    if (DataModule_Library && !DataModule_Library->parent()) DataModule_Library->setParent(app);
    InstalarTratadorExcecoes([](const std::exception &e) {
        if (TF_Erro *erro = F_Erro.data()) erro->Translate(nullptr, e);
    });
    if (!DataModule_Library) return;
    DataModule_Library->instalarLocalizador();

    db::Database &db = DataModule_Library->Database1;
    db.close();
    db.setHandle(handle);
    const QString linhas = LerParametrosSessaoBDE();
    db.setHandle(nullptr);
    db.setParams(linhas.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    db.setHandle(handle);

    bool ok = false;
    const int idioma = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(ok ? idioma : 1);
}

void ExibeFormulario(TF_ProducaoAutomatizada *janela, bool modal) {
    QPointer<TF_ProducaoAutomatizada> guarda(janela);
    // Both clocks are read in either mode.
    const DateTime servidor = DataServidor();
    const DateTime local = DateTime::now();
    if (!modal) {
        janela->showMaximized();
        return;
    }
    if (!RelogiosCompativeis(servidor, local)) {
        QMessageBox::warning(nullptr, QStringLiteral("Advertência"),
                             QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                             QMessageBox::Ok);
    } else {
        janela->setWindowState(Qt::WindowMaximized);
        janela->exec();
    }
    // Closing also asked for its release: whichever comes first wins.
    delete guarda.data();
}

void Ex_F_ProducaoAutomatizada(bool modal) {
    GarantirAplicacao();
    auto *janela = new TF_ProducaoAutomatizada(nullptr, estacao::FabricaThreadLeitura());
    F_ProducaoAutomatizada = janela;
    try {
        ExibeFormulario(janela, modal);
    } catch (...) {
        delete janela;
        throw;
    }
}

void LibExit() {
    std::unique_ptr<RespostaAoDescarregar> resposta;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && NaThreadPrincipal()) {
        resposta = std::make_unique<RespostaAoDescarregar>();
        // Every station window the host left open (not only the last one
        // made) goes through its own close: the run stops, "0" to the PLC,
        // devices released, its end awaited.
        QList<QPointer<TF_ProducaoAutomatizada>> janelas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *j = qobject_cast<TF_ProducaoAutomatizada *>(w)) janelas << j;
        for (const QPointer<TF_ProducaoAutomatizada> &j : janelas)
            if (j) j->close();
    }
    // Then every thread of the module is joined before its code goes.
    if (!AguardarThreadsServindoEventos(kLimiteDescarga)) {
        qWarning("zelta: threads do módulo ainda em execução ao descarregar; a biblioteca permanece carregada");
        ManterBibliotecaCarregada();
        // What they still use (the connection, the application object)
        // stays too.
        return;
    }
    resposta.reset();
    if (QCoreApplication::instance()) {
        QCoreApplication::sendPostedEvents();
        // A run's devices let go by its own thread were handed to this one
        // for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Either may be gone already with the host's application object.
    if (TF_Erro *e = F_Erro.data()) {
        F_Erro = nullptr;
        delete e;
    }
    if (TDataModule_Library *d = DataModule_Library.data()) {
        DataModule_Library = nullptr;
        delete d;
    }
    InstalarTratadorExcecoes({});
    // An application object the module made goes with it: the host is about
    // to unload the code it was made by.
    if (AplicacaoCriadaPeloModulo()) LiberarAplicacao();
    // The grid library of the original platform needed its own finalisation
    // here; nothing of Qt's must be undone before unloading.
}

} // namespace zelta

#include "module/Modulo.h"

#include "core/FormatSettings.h"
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
#include <QEvent>
#include <QMessageBox>

namespace zelta {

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
    // A window the host did not close still has a run: stop it and let its
    // thread end before the code it runs is unloaded.
    if (TF_ProducaoAutomatizada *janela = F_ProducaoAutomatizada.data()) janela->close();
    AguardarFimDasThreads(30'000);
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

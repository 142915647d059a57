#pragma once
// The module's life: the objects made when the library loads, the three
// exports' work and the release before unloading. The exports themselves
// (C linkage, by position) are thin shells over these.
#include <QPointer>
#include <libpq-fe.h>

namespace zelta {

class TDataModule_Library;
class TF_Erro;
class TF_ProducaoAutomatizada;

// Guarded: once DBSync ran they are the application object's children, and
// a host may delete that object (and them) before calling LibExit.
extern QPointer<TF_Erro> F_Erro;
extern QPointer<TDataModule_Library> DataModule_Library;
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

// Start-up block: the error dialog, then the data module, then the short
// date format.
void IniciarModulo();
void DBSync(PGconn *handle);
void Ex_F_ProducaoAutomatizada(bool modal);
void ExibeFormulario(TF_ProducaoAutomatizada *janela, bool modal);
void LibExit();

} // namespace zelta

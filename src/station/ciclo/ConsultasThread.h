#pragma once
// The automation thread's own queries, made from the same statement texts
// the window holds (one constant per statement) and bound to the database
// name of the run. Created when the run starts, dropped when it ends.
#include "db/Query.h"

#include <memory>

namespace zelta::estacao {

struct ConsultasThread {
    explicit ConsultasThread(const QString &nomeBanco);

    db::Query Q_DetalhesProduto, Q_OrdemProducao, Q_Prioridade_OP, Q_OrdemProducaoDefault, Q_InsereLoteEntrada,
        Q_Tara, Q_Aux, Q_InsereProducao_Automatica, Q_Layout_Ordem, Q_Layout, Q_LinhaProducao, Q_ValidarEtiqueta,
        Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, Q_InsereLoteSeparacao, Q_PreEtiqueta,
        Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;
    // The cycle's pre-label checks.
    db::Query Q_PreEtiquetaProduzida, Q_PreEtiquetaLinha;
};

// CriarConsultas / LiberarConsultas of a run.
std::unique_ptr<ConsultasThread> CriarConsultas(const QString &nomeBanco);
inline void LiberarConsultas(std::unique_ptr<ConsultasThread> &c) { c.reset(); }

} // namespace zelta::estacao

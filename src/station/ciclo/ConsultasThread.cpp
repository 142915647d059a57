/*
 * Builds the thread's set of queries. Each member query is bound to the run's database name in the
 * initializer list, and the constructor body then sets its statement from the matching constant in
 * sql::. CriarConsultas hands the set back as a unique_ptr, so its queries live as long as that
 * owner holds them.
 */
#include "station/ciclo/ConsultasThread.h"

#include "station/core/ConsultasCiclo.h"
#include "station/core/ConsultasEtiqueta.h"
#include "station/core/ConsultasLote.h"
#include "station/core/ConsultasOrdem.h"
#include "station/core/ConsultasPeso.h"
#include "station/core/ConsultasRegistro.h"

namespace zelta::estacao {
namespace {

// The constants are UTF-8 char strings and are converted to QString before being set as the
// statement.
void preparar(db::Query &q, const char *texto) { q.setSql(QString::fromUtf8(texto)); }

} // namespace

// Members are constructed in declaration order, not in the order of this list; each one takes only
// the database name.
ConsultasThread::ConsultasThread(const QString &banco)
    : Q_DetalhesProduto(banco), Q_OrdemProducao(banco), Q_Prioridade_OP(banco), Q_OrdemProducaoDefault(banco),
      Q_InsereLoteEntrada(banco), Q_Tara(banco), Q_Aux(banco), Q_InsereProducao_Automatica(banco),
      Q_Layout_Ordem(banco), Q_Layout(banco), Q_LinhaProducao(banco), Q_ValidarEtiqueta(banco), Q_DestinoOP(banco),
      Q_LoteSeparacao(banco), Q_PreEtiquetaQtdAmostra(banco), Q_InsereLoteSeparacao(banco), Q_PreEtiqueta(banco),
      Q_AlteraPreEtiqueta(banco), Q_BuscaOPAtiva(banco), Q_PreEtiquetaProduzida(banco), Q_PreEtiquetaLinha(banco) {
    preparar(Q_DetalhesProduto, sql::Q_DetalhesProduto);
    preparar(Q_OrdemProducao, sql::Q_OrdemProducao);
    preparar(Q_Prioridade_OP, sql::Q_Prioridade_OP);
    preparar(Q_OrdemProducaoDefault, sql::Q_OrdemProducaoDefault);
    preparar(Q_InsereLoteEntrada, sql::Q_InsereLoteEntrada);
    preparar(Q_Tara, sql::Q_Tara);
    // Q_Aux gets no statement here; it is only bound to the database.
    preparar(Q_InsereProducao_Automatica, sql::Q_InsereProducao_Automatica);
    preparar(Q_Layout_Ordem, sql::Q_Layout_Ordem);
    preparar(Q_Layout, sql::Q_Layout);
    preparar(Q_LinhaProducao, sql::Q_LinhaProducao);
    preparar(Q_ValidarEtiqueta, sql::Q_ValidarEtiqueta);
    preparar(Q_DestinoOP, sql::Q_DestinoOP);
    preparar(Q_LoteSeparacao, sql::Q_LoteSeparacao);
    preparar(Q_PreEtiquetaQtdAmostra, sql::Q_PreEtiquetaQtdAmostra);
    preparar(Q_InsereLoteSeparacao, sql::Q_InsereLoteSeparacao);
    preparar(Q_PreEtiqueta, sql::Q_PreEtiqueta);
    preparar(Q_AlteraPreEtiqueta, sql::Q_AlteraPreEtiqueta);
    preparar(Q_BuscaOPAtiva, sql::Q_BuscaOPAtiva);
    preparar(Q_PreEtiquetaProduzida, sql::Q_PreEtiquetaProduzida);
    preparar(Q_PreEtiquetaLinha, sql::Q_PreEtiquetaLinha);
}

std::unique_ptr<ConsultasThread> CriarConsultas(const QString &nomeBanco) {
    return std::make_unique<ConsultasThread>(nomeBanco);
}

} // namespace zelta::estacao

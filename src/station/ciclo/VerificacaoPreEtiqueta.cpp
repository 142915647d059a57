#include "station/ciclo/VerificacaoPreEtiqueta.h"

#include "db/Query.h"
#include "station/ciclo/Consulta.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasCiclo.h"

namespace zelta::estacao {

Registro LinhaProducao(int idLinha, db::Query &q) {
    q.paramByName(QStringLiteral("id_linha_producao")).setInteger(idLinha);
    q.open();
    const auto linhas = LerRegistros(q);
    return linhas.empty() ? Registro{} : linhas.front();
}

Registro LinhaProducao(int idLinha, const QString &nomeBanco) {
    db::Query q = Consulta(nomeBanco, sql::Q_LinhaProducao);
    return LinhaProducao(idLinha, q);
}

Resultado<PreEtiquetaCaixa> VerificarPreEtiqueta(const QString &FNumeroCaixa, const QString &nomeBanco) {
    const qint64 id = FNumeroCaixa.toLongLong();
    PreEtiquetaCaixa p;
    ErroCaixa erro;
    {
        db::Query q = Consulta(nomeBanco, sql::Q_PreEtiquetaProduzida);
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
        q.open();
        if (q.recordCount() > 0) erro = ErroCaixa::De(5);
    }
    {
        db::Query q = Consulta(nomeBanco, sql::Q_PreEtiquetaLinha);
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
        q.open();
        if (q.recordCount() == 0) return Resultado<PreEtiquetaCaixa>::Falha(erro.existe() ? erro : ErroCaixa::De(4), p);
        p.vLinhaProducao = q.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value().toInt32();
        p.codigoEmpresaPreEtiqueta = q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value().toDouble();
        p.amostra = q.fieldByName(QStringLiteral("AMOSTRA")).asString();
        p.dataColetaAmostra = q.fieldByName(QStringLiteral("DATA_COLETA_AMOSTRA")).value();
    }
    if (erro.existe()) return Resultado<PreEtiquetaCaixa>::Falha(erro, p);

    p.linhaProducao = LinhaProducao(p.vLinhaProducao, nomeBanco);
    p.linhaConsultada = true;
    if (p.linhaProducao.vazio()) return Resultado<PreEtiquetaCaixa>::Falha(ErroCaixa::De(14), p);
    p.imprimeEtiquetaErro = p.linhaProducao.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();

    if (p.amostra == u"S" && p.dataColetaAmostra.isNull()) return Resultado<PreEtiquetaCaixa>::Falha(ErroCaixa::De(18), p);
    return {p};
}

} // namespace zelta::estacao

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
    // Whether it was recorded, the pre-label and its line: one round trip.
    db::Query q = Consulta(nomeBanco, sql::Q_PreEtiquetaELinha);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
    q.open();
    auto coluna = [&q](const char *nome) { return q.fieldByName(QString::fromLatin1(nome)).value(); };
    const ErroCaixa erro = coluna("PRODUZIDA").toBool() ? ErroCaixa::De(5) : ErroCaixa{};
    if (coluna("PE_ID_PRE_ETIQUETA").isNull())
        return Resultado<PreEtiquetaCaixa>::Falha(erro.existe() ? erro : ErroCaixa::De(4), p);
    p.vLinhaProducao = coluna("PE_ID_LINHA_PRODUCAO").toInt32();
    p.codigoEmpresaPreEtiqueta = coluna("PE_CODIGO_EMPRESA").toDouble();
    p.amostra = coluna("PE_AMOSTRA").toString();
    p.dataColetaAmostra = coluna("PE_DATA_COLETA_AMOSTRA");
    if (erro.existe()) return Resultado<PreEtiquetaCaixa>::Falha(erro, p);

    // The line's columns, as Q_LinhaProducao gives them (none: no row).
    if (!coluna("ID_LINHA_PRODUCAO").isNull()) {
        const int primeira = q.findField(QStringLiteral("ID_LINHA_PRODUCAO"));
        auto colunas = std::make_shared<QStringList>();
        std::vector<Variant> valores;
        for (int i = primeira; i < q.fieldCount(); ++i) {
            colunas->append(q.field(i).fieldName());
            valores.push_back(q.field(i).value());
        }
        p.linhaProducao = Registro(std::move(colunas), std::move(valores));
    }
    p.linhaConsultada = true;
    if (p.linhaProducao.vazio()) return Resultado<PreEtiquetaCaixa>::Falha(ErroCaixa::De(14), p);
    p.imprimeEtiquetaErro = p.linhaProducao.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();

    if (p.amostra == u"S" && p.dataColetaAmostra.isNull()) return Resultado<PreEtiquetaCaixa>::Falha(ErroCaixa::De(18), p);
    return {p};
}

} // namespace zelta::estacao

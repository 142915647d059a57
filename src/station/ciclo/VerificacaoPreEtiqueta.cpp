#include "station/ciclo/VerificacaoPreEtiqueta.h"

#include "db/Query.h"
#include "station/ciclo/DecomposicaoPlc.h"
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

int VerificarPreEtiqueta(EstadoCaixa &estado, const QString &nomeBanco) {
    LerNumeroCaixa(estado);
    if (estado.temErro()) return -1;
    const qint64 id = estado.FNumeroCaixa.toLongLong();

    {
        db::Query q = Consulta(nomeBanco, sql::Q_PreEtiquetaProduzida);
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
        q.open();
        // A box already produced still learns its line: its row is shown
        // under that line.
        if (q.recordCount() > 0) estado.definirErro(5);
    }
    {
        db::Query q = Consulta(nomeBanco, sql::Q_PreEtiquetaLinha);
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
        q.open();
        if (q.recordCount() == 0) {
            estado.vLinhaProducao = 0;
            estado.codigoEmpresaPreEtiqueta = 0;
            estado.definirErro(4);
            return -1;
        }
        estado.vLinhaProducao = q.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value().toInt32();
        estado.codigoEmpresaPreEtiqueta = q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value().toDouble();
        estado.amostra = q.fieldByName(QStringLiteral("AMOSTRA")).asString();
        estado.dataColetaAmostra = q.fieldByName(QStringLiteral("DATA_COLETA_AMOSTRA")).value();
    }
    if (estado.temErro()) return -1;

    int imprimeErro = -1;
    estado.linhaProducao = LinhaProducao(estado.vLinhaProducao, nomeBanco);
    estado.linhaConsultada = true;
    if (estado.linhaProducao.vazio()) {
        estado.definirErro(14);
        return -1;
    }
    imprimeErro = estado.linhaProducao.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();

    if (estado.amostra == u"S" && estado.dataColetaAmostra.isNull()) estado.definirErro(18);
    return imprimeErro;
}

} // namespace zelta::estacao

#include "station/core/ResumoDia.h"

#include "db/Query.h"

namespace zelta::estacao {
namespace {

// One pass over the day's rows, answered as rows of four kinds: T the
// totals, P a product, E an error code, H an hour. Recorded boxes are the
// rows with an entry; the gross weight is the grid's (net plus the
// product's production tare, or the entry's tare when it has none).
constexpr const char *kResumo = R"SQL(
WITH dia AS (
    SELECT pa.id_lote_entrada, pa.data_criacao, pa.mensagem_erro,
           le.peso AS liquido,
           le.peso + CASE WHEN coalesce(pr.tara_producao, 0) = 0 THEN coalesce(le.tara_total, 0)
                          ELSE pr.tara_producao END AS bruto,
           pr.codigo_produto::text AS codigo_produto, pr.descricao
      FROM zelta_pcp.producao_automatica pa
      LEFT JOIN zelta_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
      LEFT JOIN zelta_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto
     WHERE pa.data_criacao >= :dia::date
       AND pa.data_criacao < :dia::date + 1
       AND (:id_linha_producao = 0 OR pa.id_linha_producao = :id_linha_producao)
       AND pa.origem_automatica = 1
), caixas AS (
    SELECT * FROM dia WHERE id_lote_entrada IS NOT NULL AND mensagem_erro NOT LIKE 'ERROR\_%'
)
SELECT 'T' AS tipo, NULL AS chave, NULL AS descricao, count(*) AS caixas, coalesce(sum(liquido), 0) AS liquido,
       coalesce(sum(bruto), 0) AS bruto, min(data_criacao) AS primeira, max(data_criacao) AS ultima
  FROM caixas
UNION ALL
SELECT 'P', codigo_produto, min(descricao), count(*), coalesce(sum(liquido), 0), coalesce(sum(bruto), 0), NULL, NULL
  FROM caixas GROUP BY codigo_produto
UNION ALL
SELECT 'E', left(mensagem_erro, 10), min(ltrim(substr(mensagem_erro, 12))), count(*), NULL, NULL, NULL, NULL
  FROM dia WHERE mensagem_erro LIKE 'ERROR\_%' GROUP BY left(mensagem_erro, 10)
UNION ALL
SELECT 'H', lpad(extract(hour FROM data_criacao)::text, 2, '0'), NULL, count(*), NULL, NULL, NULL, NULL
  FROM caixas GROUP BY 2
ORDER BY 1, 2
)SQL";

} // namespace

ResumoDia LerResumoDia(const QDate &dia, double idLinha, const QString &banco) {
    ResumoDia r;
    r.dia = dia;
    r.idLinha = idLinha;
    db::Query q(banco);
    q.setSql(QString::fromUtf8(kResumo));
    q.paramByName(QStringLiteral("dia")).setText(dia.toString(Qt::ISODate));
    q.paramByName(QStringLiteral("id_linha_producao")).setFloat(idLinha);
    q.open();
    const auto campo = [&](const char *nome) { return q.fieldByName(QLatin1String(nome)).value(); };
    for (; !q.eof(); q.next()) {
        const QString tipo = campo("TIPO").toString();
        const qint64 caixas = campo("CAIXAS").toInt64();
        if (tipo == u"T") {
            r.caixas = caixas;
            r.liquidoKg = campo("LIQUIDO").toDouble();
            r.brutoKg = campo("BRUTO").toDouble();
            if (!campo("PRIMEIRA").isNull()) r.primeira = campo("PRIMEIRA").toDateTime().toQDateTime();
            if (!campo("ULTIMA").isNull()) r.ultima = campo("ULTIMA").toDateTime().toQDateTime();
        } else if (tipo == u"P") {
            r.produtos.push_back({campo("CHAVE").toString(), campo("DESCRICAO").toString(), caixas,
                                  campo("LIQUIDO").toDouble(), campo("BRUTO").toDouble()});
        } else if (tipo == u"E") {
            r.recusas.push_back({campo("CHAVE").toString(), campo("DESCRICAO").toString(), caixas});
        } else if (tipo == u"H") {
            r.porHora.push_back({campo("CHAVE").toString().toInt(), caixas});
        }
    }
    return r;
}

} // namespace zelta::estacao

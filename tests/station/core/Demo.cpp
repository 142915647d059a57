#include "Demo.h"

#include "station/core/ConsultasRegistro.h"
#include "support/BancoTeste.h"

#include <QStringList>

namespace zelta::teste {

void garantirDemo() {
    // The flag is set only after both inserts succeed, so a call that throws leaves it false and
    // the next call tries again.
    static bool carregada = false;
    if (carregada) return;
    carregarDemo();
    // ON CONFLICT DO NOTHING lets this run on a database that already holds the grants, such as
    // one a previous process prepared.
    executar(QStringLiteral(
        "INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa) VALUES (upper(session_user), 1) "
        "ON CONFLICT DO NOTHING"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao) "
        "VALUES (upper(session_user), 1), (upper(session_user), 2) ON CONFLICT DO NOTHING"));
    carregada = true;
}

DateTime diaProducao() {
    db::Query q;
    // The clock minus the day's start hour, cut to a date. With a start of 05:00, 04:30 on the 5th
    // gives the 4th.
    q.setSql(QStringLiteral("SELECT (zelta.sysdate() - hora_inicio_dia::interval)::date "
                            "FROM zelta_pcp.parametros WHERE codigo_empresa = 1"));
    q.open();
    return q.field(0).asDateTime();
}

db::Query consulta(const char *sql) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql));
    return q;
}

QString linhas(db::Query &q, std::initializer_list<const char *> colunas) {
    QStringList saida;
    // An empty result gives an empty string.
    for (q.first(); !q.eof(); q.next()) {
        QStringList campos;
        for (const char *c : colunas) campos << texto(q.fieldByName(QString::fromLatin1(c)));
        saida << campos.join(u'|');
    }
    // Rewinds so the caller can read the first row straight after rendering.
    q.first();
    return saida.join(u',');
}


int64_t gravarEntrada(const Entrada &e) {
    // The id comes from Q_ProximoLoteEntrada before the insert. The same value is bound as
    // id_lote_entrada and returned.
    db::Query id = consulta(estacao::sql::Q_ProximoLoteEntrada);
    id.open();
    const int64_t idLoteEntrada = id.field(0).asLargeInt();
    const DateTime dia = diaProducao();
    // Validity is the production day plus 30 days.
    const DateTime validade = DateTime::fromDate(dia.date().addDays(30));

    db::Query q = consulta(estacao::sql::Q_InsereLoteEntrada);
    auto inteiro = [&](const char *nome, int64_t v) { q.paramByName(QString::fromLatin1(nome)).setInteger(v); };
    auto real = [&](const char *nome, double v) { q.paramByName(QString::fromLatin1(nome)).setFloat(v); };
    // Inside this function this local texto hides the namespace's texto helper.
    auto texto = [&](const char *nome, const QString &v) { q.paramByName(QString::fromLatin1(nome)).setText(v); };
    auto data = [&](const char *nome, DateTime v) { q.paramByName(QString::fromLatin1(nome)).setDateTime(v); };
    inteiro("id_lote_entrada", idLoteEntrada);
    texto("numero_caixa", e.numeroCaixa);
    data("data_producao", dia);
    inteiro("sequencial_produto", e.sequencialProduto);
    real("peso", e.peso);
    inteiro("tipo_movimento", 101);
    texto("especie_movimento", QStringLiteral("PRD"));
    data("data_validade", validade);
    inteiro("quantidade", e.quantidade);
    texto("tipo_embalagem", QStringLiteral("1"));
    real("tara_total", e.taraTotal);
    inteiro("reprocessamento", 0);
    inteiro("reimpressao", 0);
    inteiro("codigo_almoxarifado", 11);
    real("tara_embalagem", 0.2);
    real("tara_caixa", 1.2);
    data("data_etiqueta", DateTime::now());
    real("id_idioma", 14);
    data("data_impressa", dia);
    texto("sexo", QString());
    texto("origem", QStringLiteral("P"));
    texto("nome_terminal", QStringLiteral("ESTACAO-DEMO"));
    inteiro("id_tabela_pcp", e.idTabelaPcp);
    inteiro("id_item_tabela_pcp", e.idItemTabelaPcp);
    real("id_parametro_lote", 0);
    inteiro("id_linha_producao", e.idLinhaProducao);
    texto("codigo_sif", QStringLiteral("1234"));
    q.paramByName(QStringLiteral("id_ordem_venda")).setNull();
    data("data_abate", dia);
    real("peso_padrao_real", e.pesoPadraoReal);
    real("id_processo", double(e.idProcesso));
    // An id of 0 is bound as NULL. The uniqueness on a pre-label then does not apply, so manual
    // entries may repeat.
    if (e.idPreEtiqueta) inteiro("id_pre_etiqueta", e.idPreEtiqueta);
    else q.paramByName(QStringLiteral("id_pre_etiqueta")).setNull();
    // A refused insert throws db::DatabaseError; the integrity test reads its sqlstate.
    q.execSql();
    return idLoteEntrada;
}

} // namespace zelta::teste

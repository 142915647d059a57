// Server routines of the station, judged by their results.
#include "Demo.h"
#include "db/DatabaseError.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::teste;

TEST(RotinasEstacao, GrossWeightOfABoxIsNetPlusPackagingAndWrapping) {
    garantirDemo();
    // 1001: box 1.2 kg, wrapping 0.02 kg a piece. 1002: box 0.8 kg with a
    // 0.05 kg plastic bag, 0.01 kg a piece. 1003: no packaging.
    struct Caso {
        const char *args;
        const char *esperado;
    } casos[] = {
        {"1001, 0, 10, 1, 0", "1.400"},       // tare of a box of ten pieces
        {"1001, 0, NULL, 1, 0", "1.200"},     // no pieces: the box alone
        {"1001, 0, 10, 1, 0.9", "1.100"},     // the order's box tare replaces the packaging's
        {"1001, 18.5, 10, 1, 0", "19.900"},   // with meat: gross weight
        {"1001, 0, 0, 2, 0", "2.400"},        // two boxes
        {"1002, 0, 5, 1, 0", "0.900"},        // box, plastic bag and wrapping
        {"1003, 0, 1, 1, 0", "0.000"},        // a carcass has no packaging
        {"999999, 0, 1, 1, 0", ""},           // unknown product
    };
    for (const Caso &c : casos)
        EXPECT_EQ(valorTexto(QStringLiteral("SELECT to_char(zelta_ven.peso_bruto_produto(%1), 'FM990.000')")
                            .arg(QString::fromLatin1(c.args))),
                  QString::fromLatin1(c.esperado))
            << c.args;
}

TEST(RotinasEstacao, OrderSituationFollowsItsTimingHistory) {
    garantirDemo();
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_encerramento) "
        "VALUES (801, 1, 1, 'sem histórico', NULL), (802, 1, 1, 'em andamento', NULL), "
        "       (803, 1, 1, 'parada', NULL), (804, 1, 1, 'encerrada', zelta.sysdate())"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, "
        "data_hora_inicio, data_hora_fim) VALUES "
        "(1, 802, zelta.sysdate() - interval '3 hours', zelta.sysdate() - interval '2 hours'), "
        "(2, 802, zelta.sysdate() - interval '1 hour', NULL), "
        "(3, 803, zelta.sysdate() - interval '3 hours', zelta.sysdate() - interval '2 hours'), "
        "(4, 804, zelta.sysdate() - interval '3 hours', NULL)"));
    struct Caso {
        int ordem;
        const char *situacao;
    } casos[] = {{801, "Não Iniciada"}, {802, "Iniciada"}, {803, "Parada"}, {804, "Encerrada"}, {899, ""}};
    for (const Caso &c : casos)
        EXPECT_EQ(valorTexto(QStringLiteral("SELECT zelta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(%1)").arg(c.ordem)),
                  QString::fromUtf8(c.situacao))
            << c.ordem;
}

TEST(RotinasEstacao, OrderIsShownOnlyDuringItsShift) {
    garantirDemo();
    // Shifts around the server's time of day; each may wrap past midnight.
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.turno (id_turno, descricao, id_linha_producao, hora_inicio, hora_fim) VALUES "
        "(1, 'agora', NULL, (zelta.sysdate() - interval '1 hour')::time, (zelta.sysdate() + interval '1 hour')::time), "
        "(2, 'mais tarde', NULL, (zelta.sysdate() + interval '2 hours')::time, (zelta.sysdate() + interval '3 hours')::time), "
        "(3, 'quase o dia todo', NULL, (zelta.sysdate() - interval '1 hour')::time, (zelta.sysdate() - interval '2 hours')::time), "
        "(4, 'agora, na linha 2', 2, (zelta.sysdate() - interval '1 hour')::time, (zelta.sysdate() + interval '1 hour')::time)"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, id_turno) VALUES "
        "(811, 1, 1, 'sem turno', NULL), (812, 1, 1, 'turno atual', 1), (813, 1, 1, 'turno futuro', 2), "
        "(814, 1, 1, 'turno longo', 3), (815, 1, 1, 'turno de outra linha', 4)"));
    struct Caso {
        const char *args;
        const char *resultado;
    } casos[] = {
        {"811, 1, 'I'", ""},    // no shift: no restriction (null)
        {"812, 1, 'I'", "1"},
        {"813, 1, 'I'", "0"},
        {"814, 1, 'I'", "1"},
        {"815, 1, 'I'", "0"},   // the shift serves line 2 only
        {"815, 2, 'I'", "1"},
        {"813, 1, 'X'", "1"},   // not asked for the station's input
        {"899, 1, 'I'", "0"},   // unknown order
    };
    for (const Caso &c : casos)
        EXPECT_EQ(valorTexto(QStringLiteral("SELECT zelta_pcp.pkg_linha_producao__visualizaopturno(%1)").arg(QString::fromLatin1(c.args))),
                  QString::fromLatin1(c.resultado))
            << c.args;
}

TEST(RotinasEstacao, LotCodeFollowsItsFormat) {
    struct Caso {
        const char *args;
        const char *codigo;
    } casos[] = {
        {"'2026-03-05', 40104, 3, 'AAMMDD-PPPPP-SSS'", "260305-40104-003"},
        {"'2026-03-05', 40104, 3, 'AAAAJJJ/SS'", "2026064/03"},
        {"'2026-03-05', 40104, 1234, 'PP-S'", "40104-1234"},      // runs pad, never cut
        {"'2026-03-05', 7, 12, 'L DD.MM P'", "L 05.03 7"},       // other characters are copied
        {"'2026-03-05', 40104, 3, NULL", "260305-040104-003"},   // default format
        {"'2026-03-05', 40104, 3, '  '", "260305-040104-003"},
        {"NULL, 40104, 3, 'AAMMDD'", ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(valorTexto(QStringLiteral("SELECT zelta_pcp.pkg_lote_separacao__etiqueta_lote(%1)").arg(QString::fromLatin1(c.args))),
                  QString::fromLatin1(c.codigo))
            << c.args;
}

TEST(RotinasEstacao, SysdateIsThePlantsClockWhateverTheSessionsZone) {
    garantirDemo();
    const QString fusoAntes = valorTexto(QStringLiteral("SELECT fuso_horario FROM zelta.relogio_planta"));
    executar(QStringLiteral("UPDATE zelta.relogio_planta SET fuso_horario = 'America/Sao_Paulo'"));
    // Two workstations 25 hours apart: their own calendars never agree on
    // the day, the plant's clock does.
    PGconn *leste = novaConexao();
    PGconn *oeste = novaConexao();
    valorEm(leste, "SET TimeZone = 'Pacific/Kiritimati'");
    valorEm(oeste, "SET TimeZone = 'Pacific/Pago_Pago'");
    EXPECT_NE(valorEm(leste, "SELECT localtimestamp::date"), valorEm(oeste, "SELECT localtimestamp::date"));
    for (PGconn *c : {leste, oeste}) {
        EXPECT_EQ(valorEm(c, "SELECT zelta.sysdate() = date_trunc('second', statement_timestamp() "
                             "AT TIME ZONE 'America/Sao_Paulo')"),
                  "t");
        EXPECT_EQ(valorEm(c, "SELECT zelta.hora_planta(timestamptz '2026-03-05 02:30:59.9+00')"), "2026-03-04 23:30:59");
        // The production day as the station takes it (the day starts at
        // 05:00), from the same instant on both.
        EXPECT_EQ(valorEm(c, "SELECT (zelta.hora_planta(timestamptz '2026-03-05 07:59:00+00') - interval '5 hours')::date"),
                  "2026-03-04");
    }
    // Inside a transaction the clock goes on with each statement.
    EXPECT_EQ(valorEm(leste, "BEGIN"), "");
    EXPECT_EQ(valorEm(leste, "SELECT zelta.sysdate() = date_trunc('second', statement_timestamp() "
                             "AT TIME ZONE 'America/Sao_Paulo')"),
              "t");
    EXPECT_EQ(valorEm(leste, "ROLLBACK"), "");
    PQfinish(leste);
    PQfinish(oeste);

    // A zone the server does not know is refused.
    EXPECT_THROW(executar(QStringLiteral("UPDATE zelta.relogio_planta SET fuso_horario = 'Marte/Olimpo'")),
                 db::DatabaseError);
    executar(QStringLiteral("UPDATE zelta.relogio_planta SET fuso_horario = :f"), {{"f", Variant(fusoAntes)}});
}

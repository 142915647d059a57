// Separation lots and samples against the demo plant. Each case has a day of
// its own, so the lots of one case never meet another's.
#include "SuporteLote.h"

#include "core/FormatSettings.h"
#include "station/core/CodigosErro.h"
#include "station/etapas/EtapaLote.h"
#include "support/BancoTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;
using namespace zelta::teste::lote;

namespace {

class EtapaLoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepararFixture(); }

    // The destination's rules for the case.
    static void destino(int coleta, int primeira, int ultima, int aleatoria, int quantidade, int porOp = 0) {
        executar("UPDATE zelta_pec.destino_abate SET utiliza_separacao_lote = 1, qtde_maxima_kg_lote = 100, "
                 "tempo_parada_lote = 1, utiliza_coleta_lote = :c, coleta_primeira_caixa_lote = :p, "
                 "coleta_ultima_caixa_lote = :u, coleta_aleatoria_caixa_lote = :a, qtde_caixa_coleta_lote = :q, "
                 "controle_lote_por_op = :o WHERE id_destino_abate = 7300",
                 {{"c", coleta}, {"p", primeira}, {"u", ultima}, {"a", aleatoria}, {"q", quantidade}, {"o", porOp}});
    }

    // A pre-label on line 2 for product 7300, not yet weighed.
    static double preEtiqueta(double id, double ordem = 7300) {
        executar("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
                 "id_tabela_pcp) VALUES (:id, 2, 7300, :op) ON CONFLICT DO NOTHING",
                 {{"id", id}, {"op", ordem}});
        return id;
    }

    // A lot of product 7300 on the day (its id from the lot sequence).
    static double lote(const Variant &d, int sequencia, double produzido, int totalAmostras) {
        return valor("INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                     "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) "
                     "VALUES (nextval('zelta_pcp.sq_lote_separacao'), 1, :d, 7300, :s, 100, :p, :t, 'A') "
                     "RETURNING id_lote_separacao",
                     {{"d", d}, {"s", sequencia}, {"p", produzido}, {"t", totalAmostras}})
            .toDouble();
    }

    // A box already in the lot, weighed at noon of the day (or so many hours
    // after the day's midnight).
    static void caixaNoLote(double id, double idLote, const Variant &d, int sequencia, double peso, int automatica,
                            double ordem = 7300, int horas = 12) {
        preEtiqueta(id, ordem);
        executar("UPDATE zelta_pcp.pre_etiqueta SET id_lote_separacao = :l, "
                 "data_criacao = :d + make_interval(hours => CAST(:h AS int)), "
                 "sequencia_etiqueta = :s, peso_liquido = :p, amostra = 'N', amostra_automatica = :a, "
                 "ultima_etiqueta_lote = 0 WHERE id_pre_etiqueta = :id",
                 {{"l", idLote}, {"d", d}, {"h", horas}, {"s", sequencia}, {"p", peso}, {"a", automatica},
                  {"id", id}});
    }

    static Registro loteDoDia(const Variant &d, int sequencia) {
        return linha("SELECT * FROM zelta_pcp.lote_separacao WHERE sequencial_produto = 7300 AND data_lote = :d "
                     "AND sequencia_lote = :s",
                     {{"d", d}, {"s", sequencia}});
    }

    static Registro preEtiquetaGravada(double id) {
        return linha("SELECT * FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta = :id", {{"id", id}});
    }

    Estacao estacao;
    EtapaLote etapa;
};

// The first box of a day opens the day's lot 1 with its weight. Taking the
// first box as a sample ends it (committed, so the sample counts); without
// sampling the box goes on and its lot waits for the recording's commit.
TEST_F(EtapaLoteTest, FirstBoxOfTheDayOpensLotOne) {
    struct Caso {
        int coleta;
        QString erro;
        QString amostra;
        Variant automatica;
    };
    const Caso casos[] = {
        {1, MensagemErro(20), QStringLiteral("S"), Variant(1.0)},
        {0, QString(), QStringLiteral("N"), Variant()},
    };
    int n = 0;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.coleta);
        const Variant d = dia(n);
        destino(caso.coleta, 1, 0, 0, 0);
        const double id = preEtiqueta(7300000001 + n++);
        Resultado<LoteCaixa> r = etapa.Executar(caixaDe({.preEtiqueta = id, .peso = 12.5, .dia = d}), estacao.contexto());

        EXPECT_EQ(r.erro.texto, caso.erro);
        EXPECT_EQ(r.valor.caixaAmostra, caso.coleta == 1);
        EXPECT_EQ(bool(r.valor.transacaoRegistro), caso.erro.isEmpty());
        EXPECT_EQ(teste::banco().emTransacao(), caso.erro.isEmpty());
        const Registro l = loteDoDia(d, 1);
        ASSERT_FALSE(l.vazio());
        EXPECT_EQ(r.valor.idLoteSeparacao, l.valor(QStringLiteral("ID_LOTE_SEPARACAO")).toDouble());
        EXPECT_EQ(l.valor(QStringLiteral("PESO_PRODUZIDO")).toDouble(), 12.5);
        EXPECT_EQ(l.valor(QStringLiteral("PESO_LIMITE_LOTE")).toDouble(), 100.0);
        EXPECT_EQ(l.valor(QStringLiteral("TOTAL_AMOSTRAS")).toDouble(), 1.0);
        EXPECT_EQ(l.texto(QStringLiteral("SITUACAO")), QStringLiteral("A"));
        EXPECT_EQ(l.valor(QStringLiteral("CODIGO_EMPRESA")).toDouble(), 1.0);
        const Registro p = preEtiquetaGravada(id);
        EXPECT_EQ(p.valor(QStringLiteral("ID_LOTE_SEPARACAO")).toDouble(), r.valor.idLoteSeparacao);
        EXPECT_EQ(p.valor(QStringLiteral("SEQUENCIA_ETIQUETA")).toDouble(), 1.0);
        EXPECT_EQ(p.valor(QStringLiteral("PESO_LIQUIDO")).toDouble(), 12.5);
        EXPECT_EQ(p.valor(QStringLiteral("TARA")).toDouble(), 1.2);
        EXPECT_EQ(p.valor(QStringLiteral("PECAS")).toDouble(), 5.0);
        EXPECT_EQ(p.valor(QStringLiteral("ID_TABELA_PCP")).toDouble(), 7300.0);
        EXPECT_EQ(p.texto(QStringLiteral("AMOSTRA")), caso.amostra);
        EXPECT_EQ(p.valor(QStringLiteral("AMOSTRA_AUTOMATICA")).isNull(), caso.automatica.isNull());
        EXPECT_EQ(p.valor(QStringLiteral("USER_SEPARACAO_AMOSTRA")).isNull(), caso.automatica.isNull());
        EXPECT_EQ(p.valor(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).isNull(), caso.automatica.isNull());
        EXPECT_EQ(p.valor(QStringLiteral("ULTIMA_ETIQUETA_LOTE")).toDouble(), 0.0); // 0 of 1 sample taken

        // A box that goes on and is then not recorded leaves no lot behind.
        r = {};
        EXPECT_FALSE(teste::banco().emTransacao());
        EXPECT_EQ(loteDoDia(d, 1).vazio(), caso.erro.isEmpty());
    }
}

// A box that no longer fits closes the lot and opens the next; one that
// fits adds its weight, and fills the lot when a mean box would not fit.
TEST_F(EtapaLoteTest, FullLotClosesAndTheNextOneOpens) {
    struct Caso {
        double porCaixa; // five boxes of the order already in the lot
        bool novoLote;
        QString situacaoAnterior;
        double produzidoAnterior;
        int horasDasDuasUltimas = 12;
    };
    const Caso casos[] = {
        {19, true, QStringLiteral("F"), 95},  // 95 + 6 > 100
        {18, false, QStringLiteral("F"), 96}, // 90 + 6 fits; 96 + a mean 18 would not
        {12, false, QStringLiteral("A"), 66}, // 60 + 6 + 12 fits
        // A night shift: the production day started the day before, and two
        // of its boxes were weighed after midnight; they are the lot's still.
        {19, true, QStringLiteral("F"), 95, 26},
        {12, false, QStringLiteral("A"), 66, 26},
    };
    destino(0, 0, 0, 0, 0);
    int n = 10;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.porCaixa);
        const Variant d = dia(n);
        const double idLote = lote(d, 1, caso.porCaixa * 5, 0);
        for (int i = 0; i < 5; ++i)
            caixaNoLote(7300000100 + n * 10 + i, idLote, d, i + 1, caso.porCaixa, 0, 7300,
                        i >= 3 ? caso.horasDasDuasUltimas : 12);
        const double id = preEtiqueta(7300000100 + n * 10 + 9);
        ++n;
        Resultado<LoteCaixa> r = etapa.Executar(caixaDe({.preEtiqueta = id, .peso = 6, .dia = d}), estacao.contexto());

        EXPECT_EQ(r.erro.texto, QString());
        ASSERT_TRUE(r.valor.transacaoRegistro);
        const Registro anterior = loteDoDia(d, 1);
        EXPECT_EQ(anterior.texto(QStringLiteral("SITUACAO")), caso.situacaoAnterior);
        EXPECT_EQ(anterior.valor(QStringLiteral("PESO_PRODUZIDO")).toDouble(), caso.produzidoAnterior);
        const Registro proximo = loteDoDia(d, 2);
        EXPECT_EQ(proximo.vazio(), !caso.novoLote);
        const Registro p = preEtiquetaGravada(id);
        if (caso.novoLote) {
            EXPECT_EQ(r.valor.idLoteSeparacao, proximo.valor(QStringLiteral("ID_LOTE_SEPARACAO")).toDouble());
            EXPECT_EQ(proximo.valor(QStringLiteral("PESO_PRODUZIDO")).toDouble(), 6.0);
            EXPECT_EQ(proximo.texto(QStringLiteral("SITUACAO")), QStringLiteral("A"));
            EXPECT_EQ(p.valor(QStringLiteral("SEQUENCIA_ETIQUETA")).toDouble(), 1.0);
        } else {
            EXPECT_EQ(r.valor.idLoteSeparacao, idLote);
            EXPECT_EQ(p.valor(QStringLiteral("SEQUENCIA_ETIQUETA")).toDouble(), 6.0);
        }
        r.valor.transacaoRegistro->commit();
    }
}

// Spread samples: limit 100, first, last and three more (n = 4, step 25).
// With no automatic sample yet the threshold is 25 kg of the lot; with two
// taken (k = 2) it is 50.
TEST_F(EtapaLoteTest, SpreadSamplesFollowTheLotsWeight) {
    struct Caso {
        double produzido;
        int automaticas;
        bool amostra;
    };
    const Caso casos[] = {{24, 0, false}, {25, 0, true}, {49, 2, false}, {50, 2, true}};
    destino(1, 1, 1, 1, 3);
    int n = 20;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.produzido);
        const Variant d = dia(n);
        const double idLote = lote(d, 1, caso.produzido, 5);
        const double base = 7300000300 + (n - 20) * 10;
        caixaNoLote(base, idLote, d, 1, caso.produzido / 2, caso.automaticas / 2);
        caixaNoLote(base + 1, idLote, d, 2, caso.produzido / 2, caso.automaticas / 2);
        const double id = preEtiqueta(base + 9);
        ++n;
        Resultado<LoteCaixa> r = etapa.Executar(caixaDe({.preEtiqueta = id, .peso = 5, .dia = d}), estacao.contexto());

        EXPECT_EQ(r.erro.texto, caso.amostra ? MensagemErro(20) : QString());
        EXPECT_EQ(bool(r.valor.transacaoRegistro), !caso.amostra);
        const Registro p = preEtiquetaGravada(id);
        EXPECT_EQ(p.texto(QStringLiteral("AMOSTRA")), caso.amostra ? QStringLiteral("S") : QStringLiteral("N"));
        EXPECT_EQ(p.valor(QStringLiteral("SEQUENCIA_ETIQUETA")).toDouble(), 3.0);
        EXPECT_EQ(loteDoDia(d, 1).valor(QStringLiteral("PESO_PRODUZIDO")).toDouble(), caso.produzido + 5);
        r = {};
    }
}

// With lots per order, an order is weighed to its planned quantity, and
// another order of the line and day with weight left must be finished
// first. Neither refusal writes anything.
TEST_F(EtapaLoteTest, OrdersAreFinishedOneAfterTheOther) {
    setDecimalSeparator(u',');
    setThousandSeparator(u'.');
    struct Caso {
        double planejado;
        QString erro;
    };
    const Caso casos[] = {
        {1000, QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 7305 ), falta pesar 20,00 Kg, é "
                              "necessário concluir a mesma!")},
        {25, MensagemErro(21)}, // 24 kg of this order in the lot + 6 > 25
    };
    destino(0, 0, 0, 0, 0, 1);
    const Variant d = dia(40);
    executar("UPDATE zelta_pcp.tabela_pcp SET data_programacao = :d WHERE id_tabela_pcp IN (7304, 7305)",
             {{"d", d}});
    const double idLote = lote(d, 1, 104, 0);
    for (int i = 0; i < 4; ++i) caixaNoLote(7300000500 + i, idLote, d, i + 1, 20, 0, 7305); // 20 kg left of 100
    for (int i = 0; i < 2; ++i) caixaNoLote(7300000510 + i, idLote, d, i + 5, 12, 0, 7304); // mean box 12 kg
    const double id = preEtiqueta(7300000519, 7304);
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.planejado);
        executar("UPDATE zelta_pcp.item_tabela_pcp SET quantidade_produzir = :q WHERE id_item_tabela_pcp = 7304",
                 {{"q", caso.planejado}});
        Resultado<LoteCaixa> r = etapa.Executar(caixaDe({.preEtiqueta = id, .ordem = 7304, .item = 7304, .peso = 6, .dia = d}), estacao.contexto());

        EXPECT_EQ(r.erro.texto, caso.erro);
        EXPECT_FALSE(r.valor.transacaoRegistro);
        EXPECT_FALSE(teste::banco().emTransacao());
        EXPECT_TRUE(preEtiquetaGravada(id).valor(QStringLiteral("ID_LOTE_SEPARACAO")).isNull());
        EXPECT_EQ(loteDoDia(d, 1).valor(QStringLiteral("PESO_PRODUZIDO")).toDouble(), 104.0);
        EXPECT_TRUE(loteDoDia(d, 2).vazio());
    }
}

// A box whose order's destination groups no lots is left alone.
TEST_F(EtapaLoteTest, DestinationWithoutLotsTouchesNothing) {
    const double id = preEtiqueta(7300000590, 7302);
    Resultado<LoteCaixa> r = etapa.Executar(caixaDe({.preEtiqueta = id, .ordem = 7302, .item = 7302, .peso = 6, .dia = dia(50)}), estacao.contexto());
    EXPECT_EQ(r.erro.texto, QString());
    EXPECT_FALSE(r.valor.transacaoRegistro);
    EXPECT_FALSE(teste::banco().emTransacao());
    EXPECT_TRUE(preEtiquetaGravada(id).valor(QStringLiteral("PESO_LIQUIDO")).isNull());
}

} // namespace

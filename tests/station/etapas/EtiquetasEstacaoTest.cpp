// The station's label requests, from whole cycles on the demo plant's PLC
// line: what the production label of a recorded box and the error label of a
// refused one ask for, the choice of the production layout, and a request
// that cannot be started. The label runs are real; their print step is the
// test's, which keeps what each request carried.
#include "SuporteLote.h"

#include "core/ThreadsContadas.h"
#include "db/Query.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "rotinas/RotinasBanco.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using etiquetas::TEtiqueta;
using etiquetas::TGeraEtiquetaTesteira;

namespace {

std::vector<Registro> ler(const char *sql, std::initializer_list<std::pair<const char *, Variant>> valores = {}) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql));
    for (const auto &[nome, valor] : valores) q.paramByName(QString::fromLatin1(nome)).setValue(valor);
    q.open();
    return LerRegistros(q);
}

using teste::executar;

// Pre-labels of the demo's PLC line for its first product (contrafilé,
// 40101), out of the demo's own range.
QString caixa(qint64 preEtiqueta, const char *resto = "01%05%21400g") {
    executar("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
             "id_tabela_pcp) VALUES (:id, 1, 1001, 1) ON CONFLICT DO NOTHING",
             {{"id", Variant(double(preEtiqueta))}});
    return QStringLiteral("000040101") + QString::number(preEtiqueta) + QString::fromLatin1(resto);
}

struct Pedidos {
    std::mutex m;
    std::vector<TEtiqueta> lista;
};

// Starts real label runs that print nothing and keep each request.
CriadorEtiqueta guardar(Pedidos &p) {
    return [&p](const TEtiqueta &etq) {
        {
            std::lock_guard g(p.m);
            p.lista.push_back(etq);
        }
        TGeraEtiquetaTesteira::Ligacoes l;
        l.pausaConfirmacao = std::chrono::milliseconds(0);
        l.imprimir = [](TGeraEtiquetaTesteira &t, bool) { return t.etiquetaImpressa = true; };
        return TGeraEtiquetaTesteira::CriarEtq(etq, false, l);
    };
}

class EtiquetasEstacaoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
    }

    // Runs a station's cycle on the demo's PLC line over `strings`.
    void rodar(std::deque<QString> strings, CriadorEtiqueta criar) {
        ContextoExecucao execucao;
        execucao.linha = ler("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1").front();
        execucao.parametros = ler(sql::Q_Parametros, {{"codigo_empresa", Variant(int32_t(1))}}).front();
        execucao.processos = ler(sql::Q_Processo, {{"ID_LINHA_PRODUCAO", Variant(int32_t(1))}});
        execucao.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
        execucao.portaImpressora = QStringLiteral(" 127.0.0.1:9 "); // as configured, blanks and all
        ContextoCiclo contexto{execucao, true};
        teste::lote::EsteiraDeTextos esteira(std::move(strings));
        CicloProducao ciclo(contexto, esteira, EtapasComEtiquetas(std::move(criar)),
                            [](const std::function<void()> &f) { f(); }, 0);
        while (ciclo.Executar()) {
        }
        ASSERT_TRUE(AguardarFimDasThreads(10'000));
    }

    static std::vector<Registro> log(qint64 preEtiqueta) {
        return ler("SELECT id_producao_automatica, mensagem_erro, id_lote_entrada FROM zelta_pcp.producao_automatica "
                   "WHERE id_pre_etiqueta = :p ORDER BY id_producao_automatica",
                   {{"p", Variant(double(preEtiqueta))}});
    }
};

// A recorded box asks for one label of its own entry: its box number, the
// order item's layout, the box's weights and dates, no pieces and no entry
// id, the port as configured, no spooler (the printing lock is held). A
// refused box on this line asks for the line's error label with its log
// row's id, in the language of the last item resolved (14 before any).
TEST_F(EtiquetasEstacaoTest, PedidosDaCaixaRegistradaEDaRecusada) {
    Pedidos p;
    rodar({caixa(1000009101, "01%00%21400g"), caixa(1000009102), caixa(1000009103, "01%05%0g")}, guardar(p));
    ASSERT_EQ(p.lista.size(), 3u);

    // Before any item: pieces "00" on a PLC line, ERROR_0010.
    const auto primeira = log(1000009101);
    ASSERT_EQ(primeira.size(), 1u);
    const TEtiqueta &erro1 = p.lista[0];
    EXPECT_EQ(erro1.numeroCaixa, primeira[0].valor(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).toString());
    EXPECT_EQ(erro1.idIdioma.toDouble(), 14.0);
    EXPECT_EQ(erro1.idLayoutImpressao, 103.0);
    EXPECT_TRUE(erro1.usaSpoolImpressora);
    EXPECT_EQ(erro1.portaImpressora, QStringLiteral("127.0.0.1:9"));
    EXPECT_EQ(erro1.codigoEmpresa, EmpresaAtual()); // the session's company: the request names no line
    EXPECT_EQ(erro1.qtdEtiquetas, 1);
    EXPECT_EQ(erro1.dataBaseName, QStringLiteral("data_base"));

    const auto entrada = ler("SELECT e.* FROM zelta_pcp.lote_entrada e WHERE e.id_pre_etiqueta = 1000009102");
    ASSERT_EQ(entrada.size(), 1u);
    const Registro &en = entrada.front();
    const TEtiqueta &prod = p.lista[1];
    EXPECT_TRUE(prod.imprimeTesteira);
    EXPECT_FALSE(prod.usaSpoolImpressora);
    EXPECT_EQ(prod.qtdEtiquetas, 1);
    EXPECT_EQ(prod.numeroCaixa, en.texto(QStringLiteral("NUMERO_CAIXA")));
    EXPECT_FALSE(prod.numeroCaixa.isEmpty());
    EXPECT_EQ(prod.portaImpressora, QStringLiteral(" 127.0.0.1:9 "));
    EXPECT_EQ(prod.idLayoutImpressao, 101.0); // the order item's
    EXPECT_EQ(prod.idIdioma.toDouble(), 14.0);
    EXPECT_EQ(prod.codigoFabricaCodBar, QStringLiteral("7"));
    EXPECT_EQ(prod.codigoProduto, QStringLiteral("40101"));
    EXPECT_EQ(prod.sequencialProduto, 1001.0);
    EXPECT_EQ(prod.idTabelaPcp.toDouble(), 1.0);
    EXPECT_EQ(prod.idItemTabelaPcp.toDouble(), 11.0);
    EXPECT_EQ(prod.idLinhaProducao, 1.0);
    EXPECT_DOUBLE_EQ(prod.pesoLiquido, en.valor(QStringLiteral("PESO")).toDouble());
    EXPECT_GE(prod.pesoBruto, prod.pesoLiquido);
    EXPECT_EQ(prod.qtdPC, 0);
    EXPECT_TRUE(prod.idLoteEntrada.isNull());
    EXPECT_EQ(prod.dataValidade.toDateTime().date(), en.valor(QStringLiteral("DATA_VALIDADE")).toDateTime().date());
    EXPECT_EQ(prod.dataProducao.toDateTime().date(), en.valor(QStringLiteral("DATA_PRODUCAO")).toDateTime().date());
    EXPECT_TRUE(prod.dataBaseName.isEmpty());

    // After an item was resolved, a refused box's label takes its language.
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_idioma = 15 WHERE id_item_tabela_pcp = 11");
    Pedidos q;
    rodar({caixa(1000009104), caixa(1000009105, "01%05%0g")}, guardar(q));
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_idioma = 14 WHERE id_item_tabela_pcp = 11");
    ASSERT_EQ(q.lista.size(), 2u);
    EXPECT_EQ(q.lista[0].idIdioma.toDouble(), 15.0);
    EXPECT_EQ(q.lista[1].idIdioma.toDouble(), 15.0);
    EXPECT_EQ(q.lista[1].numeroCaixa, log(1000009105).front().valor(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).toString());

    // The last item resolved gives its own language, also when it has none
    // (0, printed as 14): not the language of an earlier item. The second
    // box's item (fraldinha) is resolved, then its weight refuses it.
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_idioma = 15 WHERE id_item_tabela_pcp = 11");
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_idioma = 0 WHERE id_item_tabela_pcp = 12");
    executar("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
             "id_tabela_pcp) VALUES (1000009107, 1, 1002, 1) ON CONFLICT DO NOTHING");
    Pedidos r;
    rodar({caixa(1000009106), QStringLiteral("0000401021000009107") + QStringLiteral("01%05%99000g")}, guardar(r));
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_idioma = 14 WHERE id_item_tabela_pcp IN (11, 12)");
    ASSERT_EQ(r.lista.size(), 2u);
    EXPECT_FALSE(r.lista[0].usaSpoolImpressora);
    EXPECT_EQ(r.lista[0].idIdioma.toDouble(), 15.0);
    const auto recusada = log(1000009107);
    ASSERT_EQ(recusada.size(), 1u);
    EXPECT_NE(recusada.front().texto(QStringLiteral("MENSAGEM_ERRO")), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_TRUE(r.lista[1].usaSpoolImpressora);
    EXPECT_EQ(r.lista[1].idIdioma.toDouble(), 14.0);
}

// A production label that cannot be started leaves the entry and its success
// row, then two ERROR_9992 rows of their own; the next box goes on.
TEST_F(EtiquetasEstacaoTest, PedidoQueNaoPodeSerIniciado) {
    int tentativas = 0;
    Pedidos p;
    const CriadorEtiqueta normal = guardar(p);
    rodar({caixa(1000009111), caixa(1000009112)}, [&](const TEtiqueta &etq) {
        if (!etq.usaSpoolImpressora && tentativas++ == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return normal(etq);
    });
    const auto linhas = log(1000009111);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0].texto(QStringLiteral("MENSAGEM_ERRO")), QStringLiteral("Gerado Lote Entrada"));
    for (int i : {1, 2}) {
        EXPECT_EQ(linhas[i].texto(QStringLiteral("MENSAGEM_ERRO")), MensagemErro(9992));
        EXPECT_EQ(linhas[i].valor(QStringLiteral("ID_LOTE_ENTRADA")), linhas[0].valor(QStringLiteral("ID_LOTE_ENTRADA")));
    }
    const auto seguinte = log(1000009112);
    ASSERT_EQ(seguinte.size(), 1u);
    EXPECT_EQ(seguinte[0].texto(QStringLiteral("MENSAGEM_ERRO")), QStringLiteral("Gerado Lote Entrada"));
    // The failed box's error label, then the next box's production label.
    ASSERT_EQ(p.lista.size(), 2u);
    EXPECT_TRUE(p.lista[0].usaSpoolImpressora);
    EXPECT_EQ(p.lista[0].numeroCaixa, linhas[2].valor(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).toString());
}

// The production layout: the order item's (its reprocessing layout on an
// "RP" line when the company asks for it), else the material's while it is
// active, else 0.
TEST_F(EtiquetasEstacaoTest, EscolhaDoLayout) {
    executar(R"SQL(
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout) VALUES
  (7501, 'Reprocesso', 1, 1), (7502, 'Material inativo', 0, 1)
ON CONFLICT DO NOTHING)SQL");
    executar("INSERT INTO zelta_mat.material (codigo_material, descricao, id_layout_exp, codigo_almoxarifado) "
             "VALUES (7501, 'Material de teste', 7502, 11) ON CONFLICT DO NOTHING");
    executar("INSERT INTO zelta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, "
             "codigo_material, id_embalagem, peso_liquido, peso_bruto, dias_validade, quantidade_embalagem) VALUES "
             "(7501, 97501, 'Sem layout ativo', 1, 7501, 1, 10, 11, 30, 1) ON CONFLICT DO NOTHING");
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_layout_exp_reprocesso = 7501 WHERE id_item_tabela_pcp = 11");

    struct Caso {
        const char *nome;
        QString operacao, codigo;
        double ordem, informar, layout;
    } casos[] = {
        {"item da ordem", QStringLiteral("D"), QStringLiteral("40101"), 1, 1, 101},
        {"reprocesso pedido", QStringLiteral("RP"), QStringLiteral("40101"), 1, 1, 7501},
        {"reprocesso não pedido", QStringLiteral("RP"), QStringLiteral("40101"), 1, 0, 101},
        {"reentrada: o material", QStringLiteral("RE"), QStringLiteral("40101"), 1, 1, 101},
        {"material inativo", QStringLiteral("D"), QStringLiteral("97501"), 1, 0, 0},
    };
    ContextoExecucao execucao;
    ContextoCiclo contexto{execucao, true};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ProcessoCaixa processo;
        processo.Operacao = c.operacao;
        OrdemProduto ordem;
        ordem.parametros = ler("SELECT CAST(:i AS numeric) AS informar_layout_reprocesso", {{"i", Variant(c.informar)}}).front();
        ordem.detalhesProduto = ler("SELECT CAST(:c AS numeric) AS codigo_produto, CAST(:o AS numeric) AS id_tabela_pcp",
                                    {{"c", Variant(c.codigo)}, {"o", Variant(c.ordem)}})
                                    .front();
        EXPECT_EQ(BuscarLayoutEtiqueta(ordem, processo, contexto), c.layout);
    }
    executar("UPDATE zelta_pcp.item_tabela_pcp SET id_layout_exp_reprocesso = NULL WHERE id_item_tabela_pcp = 11");
}

} // namespace

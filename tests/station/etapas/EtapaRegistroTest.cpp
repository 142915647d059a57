// Recording a box: the entry's columns, the success row, the one
// transaction with the lot step, and several stations on one product and
// day at once.
#include "SuporteLote.h"

#include "core/Erro.h"
#include "db/Database.h"
#include "db/Query.h"
#include "labels/numero/NumeroCaixa.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/CodigosErro.h"
#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaRegistro.h"
#include "support/BancoTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using namespace zelta;
using namespace zelta::estacao;
using namespace zelta::teste::lote;

namespace {

double preEtiqueta(double id, double ordem, int linha = 2, double produto = 7300) {
    executar("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
             "id_tabela_pcp) VALUES (:id, :l, :p, :op) ON CONFLICT DO NOTHING",
             {{"id", id}, {"l", linha}, {"p", produto}, {"op", ordem}});
    return id;
}

Registro entradaDa(double preEtiqueta) {
    return linha("SELECT * FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :id", {{"id", preEtiqueta}});
}

double sucessos(double preEtiqueta) {
    return valor("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :id "
                 "AND mensagem_erro = 'Gerado Lote Entrada'",
                 {{"id", preEtiqueta}})
        .toDouble();
}

// A recording whose inner steps are watched: the box number it is given (or
// draws from the box's line), the order item's check and the label, each
// seen from inside or outside the box's transaction.
class RegistroObservado : public EtapaRegistro {
public:
    QString numeroDado;
    bool sortearNumero = false;
    bool concluirItem = false; // the station's own check instead of watching it
    std::vector<bool> verificacoes; // in a transaction?
    QString numeroImpresso = QStringLiteral("(não impresso)");
    bool impressoDepoisDoCommit = false;

protected:
    QString GerarNumeroCaixa(const CaixaVerificada &c, ContextoCiclo &contexto) override {
        if (!sortearNumero) return numeroDado;
        return etiquetas::GerarNumeroCaixa(contexto.execucao.nomeBanco, c.preEtiqueta.vLinhaProducao);
    }
    void VerificaQuantidadeProduzida(const CaixaVerificada &c, ContextoCiclo &contexto) override {
        if (concluirItem) return estacao::VerificaQuantidadeProduzida(c.FCodigoProduto, c.ordem, contexto);
        verificacoes.push_back(teste::banco().emTransacao());
    }
    ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &, const RegistroCaixa &r, ContextoCiclo &) override {
        numeroImpresso = r.numeroCaixa;
        impressoDepoisDoCommit = !teste::banco().emTransacao();
        return {};
    }
};

class EtapaRegistroTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prepararFixture();
        // Lots without samples: a box that joins a lot goes on to be recorded.
        executar("UPDATE zelta_pec.destino_abate SET qtde_maxima_kg_lote = 100, tempo_parada_lote = 1, "
                 "utiliza_coleta_lote = 0, controle_lote_por_op = 0 WHERE id_destino_abate = 7300");
    }
};

// Every column of the entry and of the success row, for a reader line (the
// order item is checked for completion inside the transaction) and a PLC
// line (it is not); a standard-weight box keeps its measured weight, and
// an item without process or lot parameter records nulls.
TEST_F(EtapaRegistroTest, RecordsTheEntryAndTheSuccessRow) {
    struct Caso {
        bool clp;
        double pesoPadraoReal, processo;
        Variant parametroLote;
    };
    const Caso casos[] = {{false, 12.34, 2, Variant(1.0)}, {true, 0, 0, Variant()}};
    int n = 0;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.clp);
        Estacao estacao(QStringLiteral("Data_Base"), caso.clp);
        RegistroObservado etapa;
        etapa.numeroDado = QStringLiteral("0000004711007");
        const double id = preEtiqueta(7300000600 + n, 7302, caso.clp ? 1 : 2);
        CaixaVerificada c = caixaDe({.preEtiqueta = id, .ordem = 7302, .item = 7302, .peso = 12, .dia = dia(60 + n),
                                     .linha = caso.clp ? 1 : 2});
        ++n;
        c.FRetorno = QStringLiteral("000097300") + QString::number(qint64(id)) + QStringLiteral("00%05%13200g");
        c.pesos.vPesoPadraoReal = caso.pesoPadraoReal;
        c.ordem.vIdProcesso = caso.processo;
        c.ordem.parametro_lote = caso.parametroLote;

        const Resultado<RegistroCaixa> gravada = etapa.Executar(c, {}, estacao.contexto());
        const RegistroCaixa &e = gravada.valor;

        EXPECT_EQ(gravada.erro.texto, QString());
        EXPECT_FALSE(teste::banco().emTransacao());
        EXPECT_EQ(etapa.verificacoes, caso.clp ? std::vector<bool>{} : std::vector<bool>{true});
        EXPECT_EQ(etapa.numeroImpresso, QStringLiteral("0000004711007"));
        EXPECT_EQ(e.numeroCaixa, QStringLiteral("0000004711007"));
        EXPECT_TRUE(etapa.impressoDepoisDoCommit);
        EXPECT_EQ(e.v_especieMovimento, QStringLiteral("PRD"));

        const Registro r = entradaDa(id);
        ASSERT_FALSE(r.vazio());
        auto v = [&r](const char *c) { return r.valor(QString::fromLatin1(c)); };
        auto dataDe = [](const Variant &x) { return x.toDateTime().toIso(); };
        EXPECT_EQ(v("ID_LOTE_ENTRADA").toDouble(), e.vIdLoteEntrada);
        EXPECT_EQ(v("NUMERO_CAIXA").toString(), QStringLiteral("0000004711007"));
        EXPECT_EQ(dataDe(v("DATA_PRODUCAO")), dataDe(c.ordem.data_producao));
        EXPECT_EQ(v("SEQUENCIAL_PRODUTO").toDouble(), 7300.0);
        EXPECT_EQ(v("PESO").toDouble(), 12.0);
        EXPECT_EQ(v("TIPO_MOVIMENTO").toDouble(), 101.0);
        EXPECT_EQ(v("ESPECIE_MOVIMENTO").toString(), QStringLiteral("PRD"));
        EXPECT_EQ(dataDe(v("DATA_VALIDADE")), dataDe(c.ordem.data_Validade));
        EXPECT_EQ(v("QUANTIDADE").toDouble(), 5.0);
        EXPECT_EQ(v("TIPO_EMBALAGEM").toString(), QStringLiteral("1"));
        EXPECT_EQ(v("TARA_TOTAL").toDouble(), 1.2);
        EXPECT_EQ(v("ESTORNO").toDouble(), 0.0);
        EXPECT_EQ(v("SEGUNDA_VIA").toDouble(), 0.0);
        EXPECT_EQ(v("REPROCESSAMENTO").toDouble(), 0.0);
        EXPECT_EQ(v("REIMPRESSAO").toDouble(), 0.0);
        EXPECT_EQ(v("PRODUCAO").toDouble(), 1.0);
        EXPECT_EQ(v("LIBERADO").toDouble(), 0.0);
        EXPECT_EQ(v("CODIGO_ALMOXARIFADO").toDouble(), 10.0);
        EXPECT_EQ(v("TARA_EMBALAGEM").toDouble(), 0.2);
        EXPECT_EQ(v("TARA_CAIXA").toDouble(), 1.0);
        EXPECT_FALSE(v("DATA_ETIQUETA").isNull());
        EXPECT_EQ(v("USUARIO_CRIACAO").toString(), valor("SELECT upper(session_user)").toString());
        EXPECT_EQ(v("ID_IDIOMA").toDouble(), 14.0);
        EXPECT_EQ(dataDe(v("DATA_IMPRESSA")), dataDe(c.ordem.data_impressa));
        EXPECT_EQ(v("SEXO").toString(), QStringLiteral("M"));
        EXPECT_EQ(v("ORIGEM").toString(), QStringLiteral("P"));
        EXPECT_EQ(v("NOME_TERMINAL").toString(), estacao.execucao().nomeEstacao);
        EXPECT_EQ(v("ID_TABELA_PCP").toDouble(), 7302.0);
        EXPECT_EQ(v("ID_ITEM_TABELA_PCP").toDouble(), 7302.0);
        EXPECT_EQ(v("ID_PARAMETRO_LOTE").isNull(), caso.parametroLote.isNull());
        EXPECT_EQ(v("ID_PARAMETRO_LOTE").toDouble(), caso.parametroLote.toDouble());
        EXPECT_EQ(v("ID_LINHA_PRODUCAO").toDouble(), caso.clp ? 1.0 : 2.0);
        EXPECT_EQ(v("CODIGO_SIF").toString(), estacao.execucao().parametros.texto(QStringLiteral("SIF")));
        EXPECT_FALSE(v("CODIGO_SIF").isNull());
        EXPECT_EQ(v("UTILIZA_PROCESSO_PRODUCAO").toDouble(), 0.0);
        EXPECT_EQ(v("PESO_RECIPIENTE").toDouble(), 0.0);
        EXPECT_EQ(v("QTDE_VARA").toDouble(), 0.0);
        EXPECT_EQ(v("TARA_TOTAL_VARA").toDouble(), 0.0);
        EXPECT_TRUE(v("ID_ORDEM_VENDA").isNull());
        EXPECT_EQ(dataDe(v("DATA_ABATE")), dataDe(c.ordem.data_abate));
        EXPECT_EQ(v("PESO_PADRAO_REAL").isNull(), caso.pesoPadraoReal == 0);
        EXPECT_EQ(v("PESO_PADRAO_REAL").toDouble(), caso.pesoPadraoReal);
        EXPECT_EQ(v("ID_PROCESSO").isNull(), caso.processo == 0);
        EXPECT_EQ(v("ID_PROCESSO").toDouble(), caso.processo);

        const Registro log = linha("SELECT * FROM zelta_pcp.producao_automatica WHERE id_lote_entrada = :e",
                                   {{"e", e.vIdLoteEntrada}});
        ASSERT_FALSE(log.vazio());
        EXPECT_EQ(log.texto(QStringLiteral("MENSAGEM_ERRO")), QStringLiteral("Gerado Lote Entrada"));
        EXPECT_EQ(log.valor(QStringLiteral("ID_PRE_ETIQUETA")).toDouble(), id);
        EXPECT_EQ(log.valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble(), caso.clp ? 1.0 : 2.0);
        EXPECT_EQ(log.valor(QStringLiteral("ID_TABELA_PCP")).toDouble(), 7302.0);
        EXPECT_EQ(log.texto(QStringLiteral("STRING_PLC")), c.FRetorno);
        EXPECT_EQ(dataDe(log.valor(QStringLiteral("DATA_PRODUCAO"))), dataDe(c.ordem.data_producao));
    }
}

// The box's pre-label got its entry elsewhere between the checks and the
// recording (another station committed it): the box ends with ERROR_0005
// and nothing of it stays, its lot weight and pre-label included.
TEST_F(EtapaRegistroTest, ADuplicatePreLabelRollsBackTheWholeBox) {
    db::Database outra(QStringLiteral("t7300_outra"));
    outra.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    struct Caso {
        double ordem; // 7300 joins a lot, 7302 does not
    };
    int n = 0;
    for (const Caso caso : {Caso{7300}, Caso{7302}}) {
        SCOPED_TRACE(caso.ordem);
        Estacao estacao;
        EtapaLote lote;
        EtapaRegistro registro;
        const Variant d = dia(70 + n);
        const double id = preEtiqueta(7300000700 + n++, caso.ordem);
        const CaixaVerificada c =
            caixaDe({.preEtiqueta = id, .ordem = caso.ordem, .item = caso.ordem, .peso = 7, .dia = d});

        auto noLote = lote.Executar(c, estacao.contexto());
        ASSERT_EQ(noLote.erro.texto, QString());
        EXPECT_EQ(bool(noLote.valor.transacaoRegistro), caso.ordem == 7300);
        executar("INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, producao, "
                 "id_pre_etiqueta) VALUES (nextval('zelta_pcp.sq_lote_entrada'), 7300, 7, 1, :id)",
                 {{"id", id}}, QStringLiteral("t7300_outra"));
        const auto r = registro.Executar(c, std::move(noLote.valor), estacao.contexto());

        EXPECT_EQ(r.erro.texto, MensagemErro(5));
        EXPECT_EQ(r.valor.vIdLoteEntrada, 0.0);
        EXPECT_FALSE(teste::banco().emTransacao());
        EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :id", {{"id", id}})
                      .toDouble(),
                  1.0);
        EXPECT_EQ(sucessos(id), 0.0);
        EXPECT_TRUE(valor("SELECT peso_liquido FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta = :id", {{"id", id}})
                        .isNull());
        EXPECT_TRUE(valor("SELECT id_lote_separacao FROM zelta_pcp.lote_separacao WHERE sequencial_produto = 7300 "
                          "AND data_lote = :d",
                          {{"d", d}})
                        .isNull());
    }
}

// Kept from the original behaviour: a box without any validity date stops
// the run (an unexpected error that names the reason), and nothing of it is
// recorded, nor an entry id its log row would name.
TEST_F(EtapaRegistroTest, ABoxWithoutValidityStopsTheRunAndRecordsNothing) {
    Estacao estacao;
    EtapaLote lote;
    EtapaRegistro registro;
    const Variant d = dia(80);
    const double id = preEtiqueta(7300000780, 7300);
    CaixaVerificada c = caixaDe({.preEtiqueta = id, .peso = 7, .dia = d});
    c.ordem.data_Validade = Variant();
    auto noLote = lote.Executar(c, estacao.contexto());
    ASSERT_TRUE(noLote.valor.transacaoRegistro);
    try {
        registro.Executar(c, std::move(noLote.valor), estacao.contexto());
        ADD_FAILURE() << "recorded a box without validity";
    } catch (const Erro &erro) {
        EXPECT_TRUE(erro.mensagem().contains(QStringLiteral("validade"))) << erro.mensagem().toStdString();
    }
    EXPECT_FALSE(teste::banco().emTransacao());
    EXPECT_TRUE(entradaDa(id).vazio());
    EXPECT_TRUE(valor("SELECT id_lote_separacao FROM zelta_pcp.lote_separacao WHERE sequencial_produto = 7300 "
                      "AND data_lote = :d",
                      {{"d", d}})
                    .isNull());
}

// The box number is drawn inside the box's transaction. A draw that fails
// on the server (here the number sequence is exhausted) gives the box an
// empty number and the box is still recorded; a draw that works gives its
// number.
TEST_F(EtapaRegistroTest, AFailedBoxNumberDrawRecordsTheBoxWithoutNumber) {
    struct Caso {
        const char *nome;
        bool sequenciaEsgotada;
    };
    const Caso casos[] = {{"sequência esgotada", true}, {"número tirado", false}};
    int n = 0;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.sequenciaEsgotada) {
            executar("SELECT setval('zelta_pcp.sq_numero_caixa', 5)");
            executar("ALTER SEQUENCE zelta_pcp.sq_numero_caixa MAXVALUE 5");
        }
        Estacao estacao;
        EtapaLote lote;
        RegistroObservado registro;
        registro.sortearNumero = true;
        const double id = preEtiqueta(7300000790 + n, 7300);
        const CaixaVerificada c = caixaDe({.preEtiqueta = id, .peso = 7, .dia = dia(82 + n)});
        ++n;
        auto noLote = lote.Executar(c, estacao.contexto());
        ASSERT_TRUE(noLote.valor.transacaoRegistro);
        const auto gravada = registro.Executar(c, std::move(noLote.valor), estacao.contexto());
        if (caso.sequenciaEsgotada) executar("ALTER SEQUENCE zelta_pcp.sq_numero_caixa NO MAXVALUE");
        const QString &numeroImpresso = registro.numeroImpresso;

        EXPECT_EQ(gravada.erro.texto, QString());
        EXPECT_FALSE(teste::banco().emTransacao());
        const Registro r = entradaDa(id);
        ASSERT_FALSE(r.vazio());
        EXPECT_EQ(sucessos(id), 1.0);
        if (caso.sequenciaEsgotada) {
            EXPECT_TRUE(r.valor(QStringLiteral("NUMERO_CAIXA")).isNull());
            EXPECT_EQ(numeroImpresso, QString());
        } else {
            EXPECT_FALSE(r.valor(QStringLiteral("NUMERO_CAIXA")).toString().isEmpty());
            EXPECT_EQ(numeroImpresso, r.valor(QStringLiteral("NUMERO_CAIXA")).toString());
        }
    }
}

// ---------------------------------------------------------------------------
// Several workstations, each on a connection of its own, run whole cycles
// for the same product and day, each box of one list offered to all of
// them (in different orders) and one string sent twice in a row.

// The station's stages with order and product, weight and tare as they
// come out for this product (the box's gross weight as its net, the tare
// 1.2), the real lot step and a recording that draws its box number.
class OrdemEPesoProntos : public EtapasCaixa {
public:
    explicit OrdemEPesoProntos(Variant dia) : dia_(std::move(dia)) { registro_.sortearNumero = true; }
    Resultado<OrdemProduto> OrdemEProduto(const QString &, const PreEtiquetaCaixa &, const ProcessoCaixa &processo,
                                          ContextoCiclo &) override {
        OrdemProduto o = pronta().ordem;
        o.codigo_almoxarifado = processo.codigo_almoxarifado;
        return {o};
    }
    Resultado<PesosCaixa> Pesos(const QString &, const PesoEPecas &lido, const OrdemProduto &,
                                ContextoCiclo &) override {
        PesosCaixa p = pronta().pesos;
        p.Peso_Gravar = lido.Peso_Gravar;
        return {p};
    }
    Resultado<LoteCaixa> Lote(const CaixaVerificada &c, ContextoCiclo &contexto) override {
        return lote_.Executar(c, contexto);
    }
    Resultado<RegistroCaixa> Registrar(const CaixaVerificada &c, LoteCaixa lote, ContextoCiclo &contexto) override {
        return registro_.Executar(c, std::move(lote), contexto);
    }
    void ImprimirEtiquetaErro(double, double, ContextoCiclo &) override {}

private:
    CaixaVerificada pronta() const {
        return caixaDe({.ordem = 7303, .item = 7303, .produto = 7301, .dia = dia_, .linha = 1});
    }
    Variant dia_;
    EtapaLote lote_;
    RegistroObservado registro_;
};

TEST_F(EtapaRegistroTest, StationsSharingALotRecordEachBoxOnce) {
    constexpr int kEstacoes = 4, kCaixas = 40;
    constexpr double kPrimeira = 7300000800;
    const Variant d = hoje();
    for (int i = 0; i < kCaixas; ++i) preEtiqueta(kPrimeira + i, 7303, 1, 7301);
    const auto stringPlc = [](int i) {
        return QStringLiteral("000097301") + QString::number(qint64(kPrimeira + i)) + QStringLiteral("00%05%") +
               QString::number(5000 + (i % 7) * 250) + u'g';
    };

    std::vector<std::unique_ptr<db::Database>> bancos;
    std::vector<std::thread> fios;
    std::atomic<int> falhas{0};
    std::mutex mensagens;
    std::vector<std::string> erros;
    int tentativas = 0;
    std::vector<int> tentativasEstacao(kEstacoes), prontos(kEstacoes);
    for (int k = 0; k < kEstacoes; ++k) {
        const QString nome = QStringLiteral("estacao_7300_%1").arg(k);
        bancos.push_back(std::make_unique<db::Database>(nome));
        bancos.back()->setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
        std::deque<QString> lista;
        for (int j = 0; j < kCaixas; ++j) {
            const int i = (j * (k % 2 ? 1 : -1) + k * 10 + kCaixas * 2) % kCaixas;
            lista.push_back(stringPlc(i));
            if (j == k) lista.push_back(stringPlc(i)); // the PLC sends it again
        }
        tentativas += int(lista.size());
        tentativasEstacao[k] = int(lista.size());
        fios.emplace_back([&, nome, lista = std::move(lista), k]() mutable {
            try {
                Estacao estacao(nome, true);
                EsteiraDeTextos entrada(std::move(lista));
                CicloProducao ciclo(estacao.contexto(), entrada, std::make_shared<OrdemEPesoProntos>(d),
                                    [](const std::function<void()> &f) { f(); }, 0);
                while (ciclo.Executar()) {
                }
                prontos[k] = entrada.prontos;
            } catch (const std::exception &e) {
                ++falhas;
                std::lock_guard g(mensagens);
                erros.push_back(e.what());
            }
        });
    }
    for (auto &f : fios) f.join();
    bancos.clear();
    ASSERT_EQ(falhas.load(), 0) << (erros.empty() ? "" : erros.front());
    EXPECT_EQ(prontos, tentativasEstacao);

    const Parametros faixa = {{"a", kPrimeira}, {"b", kPrimeira + kCaixas - 1}};
    // Every attempt has one outcome row; every box was recorded once or set
    // aside as a sample once.
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta BETWEEN :a AND :b",
                    faixa)
                  .toDouble(),
              double(tentativas));
    EXPECT_EQ(valor("SELECT coalesce(max(n), 0) FROM (SELECT count(*) n FROM zelta_pcp.lote_entrada "
                    "WHERE id_pre_etiqueta BETWEEN :a AND :b GROUP BY id_pre_etiqueta) x",
                    faixa)
                  .toDouble(),
              1.0);
    const double entradas =
        valor("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta BETWEEN :a AND :b", faixa).toDouble();
    const double amostras = valor("SELECT count(*) FROM zelta_pcp.pre_etiqueta WHERE amostra = 'S' "
                                  "AND id_pre_etiqueta BETWEEN :a AND :b",
                                  faixa)
                                .toDouble();
    EXPECT_GT(amostras, 0.0);
    EXPECT_EQ(entradas + amostras, double(kCaixas));
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta BETWEEN :a AND :b "
                    "AND mensagem_erro = 'Gerado Lote Entrada'",
                    faixa)
                  .toDouble(),
              entradas);
    EXPECT_EQ(valor("SELECT count(DISTINCT numero_caixa) FROM zelta_pcp.lote_entrada "
                    "WHERE id_pre_etiqueta BETWEEN :a AND :b",
                    faixa)
                  .toDouble(),
              entradas);
    // Each box is weighed into one lot once: a lot weighs what its boxes do.
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.lote_separacao l WHERE l.sequencial_produto = 7301 "
                    "AND l.data_lote = :d AND l.peso_produzido <> (SELECT coalesce(sum(p.peso_liquido), 0) "
                    "FROM zelta_pcp.pre_etiqueta p WHERE p.id_lote_separacao = l.id_lote_separacao)",
                    {{"d", d}})
                  .toDouble(),
              0.0);
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta BETWEEN :a AND :b "
                    "AND id_lote_separacao IS NULL",
                    faixa)
                  .toDouble(),
              0.0);
    EXPECT_GT(valor("SELECT count(*) FROM zelta_pcp.lote_separacao WHERE sequencial_produto = 7301 "
                    "AND data_lote = :d",
                    {{"d", d}})
                  .toDouble(),
              1.0);
    EXPECT_EQ(valor("SELECT count(*) - count(DISTINCT sequencia_lote) FROM zelta_pcp.lote_separacao "
                    "WHERE data_lote = :d",
                    {{"d", d}})
                  .toDouble(),
              0.0);
}

// An item of 10 boxes fed by four reader-line stations at once, every box's
// order found while the item was still open (as for boxes in flight when
// the tenth is recorded): exactly 10 entries, the item closed, every other
// box ERROR_0016 with nothing of it kept, not even its weight in the lot.
TEST_F(EtapaRegistroTest, AnItemFedByFourStationsClosesAtItsPlan) {
    constexpr int kEstacoes = 4, kCaixas = 24;
    constexpr double kPrimeira = 7300000900;
    const Variant d = dia(60);
    std::vector<CaixaVerificada> caixas;
    for (int i = 0; i < kCaixas; ++i) {
        preEtiqueta(kPrimeira + i, 7306);
        caixas.push_back(caixaDe({.preEtiqueta = kPrimeira + i, .ordem = 7306, .item = 7306, .peso = 5, .dia = d}));
    }

    std::atomic<int> proxima{0};
    std::mutex guarda;
    std::vector<int> codigos; // 0: recorded
    std::vector<std::string> erros;
    std::vector<std::thread> fios;
    for (int k = 0; k < kEstacoes; ++k) {
        fios.emplace_back([&, k] {
            const QString nome = QStringLiteral("estacao_7306_%1").arg(k);
            try {
                db::Database banco(nome);
                banco.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
                Estacao estacao(nome, false);
                EtapaLote lote;
                RegistroObservado registro;
                registro.concluirItem = true;
                for (int i; (i = proxima++) < kCaixas;) {
                    auto l = lote.Executar(caixas[size_t(i)], estacao.contexto());
                    if (!l.ok()) throw std::runtime_error(l.erro.texto.toStdString());
                    const auto r = registro.Executar(caixas[size_t(i)], std::move(l.valor), estacao.contexto());
                    std::lock_guard g(guarda);
                    codigos.push_back(r.ok() ? 0 : r.erro.codigo);
                }
            } catch (const std::exception &e) {
                std::lock_guard g(guarda);
                erros.push_back(e.what());
            }
        });
    }
    for (auto &f : fios) f.join();
    ASSERT_TRUE(erros.empty()) << erros.front();

    std::map<int, int> porCodigo;
    for (int c : codigos) ++porCodigo[c];
    EXPECT_EQ(porCodigo, (std::map<int, int>{{0, 10}, {16, kCaixas - 10}}));
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_item_tabela_pcp = 7306").toDouble(), 10.0);
    EXPECT_EQ(valor("SELECT situacao FROM zelta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 7306").toString(),
              QStringLiteral("C"));
    const Parametros faixa = {{"a", kPrimeira}, {"b", kPrimeira + kCaixas - 1}};
    EXPECT_EQ(valor("SELECT count(*) FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta BETWEEN :a AND :b "
                    "AND id_lote_separacao IS NOT NULL",
                    faixa)
                  .toDouble(),
              10.0);
    EXPECT_EQ(valor("SELECT coalesce(sum(peso_produzido), 0) FROM zelta_pcp.lote_separacao "
                    "WHERE sequencial_produto = 7300 AND data_lote = :d",
                    {{"d", d}})
                  .toDouble(),
              50.0);
}

} // namespace

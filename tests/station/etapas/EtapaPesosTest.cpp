// Pieces, tare, net weight, standard weight, weight limits and the pieces
// left from the raw material, against the database. Each box is set up as
// the order-and-product step leaves it: the real product-details row of its
// order item, and the limits that step derives from it.
#include "db/Query.h"
#include "station/ciclo/Consulta.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ConsultasOrdem.h"
#include "station/core/ConsultasPeso.h"
#include "station/etapas/EtapaPesos.h"
#include "support/BancoTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

// Company 7200 with its own trolley and hook tares; a deboning line (7200)
// and a slaughter line (7201); products, orders and items of ids 7200-7299;
// product codes are 900000 + the product's number.
const char *const kFixture = R"SQL(
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES (7200, 'Frigorífico dos pesos');
INSERT INTO zelta_pcp.parametros (codigo_empresa, hora_inicio_dia, tara_carretilha, tara_gancheira)
     VALUES (7200, '05:00', 7.250, 0.650);
INSERT INTO zelta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa)
     VALUES (7200, '0000000000', 0);
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES
  (7200, 7200, 'Desossa dos pesos', 'D'),
  (7201, 7200, 'Abate dos pesos', 'M');
INSERT INTO zelta_ven.linha (codigo_linha, descricao, origem) VALUES (7200, 'Linha dos pesos', 'P');
INSERT INTO zelta_mat.material (codigo_material, descricao) VALUES (7200, 'Material dos pesos');
INSERT INTO zelta_ven.embalagem (id_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica)
VALUES (7200, 'Caixa 1,2 kg', 1.200, 0, NULL),
       (7201, 'Caixa 0,8 kg com saco de 0,05 kg', 0.800, 1, 0.050);

INSERT INTO zelta_ven.produto
  (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, id_embalagem,
   peso_liquido, peso_bruto, permite_peso_padrao, tipo_peso_padrao, variacao_peso_padrao_minimo,
   variacao_peso_padrao_maximo, tipo_classificacao, utiliza_gancheira, tara_gancheira, tara_carretilha, tara_peca)
VALUES
  (7201, 907201, 'Corte comum', 7200, 7200, 7200, NULL, 10.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7202, 907202, 'Corte de peso padrão', 7200, 7200, 7200, 12.000, 13.000, 1, 'V', 0.200, 0.300, NULL, 0, NULL, NULL, NULL),
  (7203, 907203, 'Corte em saco plástico', 7200, 7200, 7201, NULL, 10.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, 0.010),
  (7204, 907204, 'Carcaça sem taras próprias', 7200, 7200, NULL, NULL, 130.000, 0, NULL, NULL, NULL, 'CCO', 1, NULL, NULL, NULL),
  (7205, 907205, 'Carcaça com taras próprias', 7200, 7200, NULL, NULL, 130.000, 0, NULL, NULL, NULL, 'CCO', 1, 0.900, 5.000, NULL),
  (7206, 907206, 'Carcaça sem gancheira', 7200, 7200, NULL, NULL, 130.000, 0, NULL, NULL, NULL, 'CCO', 0, 0.900, 5.000, NULL),
  (7207, 907207, 'Não carcaça com taras de carcaça', 7200, 7200, NULL, NULL, 130.000, 0, NULL, NULL, NULL, NULL, 1, 0.900, 5.000, NULL),
  (7210, 907210, 'Corte controlado por peças', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7211, 907211, 'Outro corte do mesmo grupo', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7212, 907212, 'Matéria-prima desossada', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7214, 907214, 'Componente do corte controlado', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7215, 907215, 'Corte de rendimento 2,5', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),
  (7216, 907216, 'Corte de carcaças classificadas', 7200, 7200, NULL, NULL, 20.000, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL);

INSERT INTO zelta_pec.destino_abate (id_destino_abate, sigla, descricao, mercado_interno, modelo_rastreabilidade)
     VALUES (7200, 'PESOS', 'Destino dos pesos', 0, 'N');
INSERT INTO zelta_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate) VALUES (7200, 7200, 7200);

INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao) VALUES
  (7200, 7200, 7200, 'Pesos e taras', '2026-01-15'),
  (7201, 7200, 7200, 'Pesos e taras (2)', '2026-01-15'),
  (7210, 7200, 7200, 'Desossa controlada', '2026-01-15'),
  (7211, 7200, 7200, 'Desossa de rendimento 2,5', '2026-01-15'),
  (7212, 7200, 7201, 'Abate controlado', '2026-01-15');

INSERT INTO zelta_pcp.item_tabela_pcp
  (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, qtd_minima_pecas, qtd_maxima_pecas,
   limite_minimo_peso, limite_maximo_peso, tara_embalagem, tara_ordem_producao, fator_rastreabilidade_desossa,
   id_ordem_venda)
VALUES
  (7201, 7200, 7201, 1, 12, NULL, NULL, NULL, NULL, NULL, NULL),
  (7202, 7200, 7202, 0, 10, 1.000, 10.000, NULL, NULL, NULL, NULL),
  (7203, 7200, 7203, 0, 20, NULL, NULL, 1.000, NULL, NULL, NULL),
  (7204, 7200, 7204, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL),
  (7205, 7200, 7205, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL),
  (7206, 7200, 7206, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL),
  (7207, 7200, 7207, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL),
  (7208, 7201, 7201, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (7209, 7201, 7201, 0, 10, NULL, NULL, NULL, 1.500, NULL, NULL),
  (7211, 7201, 7203, 0, 20, NULL, NULL, NULL, NULL, NULL, NULL),
  (7212, 7210, 7210, 0, 10, NULL, NULL, NULL, NULL, 2, NULL),
  (7213, 7210, 7211, 0, 10, NULL, NULL, NULL, NULL, 4, NULL),
  (7215, 7211, 7215, 0, 10, NULL, NULL, NULL, NULL, 2.5, NULL),
  (7216, 7212, 7216, 0, 10, NULL, NULL, NULL, NULL, 1, 7200);

-- Raw material of order 7210: two heads of a product in no group and one
-- of the controlled cut's group count; a head of another group and one
-- weighed on a slaughter line do not. 3 heads x 2 = 6 pieces.
INSERT INTO zelta_pcp.grupo_materia_prima (id_grupo_materia_prima, sequencial_produto) VALUES
  (7220, 7210), (7220, 7211), (7221, 7214);
INSERT INTO zelta_pcp.familia_composicao_produto (id_familia_composicao_produto, sequencial_produto,
                                                  sequencial_produto_composicao) VALUES (7200, 7210, 7214);
INSERT INTO zelta_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao) VALUES
  (7210, 7210, 7200), (7211, 7211, 7200), (7212, 7210, 7201);
INSERT INTO zelta_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto) VALUES
  (7201, 7210, 7212), (7202, 7210, 7212), (7203, 7210, 7211), (7204, 7210, 7214), (7205, 7212, 7212),
  (7206, 7211, 7212);
-- Already produced on order 7210: 1 piece of the cut, 4 pieces of the
-- other group cut (1 head at its factor 4, so 2 pieces at the cut's 2),
-- 1 piece of its component (counted once, by its composition family,
-- not again under its group): 6 - (1 + 2 + 1) = 2. The cut's entry on another order
-- does not count. Order 7211: 1 head x 2.5.
INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, sequencial_produto, quantidade, id_tabela_pcp, id_item_tabela_pcp)
VALUES (7201, 7210, 1, 7210, 7212), (7202, 7211, 4, 7210, 7213), (7203, 7214, 1, 7210, NULL),
       (7204, 7210, 5, 7211, NULL);
-- Carcasses of order 7212's item (destination model 'N': 'EX' and 'NR'
-- count) slaughtered on its day: 2; another classification or another day
-- does not count.
INSERT INTO zelta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, data_abate) VALUES
  (7200, 7200, '2026-01-15'), (7201, 7200, '2026-01-16');
INSERT INTO zelta_pec.registro_abate (id_registro_abate, id_ordem_compra_gado) VALUES (7200, 7200), (7201, 7201);
INSERT INTO zelta_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, id_item_tabela_pcp, resultado_classificacao)
VALUES (7201, 7200, 7216, 'EX'), (7202, 7200, 7216, 'NR'), (7203, 7200, 7216, 'XX'), (7204, 7201, 7216, 'EX');
)SQL";

Registro primeiraLinha(db::Query &q) {
    q.open();
    auto linhas = LerRegistros(q);
    return linhas.empty() ? Registro{} : linhas.front();
}

class EtapaPesosTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { teste::banco().executeScript(kFixture); }

    void SetUp() override {
        db::Query q;
        q.setSql(QString::fromUtf8(sql::Q_Parametros));
        q.paramByName(QStringLiteral("codigo_empresa")).setInteger(7200);
        execucao.parametros = primeiraLinha(q);
        ASSERT_FALSE(execucao.parametros.vazio());
    }

    // A box as the order-and-product step leaves it: the item's details row,
    // its piece limits and its weight limits (the item's, else 70% and 170%
    // of the product's gross weight).
    struct Caixa {
        QString codigo;
        PesoEPecas lido;
        OrdemProduto ordem;
    };
    Caixa caixa(int ordem, int item, int produto, const QString &pecas, double bruto, bool controlePC = false) {
        Caixa e;
        e.codigo = QString::number(900000 + produto);
        e.lido.FPecas = pecas;
        e.lido.Peso_Gravar = bruto;
        OrdemProduto &o = e.ordem;
        o.parametros = execucao.parametros;
        o.utilizaControlePC = controlePC;
        db::Query q = Consulta(QStringLiteral("Data_Base"), sql::Q_DetalhesProduto);
        q.paramByName(QStringLiteral("ordem_producao")).setInteger(ordem);
        q.paramByName(QStringLiteral("id_item_tabela_pcp")).setInteger(item);
        q.paramByName(QStringLiteral("codigo_produto")).setText(e.codigo);
        q.paramByName(QStringLiteral("origem")).setText(QStringLiteral("P"));
        o.detalhesProduto = primeiraLinha(q);
        if (o.detalhesProduto.vazio()) return e;
        const auto num = [&](const char *c) { return o.detalhesProduto.valor(QString::fromLatin1(c)).toDouble(); };
        o.vIdTabelaPcP = ordem;
        o.peca_minima = num("QTD_MINIMA_PECAS");
        o.peca_maxima = num("QTD_MAXIMA_PECAS");
        o.peso_maximo = num("LIMITE_MAXIMO_PESO") > 0 ? num("LIMITE_MAXIMO_PESO") : num("PESO_BRUTO") * 1.7;
        o.peso_minimo = num("LIMITE_MINIMO_PESO") > 0 ? num("LIMITE_MINIMO_PESO") : num("PESO_BRUTO") * 0.7;
        return e;
    }

    Resultado<PesosCaixa> executar(const Caixa &e) {
        ContextoCiclo contexto{execucao, true};
        return EtapaPesos().Executar(e.codigo, e.lido, e.ordem, contexto);
    }

    ContextoExecucao execucao;
};

// The whole tare: packaging (or the order's box tare), plastic packaging,
// the item's tare, the pieces' wrapping, a carcass's trolley and hook.
TEST_F(EtapaPesosTest, TaraDaCaixa) {
    struct Caso {
        const char *nome;
        int ordem, item, produto;
        const char *pecas;
        double tara, embalagemExterna, taraAgregada, taraEmbalagem, carretilha, gancheira;
    } casos[] = {
        {"caixa sem item de tara", 7200, 7201, 7201, "05", 1.2, 1.2, 0, 0, 0, 0},
        // 1.0 of the item less (0.8 outer - 0.05 plastic).
        {"saco plástico com tara do item", 7200, 7203, 7203, "10", 0.25, 0.8, 0.8, 1.0, 0, 0},
        // Tare of the boxes: 0.8 + 0.05 + 10 x 0.01, less 0.75.
        {"saco plástico, tara pelas peças", 7201, 7211, 7203, "10", 0.20, 0.8, 0.8, 0.15, 0, 0},
        {"saco plástico, sem peças", 7201, 7211, 7203, "", 0.10, 0.8, 0.8, 0.05, 0, 0},
        {"tara da caixa pela ordem", 7201, 7209, 7201, "02", 1.5, 1.5, 0, 0, 0, 0},
        {"carcaça com as taras da empresa", 7200, 7204, 7204, "01", 7.9, 0, 0, 0, 7.25, 0.65},
        {"carcaça com taras próprias", 7200, 7205, 7205, "01", 5.9, 0, 0, 0, 5.0, 0.9},
        {"carcaça sem gancheira", 7200, 7206, 7206, "01", 5.0, 0, 0, 0, 5.0, 0},
        {"não carcaça", 7200, 7207, 7207, "01", 0, 0, 0, 0, 0, 0},
        {"sem linha do produto", 7200, 7201, 7299, "05", 0, 0, 0, 0, 0, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const Caixa e = caixa(c.ordem, c.item, c.produto, QString::fromLatin1(c.pecas), 20);
        db::Query tara = Consulta(QStringLiteral("Data_Base"), sql::Q_Tara);
        const TaraCaixa t = CalcularTara(e.lido.FPecas, e.ordem, tara);
        EXPECT_NEAR(t.p_tara, c.tara, 1e-9);
        EXPECT_NEAR(t.peso_embalagem_externa, c.embalagemExterna, 1e-9);
        EXPECT_NEAR(t.taraAgregada, c.taraAgregada, 1e-9);
        EXPECT_NEAR(t.tara_embalagem, c.taraEmbalagem, 1e-9);
        EXPECT_NEAR(t.p_pesoCarretilha, c.carretilha, 1e-9);
        EXPECT_NEAR(t.p_pesoGancheira, c.gancheira, 1e-9);
        // The step's result carries the same tare.
        EXPECT_EQ(executar(e).valor.tara.p_tara, t.p_tara);
    }
}

// Pieces, net weight, limits and the standard weight, in the step's order.
TEST_F(EtapaPesosTest, PecasPesoLiquidoLimitesEPesoPadrao) {
    struct Caso {
        const char *nome;
        int ordem, item, produto;
        const char *pecas;
        double bruto;
        int erro;          // 0: accepted
        double gravado;    // Peso_Gravar when accepted
        double padraoReal; // vPesoPadraoReal
    } casos[] = {
        // Item 7201: pieces 1 to 12, no weight limits on a product of gross
        // weight 10 (so 7 to 17), box tare 1.2.
        {"no mínimo de peso", 7200, 7201, 7201, "05", 8.200, 0, 7.000, 0},
        {"abaixo do mínimo", 7200, 7201, 7201, "05", 8.199, 8, 0, 0},
        {"no máximo de peso", 7200, 7201, 7201, "05", 18.200, 0, 17.000, 0},
        {"acima do máximo", 7200, 7201, 7201, "05", 18.201, 9, 0, 0},
        {"peças abaixo do mínimo", 7200, 7201, 7201, "00", 13.700, 11, 0, 0},
        {"peças no máximo", 7200, 7201, 7201, "12", 13.700, 0, 12.500, 0},
        {"peças acima do máximo", 7200, 7201, 7201, "13", 13.700, 12, 0, 0},
        // Pieces are judged before the weight.
        {"peças e peso fora", 7200, 7201, 7201, "13", 30.000, 12, 0, 0},
        // An item without a maximum takes no box with pieces.
        {"item sem máximo, com peças", 7201, 7208, 7201, "01", 13.700, 12, 0, 0},
        {"item sem máximo, sem peças", 7201, 7208, 7201, "00", 13.700, 0, 12.500, 0},
        {"tara da caixa pela ordem", 7201, 7209, 7201, "02", 13.500, 0, 12.000, 0},
        // Standard weight 12.000 (-0.200/+0.300), box tare 1.2; the item's
        // limits (1 to 10 kg) do not apply to it.
        {"padrão no limite inferior", 7200, 7202, 7202, "01", 13.000, 0, 12.000, 11.800},
        {"padrão no limite superior", 7200, 7202, 7202, "01", 13.500, 0, 12.000, 12.300},
        {"padrão entre os limites", 7200, 7202, 7202, "01", 13.250, 0, 12.000, 12.050},
        {"padrão abaixo", 7200, 7202, 7202, "01", 12.999, 15, 0, 11.799},
        {"padrão acima", 7200, 7202, 7202, "01", 13.501, 15, 0, 12.301},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = executar(caixa(c.ordem, c.item, c.produto, QString::fromLatin1(c.pecas), c.bruto));
        if (c.erro == 0) {
            EXPECT_EQ(r.erro.texto, QString());
            EXPECT_DOUBLE_EQ(r.valor.Peso_Gravar, c.gravado);
        } else {
            EXPECT_EQ(r.erro.texto, MensagemErro(c.erro));
        }
        EXPECT_NEAR(r.valor.vPesoPadraoReal, c.padraoReal, 1e-9);
    }
}

// With the destination's piece control, the pieces of a box may not exceed
// what the raw material that entered the order still allows.
TEST_F(EtapaPesosTest, PecasContraMateriaPrima) {
    struct Caso {
        const char *nome;
        int ordem, item, produto;
        double restante;
        const char *pecas;
        bool controle;
        int erro;
    } casos[] = {
        {"desossa: dentro do restante", 7210, 7212, 7210, 2, "02", true, 0},
        {"desossa: acima do restante", 7210, 7212, 7210, 2, "03", true, 17},
        {"sem controle de peças", 7210, 7212, 7210, 2, "05", false, 0},
        {"rendimento 2,5: 2 peças", 7211, 7215, 7215, 2.5, "02", true, 0},
        {"rendimento 2,5: 3 peças", 7211, 7215, 7215, 2.5, "03", true, 17},
        {"carcaças: dentro", 7212, 7216, 7216, 2, "02", true, 0},
        {"carcaças: acima", 7212, 7216, 7216, 2, "03", true, 17},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        {
            db::Query q = Consulta(QStringLiteral("Data_Base"), sql::Q_ValidarEtiqueta);
            q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setInteger(c.item);
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(QString::number(900000 + c.produto));
            EXPECT_DOUBLE_EQ(primeiraLinha(q).valor(QStringLiteral("QUANTIDADE_PC_RESTANTE")).toDouble(), c.restante);
        }
        const auto r = executar(caixa(c.ordem, c.item, c.produto, QString::fromLatin1(c.pecas), 20, c.controle));
        EXPECT_EQ(r.erro.texto, c.erro ? MensagemErro(c.erro) : QString());
        if (!c.erro) {
            EXPECT_DOUBLE_EQ(r.valor.Peso_Gravar, 20);
        }
    }
}

} // namespace

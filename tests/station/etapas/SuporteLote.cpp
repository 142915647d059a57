#include "SuporteLote.h"

#include "db/Query.h"
#include "station/core/ConsultasJanela.h"
#include "support/BancoTeste.h"

#include <QDate>
#include <mutex>

namespace zelta::teste::lote {

using namespace zelta::estacao;

namespace {

Registro primeira(const char *sql, Parametros p) {
    db::Query q = consultaCom(QString::fromUtf8(sql), p);
    q.open();
    auto linhas = LerRegistros(q);
    return linhas.empty() ? Registro() : linhas.front();
}

constexpr const char *kFixture = R"SQL(
INSERT INTO zelta_ven.produto
  (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, id_embalagem,
   peso_liquido, peso_bruto, dias_validade, quantidade_embalagem) VALUES
  (7300, 97300, 'Lotes de teste', 1, 501, 1, 10.000, 11.000, 30, 1),
  (7301, 97301, 'Lotes de teste - estações', 1, 501, 1, 10.000, 11.000, 30, 1)
ON CONFLICT DO NOTHING;

INSERT INTO zelta_pec.destino_abate
  (id_destino_abate, sigla, descricao, utiliza_separacao_lote, qtde_maxima_kg_lote, tempo_parada_lote,
   utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
   qtde_caixa_coleta_lote, controle_lote_por_op) VALUES
  (7300, 'T7300', 'Lotes de teste', 1, 100.000, 1, 0, 0, 0, 0, 0, 0),
  (7301, 'T7301', 'Lotes de teste - estações', 1, 60.000, 1, 1, 1, 1, 1, 2, 0)
ON CONFLICT DO NOTHING;

INSERT INTO zelta_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate) VALUES
  (7300, 1, 9001, 7300), (7301, 1, 9001, 7301)
ON CONFLICT DO NOTHING;

INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, prioridade) VALUES
  (7300, 1, 2, 'Lotes de teste', 1),
  (7301, 1, 2, 'Lotes de teste - outra', 2),
  (7302, 1, 2, 'Registro de teste', 1),
  (7303, 1, 1, 'Lotes de teste - estações', 1),
  (7304, 1, 2, 'Lotes por O.P - esta', 1),
  (7305, 1, 2, 'Lotes por O.P - outra', 2),
  (7306, 1, 2, 'Item de 10 caixas', 1)
ON CONFLICT DO NOTHING;

INSERT INTO zelta_pcp.item_tabela_pcp
  (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda, quantidade_produzir,
   tipo_unidade_medida, dias_validade, id_processo) VALUES
  (7300, 7300, 7300, 7300, 2000, 'P', 30, NULL),
  (7301, 7301, 7300, 7300, 2000, 'P', 30, NULL),
  (7302, 7302, 7300, NULL, 10, 'U', 30, 2),
  (7303, 7303, 7301, 7301, 100000, 'P', 30, NULL),
  (7304, 7304, 7300, 7300, 1000, 'P', 30, NULL),
  (7305, 7305, 7300, 7300, 1000, 'P', 30, NULL),
  (7306, 7306, 7300, 7300, 10, 'U', 30, NULL)
ON CONFLICT DO NOTHING;
)SQL";

} // namespace

Registro linha(const char *sql, Parametros p) { return primeira(sql, p); }

void prepararFixture() {
    static std::once_flag feito;
    std::call_once(feito, [] {
        carregarDemo();
        concederLinhasDoOperador();
        banco().executeScript(kFixture);
    });
}

Variant dia(int n) { return Variant(DateTime::fromDate(QDate(2030, 1, 10).addDays(n))); }

Variant hoje() { return Variant(DateTime::fromDate(valor("SELECT zelta.sysdate()").toDateTime().date())); }

Estacao::Estacao(const QString &banco, bool linhaComClp)
    : contexto_{execucao_, linhaComClp} {
    execucao_.nomeBanco = banco;
    execucao_.nomeEstacao = QStringLiteral("ESTACAO-7300-") + banco;
    execucao_.linha = primeira("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :id",
                               {{"id", linhaComClp ? 1 : 2}});
    execucao_.parametros = primeira(sql::Q_Parametros, {{"codigo_empresa", 1}});
}

CaixaVerificada caixaDe(const Caixa &c) {
    CaixaVerificada e;
    e.FNumeroCaixa = QStringLiteral("%1").arg(qint64(c.preEtiqueta), 10, 10, QChar(u'0'));
    e.FCodigoProduto = QString::number(qint64(c.produto) + 90000);
    e.lido.FPecas = QStringLiteral("05");
    e.lido.Peso_Gravar = c.peso + 1.2;
    e.preEtiqueta.vLinhaProducao = c.linha;
    e.preEtiqueta.codigoEmpresaPreEtiqueta = 1;
    e.processo.Origem = QStringLiteral("P");
    e.processo.codigo_almoxarifado = 10;
    OrdemProduto &o = e.ordem;
    o.parametros = primeira(sql::Q_Parametros, {{"codigo_empresa", 1}});
    o.FSequencialProduto = QString::number(qint64(c.produto));
    o.numero_op = QString::number(qint64(c.ordem));
    o.data_producao = c.dia;
    o.codigo_almoxarifado = 10;
    o.tipo_movimento = 101;
    o.idioma_padrao = 14;
    o.itemResolvido = true;
    o.sexo = QStringLiteral("M");
    o.data_impressa = c.dia;
    o.data_abate = c.dia;
    o.data_Validade = Variant(DateTime{c.dia.toDateTime().dias + 30});
    o.detalhesProduto = primeira("SELECT i.id_item_tabela_pcp, i.id_ordem_venda, i.id_tabela_pcp, "
                                 "i.sequencial_produto, coalesce(i.tipo_unidade_medida, 'U') AS tipo_unidade_medida "
                                 "FROM zelta_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = :item",
                                 {{"item", c.item}});
    e.pesos.Peso_Gravar = c.peso;
    e.pesos.tara.p_tara = 1.2;
    e.pesos.tara.tara_embalagem = 0.2;
    e.pesos.tara.peso_embalagem_externa = 1.0;
    return e;
}

} // namespace zelta::teste::lote

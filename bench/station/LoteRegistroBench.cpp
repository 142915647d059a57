// The database work of recording an accepted box on loopback: the lot step
// and the recording (entry, success row, one transaction), for a product
// whose destination groups lots and for one whose destination does not;
// one station, and four stations (each on its own connection) recording the
// same product and day at once. Reports p50 and p99 per box in ms.
//
// Statements per box (BEGIN and COMMIT included; box number, item closing
// and label are hooks of other units and not run here):
//   lot, box joins the current lot: destination, BEGIN, product-day lock,
//     pre-label (locked), current lot, its samples, the order's boxes in
//     lots, lot update, pre-label update                          =  9
//   lot, box opens a new lot: + close, day lock, day's highest
//     sequence, lot id, insert, - lot update                      = 13
//   recording: entry id/time/species, entry, log id, log row, COMMIT =  5
//     (+ BEGIN when no lot step opened the transaction)
// So an accepted box of a lot destination runs 14 statements (18 when it
// opens a lot); without lots, 1 + 6 = 7.
//
// Run: pg_virtualenv -t build/bench/station/bench_lote_registro
// ZELTA_BENCH_FUMACA=1: a few boxes per case (the test suite's smoke pass).
#include "BancoBench.h"
#include "Benchmarks.h"
#include "Medidas.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaRegistro.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using namespace zelta;
using namespace zelta::estacao;

namespace {

constexpr int kEstacoes = 4;
const int kPreEtiquetas = bench::tamanho(200000, 2000);
std::string g_conninfo;
std::atomic<qint64> g_proxima{7300100000};

constexpr const char *kFixture = R"SQL(
INSERT INTO zelta_ven.produto
  (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, id_embalagem,
   peso_liquido, peso_bruto, dias_validade, quantidade_embalagem) VALUES
  (7390, 97390, 'Medida de lotes', 1, 501, 1, 10.000, 11.000, 30, 1)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pec.destino_abate
  (id_destino_abate, sigla, descricao, utiliza_separacao_lote, qtde_maxima_kg_lote, tempo_parada_lote,
   utiliza_coleta_lote) VALUES (7390, 'M7390', 'Medida de lotes', 1, 500.000, 1, 0)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate)
VALUES (7390, 1, 9001, 7390) ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao) VALUES
  (7390, 1, 1, 'Medida com lotes'), (7391, 1, 1, 'Medida sem lotes')
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.item_tabela_pcp
  (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda, quantidade_produzir,
   tipo_unidade_medida, dias_validade) VALUES
  (7390, 7390, 7390, 7390, 100000000, 'P', 30), (7391, 7391, 7390, NULL, 100000000, 'P', 30)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp)
SELECT 7300100000 + n, 1, 7390, 7390 FROM generate_series(0, %ULTIMA%) n
ON CONFLICT DO NOTHING;
)SQL";

void preparar() {
    g_conninfo = bench::criarBanco("zelta_bench_lote_registro");
    PGconn *c = bench::conectar(g_conninfo);
    bench::carregarDemo(c);
    bench::executar(c, QString::fromUtf8(kFixture)
                           .replace(QStringLiteral("%ULTIMA%"), QString::number(kPreEtiquetas - 1))
                           .toStdString());
    // As a plant's database would have them: statistics of the tables.
    bench::executar(c, "ANALYZE");
    PQfinish(c);
}

// One workstation: a connection of its own.
struct Estacao {
    explicit Estacao(int n) : nome(QStringLiteral("estacao_medida_%1").arg(n)), banco(nome) {
        banco.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(g_conninfo)});
        db::Query q(nome);
        q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1"));
        q.open();
        execucao.linha = LerRegistros(q).front();
        q.setSql(QString::fromUtf8(sql::Q_Parametros));
        q.paramByName(QStringLiteral("codigo_empresa")).setInteger(1);
        q.open();
        execucao.parametros = LerRegistros(q).front();
        execucao.nomeBanco = nome;
        execucao.nomeEstacao = nome;
        for (int item : {7390, 7391}) {
            q.setSql(QStringLiteral("SELECT id_item_tabela_pcp, id_ordem_venda FROM zelta_pcp.item_tabela_pcp "
                                    "WHERE id_item_tabela_pcp = :i"));
            q.paramByName(QStringLiteral("i")).setInteger(item);
            q.open();
            itens.push_back(LerRegistros(q).front());
        }
        q.setSql(QStringLiteral("SELECT zelta.sysdate()"));
        q.open();
        hoje = Variant(DateTime::fromDate(q.field(0).value().toDateTime().date()));
    }
    QString nome;
    db::Database banco;
    ContextoExecucao execucao;
    std::vector<Registro> itens;
    Variant hoje;
};

std::vector<std::unique_ptr<Estacao>> g_estacoes;
std::once_flag g_feito;

CaixaVerificada caixa(const Estacao &s, bool comLote) {
    CaixaVerificada e;
    e.FNumeroCaixa = QString::number(g_proxima++);
    e.FCodigoProduto = QStringLiteral("97390");
    e.FRetorno = QStringLiteral("000097390") + e.FNumeroCaixa + QStringLiteral("00%05%11200g");
    e.lido.FPecas = QStringLiteral("05");
    e.lido.Peso_Gravar = 11.2;
    e.preEtiqueta.vLinhaProducao = 1;
    e.preEtiqueta.codigoEmpresaPreEtiqueta = 1;
    e.processo.Origem = QStringLiteral("P");
    e.processo.codigo_almoxarifado = 10;
    OrdemProduto &o = e.ordem;
    o.FSequencialProduto = QStringLiteral("7390");
    o.numero_op = comLote ? QStringLiteral("7390") : QStringLiteral("7391");
    o.detalhesProduto = s.itens[comLote ? 0 : 1];
    o.data_producao = o.data_impressa = o.data_abate = s.hoje;
    o.data_Validade = Variant(DateTime{s.hoje.toDateTime().dias + 30});
    o.tipo_movimento = 101;
    o.codigo_almoxarifado = 10;
    e.pesos.Peso_Gravar = 10;
    e.pesos.tara.p_tara = 1.2;
    return e;
}

void BM_CaixaAceita(benchmark::State &state) {
    std::call_once(g_feito, [] {
        for (int i = 0; i < kEstacoes; ++i) g_estacoes.push_back(std::make_unique<Estacao>(i));
    });
    Estacao &s = *g_estacoes[size_t(state.thread_index())];
    const bool comLote = state.range(0) == 1;
    ContextoCiclo contexto{s.execucao, true};
    EtapaLote lote;
    EtapaRegistro registro;
    std::vector<double> ms;
    for (auto _ : state) {
        const CaixaVerificada e = caixa(s, comLote);
        const auto t0 = std::chrono::steady_clock::now();
        auto noLote = lote.Executar(e, contexto);
        if (!noLote.ok()) {
            state.SkipWithError(noLote.erro.texto.toStdString().c_str());
            break;
        }
        const auto gravada = registro.Executar(e, std::move(noLote.valor), contexto);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!gravada.ok()) {
            state.SkipWithError(gravada.erro.texto.toStdString().c_str());
            break;
        }
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    // Per station; with several stations, the mean of theirs.
    state.counters["p50_ms"] = benchmark::Counter(ms[ms.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] =
        benchmark::Counter(ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], benchmark::Counter::kAvgThreads);
}

} // namespace

// Arg 1: the destination groups lots; 0: it does not.
BENCHMARK(BM_CaixaAceita)->Arg(1)->Arg(0)->Iterations(bench::tamanho(2000, 20))->UseRealTime();
BENCHMARK(BM_CaixaAceita)->Arg(1)->Arg(0)->Iterations(bench::tamanho(1000, 10))->Threads(kEstacoes)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    preparar();
    benchmark::Initialize(&argc, argv);
    const int status = bench::rodarBenchmarks();
    g_estacoes.clear();
    benchmark::Shutdown();
    return status;
}

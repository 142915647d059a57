// One box through the whole cycle after its data arrived (string, pre-label
// and line checks, order and product, weights, sample lot, recording, and
// the label request: a label run started and waited for, whose print step
// prints nothing and whose confirmation pause is off), on the demo plant's
// PLC line: the time of each cycle, where it went (the order, weights, lot
// and recording steps) and the statements it sent (every round trip,
// COMMIT included). Each station has its own connection, as workstations
// do. Runs:
//   - 1 station, then 4 at once, on the same products: boxes rotate over the
//     line's four products, one of which joins the export destination's
//     100 kg sample lots;
//   - 16 at once, spread: each station weighs its own four products (copies
//     of the line's four, one of them in sample lots), as on a plant whose
//     lines each pack their own cuts;
//   - 16 at once on one product and day: all on the sample-lot product, so
//     every box waits for the product's lot decision.
//
// Run: pg_virtualenv -t -o fsync=on build/bench/station/bench_ciclo_caixa
//      ZELTA_BENCH_CAIXAS (default 1000) boxes per run; ZELTA_BENCH_ESTACOES
//      (default 16) stations of the last two runs; ZELTA_BENCH_HISTORICO
//      (default 0) days of earlier production in the tables that grow.
#include "BancoBench.h"
#include "Medidas.h"
#include "core/ThreadsContadas.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace zelta;
using namespace zelta::estacao;

namespace {

constexpr qint64 kPrimeiraPreEtiqueta = 1001000000;
std::string g_conninfo;
qint64 g_proximaRodada = kPrimeiraPreEtiqueta;

// The demo's four products of line 1 (the fourth in sample lots): code,
// pieces and gross weight that pass their limits.
struct ProdutoBench {
    int sequencial;
    int codigo;
    const char *pecas;
    const char *grama;
};
constexpr ProdutoBench kProdutos[4] = {
    {1001, 40101, "05", "21400"}, {1002, 40102, "01", "12131"}, {1003, 40103, "01", "124000"}, {1004, 40104, "12", "16440"}};
// Station k of the spread run weighs copies of them: sequential
// kCopia + 4k + j, code kCodigoCopia + 4k + j.
constexpr int kCopia = 3000, kCodigoCopia = 50000;

enum class Modo { Mesmos, Espalhados, UmProduto };

// Which product a station's i-th box carries.
ProdutoBench produtoDe(Modo modo, int estacao, int i) {
    switch (modo) {
    case Modo::Mesmos: return kProdutos[i % 4];
    case Modo::UmProduto: return kProdutos[3];
    case Modo::Espalhados: {
        ProdutoBench p = kProdutos[i % 4];
        p.sequencial = kCopia + 4 * estacao + i % 4;
        p.codigo = kCodigoCopia + 4 * estacao + i % 4;
        return p;
    }
    }
    return kProdutos[0];
}

// The conveyor: a box is there whenever the cycle asks, until the
// station's share is done. Station k's pre-labels are its own range.
class EntradaFila : public EntradaCaixa {
public:
    EntradaFila(Modo modo, int estacao, qint64 primeira, int caixas)
        : modo_(modo), estacao_(estacao), primeira_(primeira), caixas_(caixas) {}
    bool LinhaComClp() const override { return true; }
    QString LerDadosEsteira(EstadoCaixa &) override {
        if (i_ >= caixas_) return {};
        const ProdutoBench p = produtoDe(modo_, estacao_, i_);
        const qint64 preEtiqueta = primeira_ + i_++;
        return QStringLiteral("%1").arg(p.codigo, 9, 10, QChar(u'0')) + QString::number(preEtiqueta) +
               QStringLiteral("01%") + QString::fromLatin1(p.pecas) + u'%' + QString::fromLatin1(p.grama) + u'g';
    }
    void Aguardando() override {}
    void Sincronizar() override {}
    void EscreverConfirmacao(const QString &) override {}
    void Parar() override {}
    void DesconectarThread() override {}

private:
    Modo modo_;
    int estacao_;
    qint64 primeira_;
    int caixas_;
    int i_ = 0;
};

// The station's steps, each timed: where a box's time goes.
enum Passo { kOrdem, kPesos, kLote, kRegistro, kPassos };
constexpr const char *kNomesPassos[kPassos] = {"ordem e produto", "pesos", "lote", "registro e etiqueta"};

// Runs f and keeps its time in ms.
template <class F>
auto medir(double &ms, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = f();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

class EtapasMedidas : public EtapasCaixa {
public:
    explicit EtapasMedidas(std::shared_ptr<EtapasCaixa> etapas) : e_(std::move(etapas)) {}
    Resultado<OrdemProduto> OrdemEProduto(const QString &codigo, const PreEtiquetaCaixa &pre,
                                          const ProcessoCaixa &processo, ContextoCiclo &contexto) override {
        return medir(ultimo[kOrdem], [&] { return e_->OrdemEProduto(codigo, pre, processo, contexto); });
    }
    Resultado<PesosCaixa> Pesos(const QString &codigo, const PesoEPecas &lido, const OrdemProduto &ordem,
                                ContextoCiclo &contexto) override {
        return medir(ultimo[kPesos], [&] { return e_->Pesos(codigo, lido, ordem, contexto); });
    }
    Resultado<LoteCaixa> Lote(const CaixaVerificada &caixa, ContextoCiclo &contexto) override {
        return medir(ultimo[kLote], [&] { return e_->Lote(caixa, contexto); });
    }
    Resultado<RegistroCaixa> Registrar(const CaixaVerificada &caixa, LoteCaixa lote, ContextoCiclo &contexto) override {
        return medir(ultimo[kRegistro], [&] { return e_->Registrar(caixa, std::move(lote), contexto); });
    }
    ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &c, const RegistroCaixa &r, ContextoCiclo &x) override {
        return e_->ImprimirEtiquetaProducao(c, r, x);
    }
    void ImprimirEtiquetaErro(double idLog, double idioma, ContextoCiclo &contexto) override {
        e_->ImprimirEtiquetaErro(idLog, idioma, contexto);
    }

    // The last cycle's time per step (0: not reached).
    double ultimo[kPassos] = {};
    void novoCiclo() { std::fill(std::begin(ultimo), std::end(ultimo), 0.0); }

private:
    std::shared_ptr<EtapasCaixa> e_;
};

std::vector<Registro> ler(const QString &banco, const char *sql, const char *param, const Variant &valor) {
    db::Query q(banco);
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QString::fromLatin1(param)).setValue(valor);
    q.open();
    return LerRegistros(q);
}

// A station's first cycles plan its statements for their values before the
// server settles on generic plans (the sixth run of each on the session):
// reported apart, since a workstation runs for hours.
constexpr int kInicio = 10;

struct Medidas {
    std::mutex m;
    std::vector<double> ms;          // cycles that recorded their box
    std::vector<double> msAposInicio; // the same, past each station's first kInicio cycles
    std::vector<double> comandos;    // round trips of those cycles
    std::vector<double> passos[kPassos];
    std::map<QString, int> desfechos;
};

void estacao(int k, Modo modo, qint64 primeira, int caixas, Medidas &medidas) {
    const QString nome = QStringLiteral("estacao_bench_%1").arg(k);
    db::Database banco(nome);
    banco.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(g_conninfo)});
    ContextoExecucao execucao;
    execucao.nomeBanco = nome;
    execucao.nomeEstacao = nome;
    execucao.linha = ler(nome, "SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :l", "l", 1).front();
    execucao.parametros = ler(nome, sql::Q_Parametros, "codigo_empresa", 1).front();
    execucao.processos = ler(nome, sql::Q_Processo, "ID_LINHA_PRODUCAO", 1);
    ContextoCiclo contexto{execucao, true};
    EntradaFila entrada(modo, k, primeira, caixas);
    const CriadorEtiqueta semImpressao = [](const etiquetas::TEtiqueta &etq) {
        etiquetas::TGeraEtiquetaTesteira::Ligacoes l;
        l.pausaConfirmacao = std::chrono::milliseconds(0);
        l.imprimir = [](etiquetas::TGeraEtiquetaTesteira &t, bool) { return t.etiquetaImpressa = true; };
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, l);
    };
    auto etapas = std::make_shared<EtapasMedidas>(EtapasComEtiquetas(semImpressao));
    CicloProducao ciclo(contexto, entrada, etapas, [](const std::function<void()> &) {}, 0);

    std::vector<double> ms, msAposInicio, comandos, passos[kPassos];
    std::map<QString, int> desfechos;
    for (int vez = 0;; ++vez) {
        etapas->novoCiclo();
        const uint64_t c0 = banco.comandos();
        const auto t0 = std::chrono::steady_clock::now();
        if (!ciclo.Executar()) break;
        const double dt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const EstadoCaixa &e = ciclo.estado();
        if (e.temErro()) {
            ++desfechos[QStringLiteral("ERROR_%1").arg(e.codigoErro, 4, 10, QChar(u'0'))];
        } else {
            ++desfechos[QStringLiteral("registrada")];
            ms.push_back(dt);
            if (vez >= kInicio) msAposInicio.push_back(dt);
            comandos.push_back(double(banco.comandos() - c0));
            for (int p = 0; p < kPassos; ++p) passos[p].push_back(etapas->ultimo[p]);
        }
    }
    std::lock_guard g(medidas.m);
    medidas.ms.insert(medidas.ms.end(), ms.begin(), ms.end());
    medidas.msAposInicio.insert(medidas.msAposInicio.end(), msAposInicio.begin(), msAposInicio.end());
    medidas.comandos.insert(medidas.comandos.end(), comandos.begin(), comandos.end());
    for (int p = 0; p < kPassos; ++p) medidas.passos[p].insert(medidas.passos[p].end(), passos[p].begin(), passos[p].end());
    for (const auto &[d, n] : desfechos) medidas.desfechos[d] += n;
}

// Pre-labels of line 1 for the run's boxes, each naming the product its
// string carries; fresh statistics, as after a night's maintenance.
void preEtiquetas(Modo modo, int estacoes, int porEstacao, qint64 primeira) {
    PGconn *c = bench::conectar(g_conninfo);
    std::string valores;
    for (int k = 0; k < estacoes; ++k)
        for (int i = 0; i < porEstacao; ++i) {
            if (!valores.empty()) valores += ',';
            valores += "(" + std::to_string(primeira + qint64(k) * porEstacao + i) + "," +
                       std::to_string(produtoDe(modo, k, i).sequencial) + ")";
        }
    bench::executar(c, "INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
                       "id_tabela_pcp) SELECT v.id, 1, v.produto, 1 FROM (VALUES " +
                           valores + ") v (id, produto); ANALYZE");
    PQfinish(c);
}

void rodada(const char *titulo, Modo modo, int estacoes, int caixas) {
    using bench::percentil;
    const int porEstacao = std::max(1, caixas / estacoes);
    const qint64 primeira = g_proximaRodada;
    g_proximaRodada += qint64(estacoes) * porEstacao;
    preEtiquetas(modo, estacoes, porEstacao, primeira);

    Medidas m;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> fios;
    for (int k = 0; k < estacoes; ++k)
        fios.emplace_back(estacao, k, modo, primeira + qint64(k) * porEstacao, porEstacao, std::ref(m));
    for (auto &f : fios) f.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int total = estacoes * porEstacao;
    double media = 0;
    for (double c : m.comandos) media += c;
    if (!m.comandos.empty()) media /= double(m.comandos.size());
    std::printf("%s: %d estaç%s, %d caixas em %.1f s (%.0f caixas/s no total)\n", titulo, estacoes,
                estacoes == 1 ? "ão" : "ões", total, s, double(total) / s);
    std::printf("  caixa registrada: p50 %.2f ms   p99 %.2f ms   máx %.2f ms\n", percentil(m.ms, 50),
                percentil(m.ms, 99), bench::maximo(m.ms));
    std::printf("  sem as %d primeiras de cada estação: p50 %.2f ms   p99 %.2f ms\n", kInicio,
                percentil(m.msAposInicio, 50), percentil(m.msAposInicio, 99));
    std::printf("  por passo (p50/p99 ms):");
    for (int p = 0; p < kPassos; ++p)
        std::printf(" %s %.2f/%.2f;", kNomesPassos[p], percentil(m.passos[p], 50), percentil(m.passos[p], 99));
    std::printf("\n  comandos por caixa registrada: média %.1f, mín %.0f, máx %.0f\n", media,
                percentil(m.comandos, 0), percentil(m.comandos, 100));
    if (m.ms.empty()) bench::falha("nenhuma caixa registrada");
    std::printf("  desfechos:");
    for (const auto &[d, n] : m.desfechos) std::printf(" %s %d;", d.toUtf8().constData(), n);
    std::printf("\n");
    std::fflush(stdout);
}

// Copies of line 1's four products and their items of order 1, four per
// station of the spread run.
void copiarProdutos(int estacoes) {
    PGconn *c = bench::conectar(g_conninfo);
    const std::string n = std::to_string(estacoes);
    bench::executar(c,
                    "CREATE TEMP TABLE p AS SELECT * FROM zelta_ven.produto WHERE sequencial_produto BETWEEN 1001 AND 1004;"
                    "CREATE TEMP TABLE i AS SELECT * FROM zelta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp BETWEEN 11 AND 14;"
                    "INSERT INTO zelta_ven.produto SELECT (jsonb_populate_record(p, jsonb_build_object("
                    "  'sequencial_produto', " + std::to_string(kCopia) + " + 4 * k + p.sequencial_produto - 1001,"
                    "  'codigo_produto', " + std::to_string(kCodigoCopia) + " + 4 * k + p.sequencial_produto - 1001,"
                    "  'codigo_barra', NULL))).* FROM p, generate_series(0, " + n + " - 1) k;"
                    "INSERT INTO zelta_pcp.item_tabela_pcp SELECT (jsonb_populate_record(i, jsonb_build_object("
                    "  'id_item_tabela_pcp', " + std::to_string(kCopia) + " + 4 * k + i.sequencial_produto - 1001,"
                    "  'sequencial_produto', " + std::to_string(kCopia) + " + 4 * k + i.sequencial_produto - 1001))).*"
                    "  FROM i, generate_series(0, " + n + " - 1) k;"
                    "ANALYZE");
    PQfinish(c);
}

// Days of history before the production day (a plant's year of lots, boxes,
// entries and log rows), so that what the box reads from the tables that
// grow is found by index and not by scanning them.
void historico(int dias) {
    if (dias <= 0) return;
    PGconn *c = bench::conectar(g_conninfo);
    const std::string n = std::to_string(dias);
    bench::executar(c, R"SQL(
INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,
       sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT 10000000 + d * 100 + s, 1, current_date - 1 - d, 1001 + s % 4, s, 100, 100, 4, 'F'
  FROM generate_series(1, )SQL" + n + R"SQL() d, generate_series(1, 40) s;
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, data_criacao,
       peso_liquido, tara, pecas, id_lote_separacao, sequencia_etiqueta, amostra, amostra_automatica,
       ultima_etiqueta_lote)
SELECT 500000000 + (l.id_lote_separacao - 10000000) * 10 + b, 1, l.sequencial_produto,
       l.data_lote + interval '8 hours' + b * interval '1 minute', 14.2, 1.4, 5, l.id_lote_separacao, b,
       CASE WHEN b IN (1, 7) THEN 'S' ELSE 'N' END, CASE WHEN b IN (1, 7) THEN 1 ELSE 0 END,
       CASE WHEN b = 7 THEN 1 ELSE 0 END
  FROM zelta_pcp.lote_separacao l, generate_series(1, 7) b
 WHERE l.id_lote_separacao >= 10000000;
INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso, producao,
       id_linha_producao, id_pre_etiqueta, data_criacao)
SELECT 900000000 + p.id_pre_etiqueta - 500000000, date_trunc('day', p.data_criacao), p.sequencial_produto,
       14.2, 1, 1, p.id_pre_etiqueta, p.data_criacao
  FROM zelta_pcp.pre_etiqueta p
 WHERE p.id_pre_etiqueta >= 500000000 AND p.id_pre_etiqueta < 1000000000 AND p.amostra = 'N';
INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
       id_lote_entrada, data_producao, data_criacao, mensagem_erro)
SELECT e.id_lote_entrada, 1, e.id_pre_etiqueta, e.id_lote_entrada, e.data_producao, e.data_criacao,
       'Gerado Lote Entrada'
  FROM zelta_pcp.lote_entrada e
 WHERE e.id_lote_entrada >= 900000000;
ANALYZE)SQL");
    PQfinish(c);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    auto banco = bench::criarBancoDemo("zelta_bench_ciclo_caixa");
    g_conninfo = banco->paramValue(QStringLiteral("SERVER NAME")).toStdString();
    const int caixas = std::max(4, bench::ambiente("ZELTA_BENCH_CAIXAS", bench::tamanho(1000, 8)));
    const int muitas = std::max(2, bench::ambiente("ZELTA_BENCH_ESTACOES", 16));
    copiarProdutos(muitas);
    historico(bench::ambiente("ZELTA_BENCH_HISTORICO", 0));
    rodada("mesmos produtos", Modo::Mesmos, 1, caixas);
    rodada("mesmos produtos", Modo::Mesmos, 4, caixas);
    rodada("cada uma com os seus produtos", Modo::Espalhados, muitas, std::max(caixas, muitas));
    rodada("todas num produto e dia", Modo::UmProduto, muitas, std::max(caixas, muitas));
    AguardarFimDasThreads(10'000);
    return bench::statusSaida();
}

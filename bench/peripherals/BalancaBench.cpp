// Frames per second through TBalanca on a 1 MB stream of scale frames:
// cutting them out of the stream (TCP scale) and reading the weight.
#include "Benchmarks.h"
#include "peripherals/Balanca.h"

#include <benchmark/benchmark.h>

using zelta::perifericos::TBalanca;

namespace {

constexpr int kTamanhoQuadro = 16;

TBalanca configurada() {
    TBalanca b;
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.PosicaoCaracterEstabilizacao = 2;
    b.CaracterPesoEstavel = QStringLiteral("S");
    b.UtilizaEstabilizacaoBalanca = 1;
    b.CaracterInicioString = 2;
    b.TamanhoBuffer = kTamanhoQuadro;
    return b;
}

// STX + 16 characters + ETX, repeated to about 1 MB; weights vary.
QString fluxoDeUmMega(int &quadros) {
    QString fluxo;
    quadros = 0;
    while (fluxo.size() < 1024 * 1024) {
        const QChar estab = (quadros % 3) ? u'S' : u'M';
        fluxo += QChar(2) + QStringLiteral(" %1 %2       ").arg(estab).arg(quadros % 50000, 6, 10, QChar(u'0')) +
                 QChar(3);
        ++quadros;
    }
    return fluxo;
}

void BM_ProcessarString(benchmark::State &state) {
    int quadros = 0;
    const QString fluxo = fluxoDeUmMega(quadros);
    QStringList lista;
    for (int i = 0; i < quadros; ++i) lista << fluxo.mid(qsizetype(i) * (kTamanhoQuadro + 2) + 1, kTamanhoQuadro);
    TBalanca b = configurada();
    for (auto _ : state) {
        for (const QString &q : lista) b.processarString(q);
        benchmark::DoNotOptimize(b.Peso());
    }
    state.SetItemsProcessed(state.iterations() * quadros);
}
BENCHMARK(BM_ProcessarString)->Unit(benchmark::kMillisecond);

void BM_GeraStringLeitura(benchmark::State &state) {
    int quadros = 0;
    const QString fluxo = fluxoDeUmMega(quadros);
    // The socket hands over blocks of varying size, each smaller than a frame.
    const int bloco = int(state.range(0));
    for (auto _ : state) {
        TBalanca b = configurada();
        int cortados = 0;
        for (qsizetype i = 0; i < fluxo.size(); i += bloco)
            if (!b.geraStringLeitura(fluxo.mid(i, bloco)).isEmpty()) ++cortados;
        if (cortados != quadros) state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(state.iterations() * quadros);
}
BENCHMARK(BM_GeraStringLeitura)->Arg(7)->Arg(17)->Unit(benchmark::kMillisecond);

// Both steps, as the station does for a TCP scale.
void BM_CortarEProcessar(benchmark::State &state) {
    int quadros = 0;
    const QString fluxo = fluxoDeUmMega(quadros);
    for (auto _ : state) {
        TBalanca b = configurada();
        for (qsizetype i = 0; i < fluxo.size(); i += 17) {
            const QString q = b.geraStringLeitura(fluxo.mid(i, 17));
            if (!q.isEmpty()) b.processarString(q);
        }
        benchmark::DoNotOptimize(b.Peso());
    }
    state.SetItemsProcessed(state.iterations() * quadros);
}
BENCHMARK(BM_CortarEProcessar)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int status = zelta::bench::rodarBenchmarks();
    benchmark::Shutdown();
    return status;
}

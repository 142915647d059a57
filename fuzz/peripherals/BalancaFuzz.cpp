// TBalanca under libFuzzer: a layout taken from the first bytes, then the
// rest fed in pieces to both entry points, the way a TCP scale's data and
// its frames reach them. Checks that the stream buffer stays bounded, that
// cut frames have the configured length and that a refused frame changes
// nothing.
#include "peripherals/Balanca.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using zelta::perifericos::TBalanca;

namespace {
void exigir(bool condicao) {
    if (!condicao) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    if (tamanho < 8) return 0;
    TBalanca b;
    b.PosicaoInicioPeso = int8_t(dados[0]) % 40;
    b.TamanhoPeso = int16_t(dados[1] % 24) - 2;
    b.CasasDecimaisPeso = int16_t(dados[2] % 10) - 2;
    b.PosicaoCaracterEstabilizacao = int8_t(dados[3]) % 40;
    b.UtilizaEstabilizacaoBalanca = dados[4] % 3;
    b.QuantidadeVerificacoesPeso = dados[4] / 3 % 5;
    b.UtilizaProtocoloPrt1 = dados[5] & 1;
    static const char *const estaveis[] = {"S", "M", "", " "};
    b.CaracterPesoEstavel = QString::fromLatin1(estaveis[(dados[5] >> 1) % 4]);
    b.CaracterInicioString = (dados[6] & 3) == 0 ? 2 : dados[6];
    b.TamanhoBuffer = int8_t(dados[7]); // -128 to 127, frame lengths the parameters allow
    const qsizetype n = b.TamanhoBuffer > 0 ? b.TamanhoBuffer : TBalanca::kTamanhoQuadroPadrao;

    size_t i = 8;
    while (i < tamanho) {
        const size_t pedaco = std::min<size_t>(dados[i] % 64, tamanho - i - 1);
        const QString texto = QString::fromLatin1(reinterpret_cast<const char *>(dados + i + 1), qsizetype(pedaco));
        i += pedaco + 1;

        const QString quadro = b.geraStringLeitura(texto);
        exigir(b.BufferLeitura().size() <= TBalanca::kMaximoBuffer);
        exigir(quadro.isEmpty() || quadro.size() == n);

        for (const QString &s : {quadro, texto}) {
            if (s.isEmpty()) continue;
            const long double antes = b.Peso();
            const bool estavelAntes = b.PesoEstavel();
            b.processarString(zelta::Variant(s));
            exigir(!std::isnan(b.Peso()));
            if (!b.StringProcessada) {
                exigir(b.Peso() == antes);
                exigir(b.PesoEstavel() == estavelAntes);
                exigir(b.UltimoErro() != zelta::perifericos::ErroQuadroBalanca::Nenhum);
            }
        }
    }
    return 0;
}

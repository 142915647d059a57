#pragma once
// Turns the frames a scale sends into a weight and a stability flag, and
// cuts frames out of a TCP byte stream. No I/O of its own; configured once
// from the workstation's parameters, then fed one frame at a time. Weights
// are extended precision and compared by exact equality: a scale repeats
// the very same digits when the load is still.
#include "core/DateTime.h"
#include "core/Variant.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zelta::perifericos {

// Why the last frame was not taken (the previous weight was kept).
enum class ErroQuadroBalanca {
    Nenhum,
    Tamanho,    // BAL_0001: the frame's length differs from TamanhoBuffer
    CampoPeso,  // BAL_0002: the weight field holds something that is not a weight
    Conversao,  // BAL_0003: the frame could not be read at all
};

class TBalanca {
public:
    TBalanca() = default;

    // Frame layout (1-based positions, as in the parameter tables).
    int16_t PosicaoCaracterEstabilizacao = 0;
    QString CaracterPesoEstavel;
    int16_t PosicaoInicioPeso = 0;
    int16_t TamanhoPeso = 0;
    int16_t CasasDecimaisPeso = 0;
    // 1: stability from the stability character; 0: from repeated readings.
    int16_t UtilizaEstabilizacaoBalanca = 0;
    int16_t QuantidadeVerificacoesPeso = 0;
    bool StringProcessada = false;
    // Every weight counts as stable.
    bool UtilizaProtocoloPrt1 = false;
    int32_t CaracterInicioString = 0;
    DateTime UltimaLeituraBalanca;
    // Exact length of a valid frame (0: any); also the length cut from a
    // TCP stream (0 there means 25).
    int16_t TamanhoBuffer = 0;

    // Consecutive readings equal to the previous weight.
    int32_t QuantidadeVezesPesoVerificado = 0;

    long double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }

    // Processes one frame; never raises. A frame that cannot be read keeps
    // the previous weight and stability and leaves StringProcessada false.
    void processarString(const Variant &stringBalanca);
    void processarString(const QString &stringBalanca);

    // Appends received text to the stream and returns the next complete
    // frame (the characters after a start character), or empty text.
    // Never raises.
    QString geraStringLeitura(const QString &str);

    ErroQuadroBalanca UltimoErro() const { return FUltimoErro; }
    QString MensagemUltimoErro() const;
    const QString &BufferLeitura() const { return FStringSerial; }

    // Longest stream kept after an attempt to cut a frame.
    static constexpr qsizetype kMaximoBuffer = 200;
    static constexpr int kTamanhoQuadroPadrao = 25;

private:
    std::optional<long double> ExtrairPeso(const QString &s) const;
    QString ExtrairCaracterEstabilizacao(const QString &s) const;
    long double FatorCasasDecimais() const;
    void manter();

    long double FPeso = 0;
    bool FPesoEstavel = false;
    long double FPesoAnterior = 0;
    bool FPesoEstavelAnterior = false;
    QString FStringSerial;
    ErroQuadroBalanca FUltimoErro = ErroQuadroBalanca::Nenhum;
};

} // namespace zelta::perifericos

#pragma once
// The station's coded errors: one table for the cycle's messages, the log
// grid's row colours and the printed table of error codes.
#include <QString>
#include <span>

namespace zelta::estacao {

struct CodigoErro {
    int numero;            // 1..22, 9992..9999
    const char *mensagem;  // the log text, "ERROR_nnnn: ..." (UTF-8)
    const char *descricao; // the printed table's description
    const char *amostraBalanca; // sample as the scale display shows it
    const char *amostraClp;     // sample as the PLC string
};

// Every code, in the printed table's order.
std::span<const CodigoErro> CodigosErro();

// The entry of a code; raises zelta::Erro for a code that does not exist.
const CodigoErro &CodigoErroPorNumero(int numero);

// "ERROR_nnnn: ..." of a code, as the log row stores it.
QString MensagemErro(int numero);

// The code a log message carries: the four characters after "ERROR_" (at
// positions 7 to 10 of the trimmed text) when the text contains "ERROR",
// 0 when it does not or when they are not a number.
int CodigoDaMensagem(const QString &mensagem);

// How a log row is painted.
enum class CorLinha { Padrao, CaixaUtilizada, ErroGeral };
CorLinha CorDaMensagem(const QString &mensagem);

} // namespace zelta::estacao

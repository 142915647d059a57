#include "station/core/CodigosErro.h"

#include "core/Erro.h"

#include <array>

namespace zelta::estacao {
namespace {

#define BAL(x) "CB1_Balanza = " x
constexpr const char *kBalanca = BAL("CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g");
constexpr const char *kClp = "CCCCCCCCCSSSSSSSSSSTPP%12345g";

const std::array<CodigoErro, 30> kCodigos{{
    {1, "ERROR_0001: Não leitura de pré-etiqueta na balança", "Não leitura de pré-etiqueta na balança",
     BAL("0000000000000000000000 Peso = 12345g"), "0000000000000000000000%12345g"},
    {2, "ERROR_0002: Não leitura de peso na balança", "Não leitura de peso na balança",
     BAL("CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g"), "CCCCCCCCCSSSSSSSSSSTPP%00000g"},
    {3, "ERROR_0003: Peso fora do range ou diferente com o primário",
     "Peso fora do range ou diferente com o primário", kBalanca, kClp},
    {4, "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)",
     "Código não gerado no encaixotamento (Caixa não existe)", kBalanca, kClp},
    {5, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
     "Código com etiqueta de caixa gerada (Caixa já utilizada)", kBalanca, kClp},
    {6, "ERROR_0006: Código sem ordem de produção", "Código sem ordem de produção", kBalanca,
     "CCCCCCCCCSSSSSSSSSSTPP"},
    {7, "ERROR_0007: Peso médio não coincide com pesagem", "Peso médio não coincide com pesagem", kBalanca, kClp},
    {8, "ERROR_0008: Peso abaixo do permitido", "Peso abaixo do permitido", kBalanca, kClp},
    {9, "ERROR_0009: Peso acima do permitido", "Peso acima do permitido", kBalanca, kClp},
    {10, "ERROR_0010: Não leitura de quantidade de peças", "ERROR_0010: Não leitura de quantidade de peças",
     BAL("CCCCCCCCCSSSSSSSSSST00 Peso = 12345g"), "CCCCCCCCCSSSSSSSSSST00%12345g"},
    {11, "ERROR_0011: Quantidade de peças abaixo do permitido", "Quantidade de peças abaixo do permitido", "", ""},
    {12, "ERROR_0012: Quantidade de peças acima do permitido", "Quantidade de peças acima do permitido", "", ""},
    {13, "ERROR_0013: Quantidade de OP acima do permitido", "Quantidade de OP acima do permitido", "", ""},
    {14, "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática",
     "Linha de produção não está ativa ou não pertence a linha automática", "", ""},
    {15, "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos",
     "Utilização de peso padrão fora do limite mínimo e máximo permitidos", "", ""},
    {16, "ERROR_0016: Item já concluído!", "Item já concluído!", "", ""},
    {17,
     "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria "
     "prima que entrou na produção!",
     "Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que "
     "entrou na produção!",
     "", ""},
    {18, "ERROR_0018: Coleta de amostra não realizada!", "Coleta de amostra não realizada!", "", ""},
    {19, "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.",
     "Layout de etiqueta com diferença no tamanho de caracteres permitidos.", "", ""},
    {20, "ERROR_0020: Caixa selecionada para amostra.", "Caixa selecionada para Coleta de Amostra.", "", ""},
    {21, "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!",
     "O.P já atingiu a quantidade de peso programada para este produto.", "", ""},
    // The cycle builds its own 0022 text with the order and the kilograms left.
    {22, "ERROR_0022: Falta pesar o restante da O.P", "Falta pesar o restante da O.P", "", ""},
    {9992, "ERROR_9992: Erro na impressão da etiqueta testeira", "Erro na impressão da etiqueta testeira", "", ""},
    {9993, "ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente",
     "Erro ao montar estrutura de leitura: Quantidade de tag's divergente", "", ""},
    {9994, "ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros",
     "Erro ao buscar nomes da tag's na tabela de parâmetros", "", ""},
    {9995, "ERROR_9995: Tag referente ao servidor divergente ou não parametrizada",
     "Tag referente ao servidor divergente ou não parametrizada", "", ""},
    {9996, "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada",
     "Tag referente ao identificador de leitura divergente ou não parametrizada", "", ""},
    {9997, "ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada",
     "Tag referente aos dados da balança divergente ou não parametrizada", "", ""},
    {9998, "ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada",
     "Tag referente a confirmação de leitura divergente ou não parametrizada", "", ""},
    {9999, "ERROR_9999: Erro geral", "Erro geral", "", ""},
}};
#undef BAL

} // namespace

std::span<const CodigoErro> CodigosErro() { return kCodigos; }

const CodigoErro &CodigoErroPorNumero(int numero) {
    for (const CodigoErro &c : kCodigos)
        if (c.numero == numero) return c;
    throw Erro(QStringLiteral("Código de erro desconhecido: %1").arg(numero));
}

QString MensagemErro(int numero) { return QString::fromUtf8(CodigoErroPorNumero(numero).mensagem); }

int CodigoDaMensagem(const QString &mensagem) {
    const QString t = mensagem.trimmed();
    if (!t.contains(QLatin1String("ERROR"))) return 0;
    bool ok = false;
    const int n = t.mid(6, 4).toInt(&ok);
    return ok ? n : 0;
}

CorLinha CorDaMensagem(const QString &mensagem) {
    const int codigo = CodigoDaMensagem(mensagem);
    if (codigo == 5) return CorLinha::CaixaUtilizada;
    if (codigo >= 1 && codigo <= 9999) return CorLinha::ErroGeral;
    return CorLinha::Padrao;
}

} // namespace zelta::estacao

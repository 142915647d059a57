// The table of coded errors: what a log message's code means for its row,
// and the printed table's statement.
#include "station/core/CodigosErro.h"
#include "station/core/ListaErros.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

// Each case pairs a message with the code that CodigoDaMensagem must read and the colour that
// CorDaMensagem must pick. Blanks around the text are tolerated. A missing, non-numeric or zero
// code, a bare prefix, an empty text, or a code placed after other words all give code 0 and the
// default colour. Of the codes shown, only 5 maps to CaixaUtilizada; 22, 1 and 9999 give
// ErroGeral.
TEST(CodigosErro, CorDaLinhaPeloCodigoDaMensagem) {
    struct Caso {
        const char *mensagem;
        int codigo;
        CorLinha cor;
    };
    const Caso casos[] = {
        {"ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", 5, CorLinha::CaixaUtilizada},
        {"  ERROR_0005: com brancos em volta  ", 5, CorLinha::CaixaUtilizada},
        {"ERROR_0022: Operação não permitida! A O.P ( 12 ), falta pesar 1,50 Kg, é necessário concluir a mesma!",
         22, CorLinha::ErroGeral},
        {"ERROR_0001: Não leitura de pré-etiqueta na balança", 1, CorLinha::ErroGeral},
        {"ERROR_9999: Erro geral", 9999, CorLinha::ErroGeral},
        {"Gerado Lote Entrada", 0, CorLinha::Padrao},
        {"ERROR_ABCD", 0, CorLinha::Padrao},
        {"ERROR_0000: nada", 0, CorLinha::Padrao},
        {"ERROR_", 0, CorLinha::Padrao},
        {"", 0, CorLinha::Padrao},
        // The code is read where it stands in a message that starts with it.
        {"Falha: ERROR_0005", 0, CorLinha::Padrao},
    };
    for (const Caso &c : casos) {
        const QString m = QString::fromUtf8(c.mensagem);
        EXPECT_EQ(CodigoDaMensagem(m), c.codigo) << c.mensagem;
        EXPECT_EQ(CorDaMensagem(m), c.cor) << c.mensagem;
    }
}

// The expected order is 1 to 22 followed by 9992 to 9999, which makes 22 + 8 = 30 entries. Entry i
// must equal esperados[i], so the table's order is checked as well as its contents.
TEST(CodigosErro, TabelaCompletaEMensagensComCodigo) {
    const auto codigos = CodigosErro();
    ASSERT_EQ(codigos.size(), 30u);
    std::vector<int> esperados;
    for (int n = 1; n <= 22; ++n) esperados.push_back(n);
    for (int n = 9992; n <= 9999; ++n) esperados.push_back(n);
    for (size_t i = 0; i < codigos.size(); ++i) {
        EXPECT_EQ(codigos[i].numero, esperados[i]);
        // Every log text carries its own code, so its row gets its colour.
        EXPECT_EQ(CodigoDaMensagem(QString::fromUtf8(codigos[i].mensagem)), codigos[i].numero);
    }
    EXPECT_EQ(MensagemErro(5), QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"));
    // 23 is the first number past the low run, so looking up a number outside the table must
    // throw.
    EXPECT_THROW(CodigoErroPorNumero(23), std::exception);
}

TEST(CodigosErro, Q_ListErrorDevolveATabelaNaOrdem) {
    db::Query q;
    PrepararQ_ListError(q);
    q.open();
    // The statement yields the same 30 rows as CodigosErro(), with the cursor on ERROR_0001.
    ASSERT_EQ(q.recordCount(), 30);
    EXPECT_EQ(q.fieldByName(QStringLiteral("CODIGO")).asString(), QStringLiteral("ERROR_0001"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("LABEL1")).asString(),
              QStringLiteral("CB1_Balanza = 0000000000000000000000 Peso = 12345g"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("LABEL2")).asString(), QStringLiteral("0000000000000000000000%12345g"));
    // Nine steps from the first row reach the tenth, ERROR_0010, which is the last row carrying
    // sample labels.
    for (int i = 1; i < 10; ++i) q.next();
    EXPECT_EQ(q.fieldByName(QStringLiteral("CODIGO")).asString(), QStringLiteral("ERROR_0010"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO")).asString(),
              QStringLiteral("ERROR_0010: Não leitura de quantidade de peças"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("LABEL2")).asString(), QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));
    q.next();
    EXPECT_TRUE(q.fieldByName(QStringLiteral("LABEL1")).isNull()); // rows from 0011 on: no samples
    // From the eleventh row, 19 more steps reach the thirtieth and last row. Its description has
    // no code prefix, unlike ERROR_0010's.
    for (int i = 10; i < 29; ++i) q.next();
    EXPECT_EQ(q.fieldByName(QStringLiteral("CODIGO")).asString(), QStringLiteral("ERROR_9999"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Erro geral"));
}

// Box numbers on lines of companies with and without a numbering picture
// and a factory code, against the shared sequence.
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "labels/numero/NumeroCaixa.h"
#include "support/BancoTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelta;
using namespace zelta::etiquetas;

namespace {

// The last value handed out.
double ultimoNumero() {
    db::Query q;
    q.setSql(QStringLiteral("SELECT last_value - CASE WHEN is_called THEN 0 ELSE 1 END FROM zelta_pcp.sq_numero_caixa"));
    q.open();
    return q.field(0).asFloat();
}

void proximoNumeroSera(double valor) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT setval('zelta_pcp.sq_numero_caixa', :valor, false)"));
    q.paramByName(QStringLiteral("valor")).setInteger(int64_t(valor));
    q.open();
}

class NumeroCaixaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        teste::banco().executeScript(R"SQL(
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES
  (7102, 'Numeração sem parâmetros'), (7103, 'Numeração com fábrica'),
  (7104, 'Numeração com prefixo'), (7105, 'Numeração sem zeros')
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
  (7103, '0000000000', 1), (7104, '"CX-"000000', NULL), (7105, '#', 0)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica) VALUES
  (7180, 7102, 'Sem parâmetros', '7'),
  (7181, 7103, 'Fábrica 7', '7'),
  (7182, 7103, 'Fábrica 12', '12'),
  (7183, 7103, 'Fábrica 1234', '1234'),
  (7184, 7103, 'Sem fábrica', NULL),
  (7185, 7103, 'Fábrica que não é número', '7A'),
  (7186, 7104, 'Prefixo', '7'),
  (7187, 7105, 'Sem zeros', '7')
ON CONFLICT DO NOTHING;
)SQL");
    }

    // The sequence serves every test of the program: it never goes back.
    void SetUp() override { antes_ = ultimoNumero(); }
    void TearDown() override { proximoNumeroSera(std::max(antes_, ultimoNumero()) + 1); }

    double antes_ = 0;
};

TEST_F(NumeroCaixaTest, PictureFactoryCodeAndFailures) {
    struct Caso {
        double linha;
        double sequencial;
        const char *numero;
        const char *fabrica; // what the label thread is handed
    } casos[] = {
        {7180, 4711, "00004711", "7"},            // no parameters: eight digits, no factory code
        {7180, 123456789, "123456789", "7"},      // never cut
        {7181, 4711, "0000004711007", "7"},       // factory code as three digits
        {7182, 4711, "0000004711012", "12"},
        {7183, 4711, "00000047111234", "1234"},
        {7186, 4711, "CX-004711", "7"},           // quoted prefix; imprime_empresa null appends nothing
        {7187, 4711, "4711", "7"},
        {7199, 4711, "00004711", ""},             // no such line: no company, default picture
        {7184, 4711, "", ""},                     // factory code wanted but missing
        {7185, 4711, "", "7A"},                   // or not a number
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "linha " << c.linha << " valor " << c.sequencial);
        proximoNumeroSera(c.sequencial);
        QString fabrica = QStringLiteral("?");
        EXPECT_EQ(GerarNumeroCaixa(QStringLiteral("Data_Base"), c.linha, &fabrica), QString::fromUtf8(c.numero));
        EXPECT_EQ(fabrica, QString::fromUtf8(c.fabrica));
        // One value used, also when no number came of it.
        EXPECT_EQ(ultimoNumero(), c.sequencial);
    }
    // The automation thread's call wants no factory code back.
    proximoNumeroSera(4711);
    EXPECT_EQ(GerarNumeroCaixa(QStringLiteral("Data_Base"), 7181), QStringLiteral("0000004711007"));
    EXPECT_EQ(GerarNumeroCaixa(QStringLiteral("Data_Base"), 7181), QStringLiteral("0000004712007"));
}

TEST_F(NumeroCaixaTest, DatabaseFailureGivesNoNumberAndRaisesNothing) {
    QString fabrica = QStringLiteral("anterior");
    QString numero = QStringLiteral("?");
    EXPECT_NO_THROW(numero = GerarNumeroCaixa(QStringLiteral("Banco_Que_Nao_Existe"), 7181, &fabrica));
    EXPECT_EQ(numero, QString());
    EXPECT_EQ(fabrica, QStringLiteral("anterior")) << "the line was never read";
}

TEST(FormatarPicture, DigitsQuotedTextAndSeparators) {
    const FormatSettings antes = formatSettings();
    setDecimalSeparator(u',');
    setThousandSeparator(u'.');
    struct Caso {
        const char *picture;
        double valor;
        const char *esperado;
    } casos[] = {
        {"000", 12, "012"},
        {"000", 1234, "1234"},
        {"0000000000", 4711, "0000004711"},
        {"\"CX-\"00", 4711, "CX-4711"},     // digits beyond the picture stay before the rest
        {"'LT'000'/A'", 5, "LT005/A"},
        {"00-000000", 4711, "00-004711"},
        {"#", 0, ""},
        {"#,##0", 1234567, "1.234.567"},
        {"0.00", 2.5, "2,50"},
        {"0.##", 2.5, "2,5"},
        {"000;(000)", 7, "007"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(FormatarPicture(c.valor, QString::fromUtf8(c.picture)), QString::fromUtf8(c.esperado)) << c.picture;
    setFormatSettings(antes);
}

} // namespace

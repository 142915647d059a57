// Filling one ZPL text from one row: placeholder case rules, Unicode
// columns and the Unicode flag.
#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "labels/zpl/PreenchimentoZpl.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::etiquetas;

namespace {

// "Açaí" as UTF-16LE hex.
const QString kHexAcai = QStringLiteral("4100E7006100ED00");

} // namespace

TEST(PreenchimentoZpl, PlaceholdersByColumn) {
    setDecimalSeparator(u',');
    const std::vector<ColunaEtiqueta> colunas = {
        {QStringLiteral("PESO"), Variant(12.5)},
        {QStringLiteral("PESO_LIQUIDO"), Variant(11.75)},
        {QStringLiteral("NUMERO_CAIXA"), Variant("000123")},
        {QStringLiteral("LOTE"), Variant()},
        {QStringLiteral("Produto"), Variant("Acém")},
        {QStringLiteral("NOME"), Variant(kHexAcai)},
        {QStringLiteral("IMPAR"), Variant(QStringLiteral("4100420043"))}, // five bytes
    };
    struct Caso { QString modelo; QString esperado; bool unicode; };
    const Caso casos[] = {
        {QStringLiteral("^FD<<PESO>>^FS"), QStringLiteral("^FD12,5^FS"), false},
        // Found by exact case only: a lone <<peso>> stays as written...
        {QStringLiteral("^FD<<peso>>^FS"), QStringLiteral("^FD<<peso>>^FS"), false},
        // ...but once <<PESO>> is there, every case of it is replaced.
        {QStringLiteral("<<peso>>|<<PESO>>|<<Peso>>"), QStringLiteral("12,5|12,5|12,5"), false},
        // The closing brackets keep PESO off PESO_LIQUIDO, whatever the order.
        {QStringLiteral("<<PESO_LIQUIDO>> <<PESO>>"), QStringLiteral("11,75 12,5"), false},
        {QStringLiteral("<<NUMERO_CAIXA>><<NUMERO_CAIXA>>"), QStringLiteral("000123000123"), false},
        {QStringLiteral("[<<LOTE>>]"), QStringLiteral("[]"), false},                  // null is empty
        {QStringLiteral("<<SEM_COLUNA>>"), QStringLiteral("<<SEM_COLUNA>>"), false},  // no such column
        {QStringLiteral("<<Produto>>/<<PRODUTO>>"), QStringLiteral("Acém/Acém"), false},
        {QStringLiteral("<<PRODUTO>>"), QStringLiteral("<<PRODUTO>>"), false},       // quoted mixed case
        {QStringLiteral("<<UNICODE NOME>>"), QStringLiteral("Açaí"), true},
        {QStringLiteral("<<UNICODE NOME>>|<<unicode nome>>"), QStringLiteral("Açaí|Açaí"), true},
        {QStringLiteral("<<unicode nome>>"), QStringLiteral("<<unicode nome>>"), false},
        {QStringLiteral("<<UNICODE  NOME>>"), QStringLiteral("<<UNICODE  NOME>>"), false}, // one blank only
        // Both forms on one column: the plain one is the hex text itself.
        {QStringLiteral("<<NOME>>=<<UNICODE NOME>>"), kHexAcai + QStringLiteral("=Açaí"), true},
        // An odd byte count loses its last byte: "AB" out of 41 00 42 00 43.
        {QStringLiteral("<<UNICODE IMPAR>>"), QStringLiteral("AB"), true},
        {QString(), QString(), false},
    };
    for (const Caso &c : casos) {
        bool unicode = false;
        EXPECT_EQ(PreencherEtiquetaZPL(c.modelo, colunas, unicode), c.esperado) << c.modelo.toStdString();
        EXPECT_EQ(unicode, c.unicode) << c.modelo.toStdString();
    }
}

TEST(PreenchimentoZpl, UnicodeFlagIsNeverCleared) {
    const std::vector<ColunaEtiqueta> linha = {{QStringLiteral("NOME"), Variant(kHexAcai)}};
    bool unicode = false;
    EXPECT_EQ(PreencherEtiquetaZPL(QStringLiteral("<<UNICODE NOME>>"), linha, unicode), QStringLiteral("Açaí"));
    EXPECT_TRUE(unicode);
    // A later row with no Unicode placeholder keeps the flag set.
    EXPECT_EQ(PreencherEtiquetaZPL(QStringLiteral("<<NOME>>"), linha, unicode), kHexAcai);
    EXPECT_TRUE(unicode);
}

// Outside text under <<TEXTO ...>>: the command prefixes, the field's own
// escape character and the placeholder brackets go as hex escapes of the
// field's ^FH, so a PLC string or a reading prints as the characters it
// holds; plain placeholders stay as the plant stored them. A marker in a
// field without ^FH is refused: escapes would print as written there.
TEST(PreenchimentoZpl, TextoDeForaViraDado) {
    const std::vector<ColunaEtiqueta> colunas = {
        {QStringLiteral("STRING_PLC"), Variant("A^XZ^XA~JR_01")},
        {QStringLiteral("MENSAGEM"), Variant("ERROR_0019: lido <<NUMERO>> \\ fim")},
        {QStringLiteral("PRODUTO"), Variant("Acém ^FS")},
        {QStringLiteral("NUMERO"), Variant("77")},
    };
    struct Caso { const char *modelo, *esperado; } casos[] = {
        {"^XA^FH^FD<<TEXTO STRING_PLC>>^FS^XZ", "^XA^FH^FDA_5EXZ_5EXA_7EJR_5F01^FS^XZ"},
        // The escape character the field names; another field's ^FH does not count.
        {"^FH\\^FD<<TEXTO MENSAGEM>>^FS", "^FH\\^FDERROR_0019: lido \\3C\\3CNUMERO\\3E\\3E \\5C fim^FS"},
        {"^FO1,1^FH^FD<<TEXTO STRING_PLC>>^FS^FO2,2^fh#^FD<<texto string_plc>>^FS",
         "^FO1,1^FH^FDA_5EXZ_5EXA_7EJR_5F01^FS^FO2,2^fh#^FDA#5EXZ#5EXA#7EJR_01^FS"},
        // Plant data goes in as stored.
        {"^FD<<PRODUTO>>^FS", "^FDAcém ^FS^FS"},
        // Non-ASCII text is left for the label's code page.
        {"^FH^FD<<TEXTO PRODUTO>>^FS", "^FH^FDAcém _5EFS^FS"},
    };
    for (const Caso &c : casos) {
        bool unicode = false;
        EXPECT_EQ(PreencherEtiquetaZPL(QString::fromUtf8(c.modelo), colunas, unicode), QString::fromUtf8(c.esperado))
            << c.modelo;
    }

    const char *semFh[] = {"^FD<<TEXTO STRING_PLC>>^FS", "^FH^FDx^FS^FD<<TEXTO STRING_PLC>>^FS",
                           "^FH^XA^FD<<TEXTO STRING_PLC>>^FS"};
    for (const char *modelo : semFh) {
        bool unicode = false;
        EXPECT_THROW(PreencherEtiquetaZPL(QString::fromLatin1(modelo), colunas, unicode), Erro) << modelo;
        try {
            ConferirMarcasTexto(QString::fromLatin1(modelo), QStringLiteral("103"));
            ADD_FAILURE() << modelo;
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("A marca <<TEXTO STRING_PLC>> do Layout Etiqueta (103) está num "
                                                   "campo sem ^FH. Por favor verifique."));
        }
    }
    EXPECT_NO_THROW(ConferirMarcasTexto(QStringLiteral("^FH^FD<<TEXTO X>>^FS^FH_^FD<<TEXTO Y>>^FS"), QStringLiteral("1")));
}

#include "core/FormatSettings.h"
#include "peripherals/Balanca.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zelta;
using namespace zelta::perifericos;

namespace {

struct SeparadorDecimal {
    explicit SeparadorDecimal(QChar c) : anterior(formatSettings().decimalSeparator) { setDecimalSeparator(c); }
    ~SeparadorDecimal() { setDecimalSeparator(anterior); }
    QChar anterior;
};

// Weight field at 4 (six characters, three implied decimals), stability
// character at 2.
TBalanca balancaPorCaracter() {
    TBalanca b;
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.PosicaoCaracterEstabilizacao = 2;
    b.CaracterPesoEstavel = QStringLiteral("S");
    b.UtilizaEstabilizacaoBalanca = 1;
    return b;
}

struct Passo {
    const char *quadro;
    long double peso;
    bool estavel;
    bool processada;
};

void executar(TBalanca &b, const std::vector<Passo> &passos) {
    for (size_t i = 0; i < passos.size(); ++i) {
        const Passo &p = passos[i];
        SCOPED_TRACE("quadro " + std::to_string(i) + ": [" + p.quadro + "]");
        b.processarString(Variant(QString::fromLatin1(p.quadro)));
        EXPECT_TRUE(b.Peso() == p.peso) << double(b.Peso()) << " esperado " << double(p.peso);
        EXPECT_EQ(b.PesoEstavel(), p.estavel);
        EXPECT_EQ(b.StringProcessada, p.processada);
    }
}

const long double k12345 = 12345.0L / 1000.0L;

} // namespace

TEST(TBalanca, PesoDoCampoComVirgulaPontoEBrancos) {
    SeparadorDecimal sep(u',');
    TBalanca b = balancaPorCaracter();
    executar(b, {
                    {" S 012345", k12345, true, true},
                    {" S 001000", 1, true, true},
                    {" S 12.345", k12345, true, true},   // the point goes before the division
                    {" S 12,345", k12345, true, true},   // so does the comma
                    {" S 1,2.34", 1234.0L / 1000, true, true},
                    {" S   1234", 1234.0L / 1000, true, true}, // leading blanks
                    {" S 1234  ", 1234.0L / 1000, true, true}, // trailing blanks
                    {"\r\n S 012345\r\n", k12345, true, true}, // line breaks do not count
                    {" S 012345 kg 999", k12345, true, true},  // only the field is read
                    {" M 000500", 0.5L, false, true},
                    {" S+003100", 3100.0L / 1000, true, true},   // a plus sign before the field
                    {" S +03100", 3100.0L / 1000, true, true},   // or leading inside it
                    {" S   +310", 310.0L / 1000, true, true},  // after the field's blanks
                    {"-S 002000", 2, true, true},      // a minus not next to the field is not its sign
                });
}

TEST(TBalanca, CampoIlegivelMantemOPesoAnterior) {
    SeparadorDecimal sep(u',');
    TBalanca b = balancaPorCaracter();
    executar(b, {
                    {" S 012345", k12345, true, true},
                    {" M -01234", k12345, true, false}, // sign
                    {" M 01A234", k12345, true, false}, // letter
                    {" M 12 345", k12345, true, false}, // blank inside the digits
                    {" M       ", k12345, true, false}, // blanks only
                    {" M", k12345, true, false},        // field beyond the end
                    {" M 1.2.34", k12345, true, false}, // a point remains and the separator is a comma
                    {" M 1,2,34", k12345, true, false}, // two commas
                    {" M 12\t345", k12345, true, false},
                    {" S-003100", k12345, true, false}, // a minus just before the field
                    {" S-  3100", k12345, true, false}, // the same, the field right-justified
                    {" S +-3100", k12345, true, false},
                    {" S 3100-+", k12345, true, false},
                    {" S 31+000", k12345, true, false}, // a plus that does not lead
                    {" S +     ", k12345, true, false}, // a sign alone
                    {" S OL    ", k12345, true, false}, // overload marks
                    {" S ^^^^^^", k12345, true, false},
                    {" S ------", k12345, true, false},
                    {" S ++++++", k12345, true, false},
                });
    EXPECT_EQ(b.UltimoErro(), ErroQuadroBalanca::CampoPeso);
    EXPECT_TRUE(b.MensagemUltimoErro().startsWith(QStringLiteral("BAL_0002")));
    b.processarString(QStringLiteral(" M 000100"));
    EXPECT_EQ(b.UltimoErro(), ErroQuadroBalanca::Nenhum);
    EXPECT_TRUE(b.Peso() == 0.1L);
}

TEST(TBalanca, PontoRestanteComSeparadorPonto) {
    SeparadorDecimal sep(u'.');
    TBalanca b = balancaPorCaracter();
    executar(b, {{" S 1.2.34", 12.34L / 1000, true, true}});
}

TEST(TBalanca, TamanhoDoQuadroDiferenteMantemOAnterior) {
    TBalanca b = balancaPorCaracter();
    b.TamanhoBuffer = 18;
    executar(b, {
                    {" S 002000         ", 2, true, true},  // 18 characters
                    {" M 003000        ", 2, true, false},  // 17
                    {" M 003000          ", 2, true, false}, // 19
                });
    EXPECT_EQ(b.UltimoErro(), ErroQuadroBalanca::Tamanho);
}

TEST(TBalanca, EstabilidadePorCaracterEProtocoloQueTornaTudoEstavel) {
    TBalanca b = balancaPorCaracter();
    executar(b, {{" S 001000", 1, true, true}, {" M 001000", 1, false, true}, {" X 001000", 1, false, true}});
    b.UtilizaProtocoloPrt1 = true;
    executar(b, {{" M 002000", 2, true, true}});

    // No stability character configured, or none in the frame: not stable.
    TBalanca vazio = balancaPorCaracter();
    vazio.CaracterPesoEstavel.clear();
    vazio.PosicaoCaracterEstabilizacao = 40;
    executar(vazio, {{" S 001000", 1, false, true}});

    // A mode other than 0 and 1 never makes a weight stable by itself.
    TBalanca outro = balancaPorCaracter();
    outro.UtilizaEstabilizacaoBalanca = 2;
    executar(outro, {{" S 001000", 1, false, true}, {" S 001000", 1, false, true}});
}

TEST(TBalanca, EstabilidadePorRepeticao) {
    TBalanca b = balancaPorCaracter();
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 3;
    executar(b, {
                    {" S 001500", 1.5L, false, true},
                    {" S 001500", 1.5L, false, true},
                    {" S 001500", 1.5L, false, true},
                    {" M 001500", 1.5L, true, true}, // three repeats
                    {" M 001500", 1.5L, true, true},
                    {" M 001600", 1.6L, false, true}, // a new weight starts over
                });
    EXPECT_EQ(b.QuantidadeVezesPesoVerificado, 0);
}

TEST(TBalanca, QuadroIlegivelNaoContaComoRepeticao) {
    TBalanca b = balancaPorCaracter();
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 2;
    executar(b, {
                    {" M 005000", 5, false, true},
                    {" M -ERRO!", 5, false, false},
                    {" M -ERRO!", 5, false, false},
                    {" M 005000", 5, false, true}, // one repeat only
                    {" M 005000", 5, true, true},
                });
}

TEST(TBalanca, RepeticaoSemQuantidadeNuncaEstabiliza) {
    TBalanca b = balancaPorCaracter();
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 0;
    executar(b, {{" S 001000", 1, false, true}, {" S 001000", 1, false, true}});
    b.UtilizaProtocoloPrt1 = true;
    executar(b, {{" S 001000", 1, true, true}});
}

TEST(TBalanca, PrimeiroQuadroComPesoZeroContaComoRepeticao) {
    // The previous weight starts at zero, so a first zero already repeats it.
    TBalanca b = balancaPorCaracter();
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 1;
    executar(b, {{" M 000000", 0, true, true}});
}

TEST(TBalanca, VarianteNaoTextoEConvertidaParaTexto) {
    TBalanca b;
    b.PosicaoInicioPeso = 1;
    b.TamanhoPeso = 5;
    b.processarString(Variant(int32_t(1234)));
    EXPECT_TRUE(b.Peso() == 1234);
    EXPECT_TRUE(b.StringProcessada);
}

// --- frames cut from a TCP stream

TEST(TBalancaGeraStringLeitura, CortaOQuadroDepoisDoCaracterDeInicio) {
    TBalanca b;
    b.CaracterInicioString = 2;
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("0123456789")), QString());
    const QString quadro = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"); // 25
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("lixo") + QChar(2) + quadro + QStringLiteral("resto")), quadro);
    EXPECT_EQ(b.BufferLeitura(), QStringLiteral("resto"));
}

TEST(TBalancaGeraStringLeitura, QuadroIncompletoEsperaOResto) {
    TBalanca b;
    b.CaracterInicioString = 2;
    b.TamanhoBuffer = 10;
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("xxxxxxxxxx") + QChar(2) + QStringLiteral("12345")), QString());
    EXPECT_EQ(b.BufferLeitura(), QChar(2) + QStringLiteral("12345"));
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("67890zz")), QStringLiteral("1234567890"));
    EXPECT_EQ(b.BufferLeitura(), QStringLiteral("zz"));
}

TEST(TBalancaGeraStringLeitura, SemCaracterDeInicioGuardaSoOsUltimos200) {
    TBalanca b;
    b.CaracterInicioString = 2;
    QString fluxo;
    for (int i = 0; i < 300; ++i) fluxo += QChar(u'a' + i % 26);
    EXPECT_EQ(b.geraStringLeitura(fluxo), QString());
    EXPECT_EQ(b.BufferLeitura(), fluxo.right(200));

    // Code 0 as start: a stream without NUL characters never gives a frame.
    TBalanca zero;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(zero.geraStringLeitura(fluxo.left(30)), QString());
    EXPECT_LE(zero.BufferLeitura().size(), 200);
}

TEST(TBalancaGeraStringLeitura, TodosOsQuadrosEmQualquerFatiamento) {
    // Frames of 16 characters after STX, closed by ETX; the station feeds
    // whatever the socket delivered.
    QString fluxo;
    QStringList esperados;
    for (int i = 0; i < 6; ++i) {
        const QString q = QStringLiteral(" S %1       ").arg(1000 + i * 37, 6, 10, QChar(u'0'));
        ASSERT_EQ(q.size(), 16);
        esperados << q;
        fluxo += QChar(2) + q + QChar(3);
    }
    for (int fatia = 1; fatia <= 17; ++fatia) {
        SCOPED_TRACE(fatia);
        TBalanca b;
        b.CaracterInicioString = 2;
        b.TamanhoBuffer = 16;
        QStringList cortados;
        for (qsizetype i = 0; i < fluxo.size(); i += fatia) {
            const QString q = b.geraStringLeitura(fluxo.mid(i, fatia));
            if (!q.isEmpty()) cortados << q;
        }
        EXPECT_EQ(cortados, esperados);
    }
}

TEST(TBalancaGeraStringLeitura, QuadroCortadoEProcessadoSemAparar) {
    // A TCP frame counts positions from the character after the start.
    TBalanca b = balancaPorCaracter();
    b.CaracterInicioString = 2;
    b.TamanhoBuffer = 16;
    const QString q = b.geraStringLeitura(QChar(2) + QStringLiteral(" S 004321       ") + QChar(3));
    b.processarString(q);
    EXPECT_TRUE(b.Peso() == 4321.0L / 1000);
    EXPECT_TRUE(b.PesoEstavel());
}

/*
 * Checks how CarregaParametrizacaoPeriferico builds a peripheral record from a company code, a
 * workstation name and an item id, where item 0 means "no item given". The suite inserts scale
 * models, headers and items once, and each test loads one combination and compares fields. The
 * expected values show the rules: text comes back upper-cased, item columns win over header
 * columns, the columns of a model named by the item win over both, and null columns load as zero
 * or empty. Rows inserted once are shared by every test in the suite, so a test that adds or
 * alters rows must leave the others' results unchanged.
 */
#include "db/Query.h"
#include "peripherals/Parametrizacao.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::perifericos;

namespace {

using teste::executar;

// Fixture whose only job is the shared data; the tests read it and never change the rows it
// inserts.
class Carregamento : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Models 901 and 902 give the model-derived
    // fields, and headers 801 to 804 with their items cover header-only, mixed default, all
    // non-default and second-company cases.
    static void SetUpTestSuite() {
        executar(QStringLiteral(
            "insert into zelta_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,"
            " posicao_inicio_seq_pesagem, tamanho_seq_pesagem) values"
            " (901, 'Modelo Um', null, 1, 5, 2), (902, 'Dois', 'p', 7, 8, 3)"));
        // Header only.
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca,"
            " porta, sleep, bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo, caracter_estab,"
            " caracter_zerada, variacao_verificacao_peso, utiliza_estabilizacao_balanca, porta_leitor,"
            " string_inicio_leitor, string_fim_leitor, paridade_leitor, equip_clas_bits_parada,"
            " usa_spool_impressao_etiqueta, equip_clas_inicio_toucinho)"
            " values (801, 1, 'EST-CABECALHO', 'modelo x', 'ttyusb0', 150, 9600, 8, 1.5, null, 'XON/XOFF',"
            " 'Stable', '', 0.5, 1, 'ttyacm0', chr(2), chr(13) || chr(10), 'ímpar', 2.7, 1, 12)"));
        // Header with items: 811 (not default, model 902), 812 (default by null, no model).
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca,"
            " porta, sleep, paridade, caracter_estab, tamanho_string)"
            " values (802, 1, 'EST-ITENS', 'Cabeçalho', 'ttyS1', 100, 'par', 'E', 6)"));
        // 811 has padrao 0 and names model 902, so it is used only when asked for by id. 812 has a
        // null padrao and no model, and ItemPadraoNuloEItemSemModelo expects it as the default.
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
            " id_balanca, padrao, comunicacao, porta, paridade, tamanho_buffer, ip, ip_porta, detectar_porta_serial,"
            " protocolo_captura_peso, posicao_inicio_seq_pesagem)"
            " values (811, 802, 902, 0, 'S', '/dev/ttyUSB9', 'ímpar', 18, null, null, 1, 1, null),"
            "        (812, 802, null, null, 'I', null, null, null, '127.0.0.1', 50001, 0, null, 4)"));
        // Items that are all non-default; and the same workstation in company 2.
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta)"
            " values (803, 1, 'EST-ZERO', 'ttyS3'), (804, 2, 'EST-ITENS', 'ttyS4')"));
        // Both items of header 803 have padrao 0, so loading EST-ZERO with item 0 finds no default
        // and yields an unloaded record. Item 822 has a null porta and so falls back to the
        // header's ttyS3.
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
            " id_balanca, padrao, porta) values (821, 803, 901, 0, 'ttyS7'), (822, 803, 901, 0, null)"));
    }
};

} // namespace

// Header 801 has no items, so every item-side column is null.
TEST_F(Carregamento, CabecalhoSemItens) {
    const auto r = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-CABECALHO"), 0);
    ASSERT_TRUE(r.Parametrizado);
    // Stored as 'modelo x'; the record carries it upper-cased.
    EXPECT_EQ(r.Balanca, QStringLiteral("MODELO X"));
    // No item means no model and no rotina, and the routine kind is then expected as "G".
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("TTYUSB0"));
    EXPECT_EQ(r.TempoEspera, 150);
    EXPECT_EQ(r.BitsSegundos, 9600);
    EXPECT_EQ(r.BitsDados, 8);
    // The header stores 1.5 and it must stay fractional, unlike the two fractional columns checked
    // below.
    EXPECT_EQ(r.BitsParada, 1.5);
    EXPECT_EQ(r.Paridade, ppEspaco);       // null column
    EXPECT_EQ(r.ControleFluxo, cfNenhum);  // XON/XOFF is not a known text
    EXPECT_EQ(r.CaracterEstab, QStringLiteral("S"));
    EXPECT_EQ(r.CaracterOsc, QString());
    EXPECT_EQ(r.VariacaoVerificacaoPeso, 0.0); // the fraction is dropped
    // 2.7 is cut to 2.0, not rounded up to 3.
    EXPECT_EQ(r.EquipClasBitsParada, 2.0);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 0); // null column loads as 0
    EXPECT_EQ(r.PortaComunicacaoLeitor, QStringLiteral("TTYACM0"));
    // chr(2) in the column becomes a one-character string holding code 2.
    EXPECT_EQ(r.StringInicioLeitor, QString(QChar(2)));
    EXPECT_EQ(r.StringFimLeitor, QStringLiteral("\r\n"));
    // The accented text 'ímpar' must map to odd parity; for the scale's own parity a null column
    // gives ppEspaco instead.
    EXPECT_EQ(r.ParidadeLeitor, ppImpar);
    EXPECT_TRUE(r.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(r.PosicaoInicialToucinho, 12);
    // Item columns are null: no link kind, no frame length, no item id.
    EXPECT_EQ(r.balancaComunicacao, QString());
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.detectar_porta_serial, 0);
    // The item id is a Variant, so it is compared as a number: 0 here because no item row joined.
    EXPECT_EQ(r.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(r.id_parametro_balanca.toDouble(), 801.0);
}

// With item 0, header 802 offers 811 (padrao 0) and 812 (padrao null). 812 is expected, so a null
// padrao counts as default and 0 does not.
TEST_F(Carregamento, ItemPadraoNuloEItemSemModelo) {
    const auto r = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ITENS"), 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.id_parametro_balanca_item.toDouble(), 812.0);
    // 812 names no model, so the routine kind falls back to "G" as in the header-only case.
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.Balanca, QStringLiteral("CABEÇALHO")); // the header names the model
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(r.balancaIP, QStringLiteral("127.0.0.1"));
    // 50001 does not fit a signed 16-bit value, so the port must be kept in a wider or unsigned
    // field.
    EXPECT_EQ(r.balancaIpPorta, 50001); // above 32767
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("TTYS1")); // item null: header's
    EXPECT_EQ(r.Paridade, ppPar);
    // The start position comes from the item's 4 even though the item has no model.
    EXPECT_EQ(r.PosicaoInicioIndicadorPesagem, 4);
    EXPECT_EQ(r.FormaEnvioPeso, 0); // neither item nor model
}

// An explicit id selects item 811 although its padrao is 0.
TEST_F(Carregamento, ItemInformadoSobrepoeOCabecalho) {
    const auto r = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ITENS"), 811);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.id_parametro_balanca_item.toDouble(), 811.0);
    // A loaded item id must be a Double variant; the unloaded record in the last test holds an
    // int32 0 instead.
    EXPECT_EQ(r.id_parametro_balanca_item.type(), VariantType::Double);
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("/DEV/TTYUSB9"));
    EXPECT_EQ(r.Paridade, ppImpar);
    // Item 811 sets no sleep column, so the header's 100 stays.
    EXPECT_EQ(r.TempoEspera, 100); // not in the item: header's
    EXPECT_EQ(r.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(r.TamanhoString, 6);
    EXPECT_EQ(r.TamanhoBuffer, 18);
    // Model 902's 'Dois' replaces the header's 'Cabeçalho' once the item names that model.
    EXPECT_EQ(r.Balanca, QStringLiteral("DOIS"));
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("P"));
    // The item sets no forma_envio_peso, so 7 can only come from model 902.
    EXPECT_EQ(r.FormaEnvioPeso, 7);                  // model's
    EXPECT_EQ(r.PosicaoInicioIndicadorPesagem, 8);   // model's
    EXPECT_EQ(r.TamanhoIndicadorPesagem, 3);
    EXPECT_EQ(r.detectar_porta_serial, 1);
    // Both protocol fields are expected as 1, and the item sets only protocolo_captura_peso.
    EXPECT_EQ(r.protocoloBalancaPrix, 1);
    EXPECT_EQ(r.protocoloCapturaPeso, 1);
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("S"));
}

TEST_F(Carregamento, ItensTodosNaoPadraoEChavesErradas) {
    // Header 803 exists but none of its items is default, so with item 0 nothing counts as loaded.
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ZERO"), 0).Parametrizado);
    const auto item = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ZERO"), 822);
    ASSERT_TRUE(item.Parametrizado);
    // Item 822's porta is null, so the header's ttyS3 is used, upper-cased.
    EXPECT_EQ(item.PortaComunicacao, QStringLiteral("TTYS3"));
    // 822 names model 901, whose name 'Modelo Um' comes back upper-cased.
    EXPECT_EQ(item.Balanca, QStringLiteral("MODELO UM"));

    // EST-ITENS also exists under company 2 (row 804). The company code must pick that row and not
    // 802.
    const auto outraEmpresa = CarregaParametrizacaoPeriferico(2, QStringLiteral("EST-ITENS"), 0);
    ASSERT_TRUE(outraEmpresa.Parametrizado);
    EXPECT_EQ(outraEmpresa.PortaComunicacao, QStringLiteral("TTYS4"));

    // Unknown workstation, company or item: the initial record.
    for (const auto &r : {CarregaParametrizacaoPeriferico(3, QStringLiteral("EST-ITENS"), 0),
                          CarregaParametrizacaoPeriferico(1, QStringLiteral("NINGUEM"), 0),
                          CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ITENS"), 999),
                          CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-CABECALHO"), 811)}) {
        // Each case returns the initial record: company 3, an unknown station, a missing item 999,
        // and item 811 asked under a header it does not belong to. That record has
        // UtilizaEstabilizacaoBalanca at 1, while a loaded null column gives 0, as ColunasNulas
        // shows.
        EXPECT_FALSE(r.Parametrizado);
        EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(r.id_parametro_balanca_item, Variant(int32_t(0)));
    }
}

// Adds header 805 with only its keys set; later tests in this suite use other stations, so the
// extra row does not change them.
TEST_F(Carregamento, ColunasNulas) {
    executar(QStringLiteral("insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao)"
                            " values (805, 1, 'EST-VAZIA')"));
    const auto r = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-VAZIA"), 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.Balanca, QString());
    EXPECT_EQ(r.PortaComunicacao, QString());
    EXPECT_EQ(r.CaracterEstab, QString());
    // Null loads as 0 here, unlike the 1 of the initial record.
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(r.BitsParada, 0.0);
    EXPECT_EQ(r.Paridade, ppEspaco);
    EXPECT_EQ(r.ParidadeLeitorPH, ppEspaco);
    EXPECT_EQ(r.EquipClasControleFluxo, cfNenhum);
    EXPECT_FALSE(r.ArmazenaBuffer);
    EXPECT_EQ(r.balancaIpPorta, 0);
    EXPECT_EQ(r.portaImpressora1, QString());
}

// Renaming a column the loading query reads makes it fail. The failure must reach the caller as an
// exception and not as an unloaded record.
TEST_F(Carregamento, ErroDoBancoPropaga) {
    executar(QStringLiteral("alter table zelta_pcp.balanca rename column rotina to rotina_x"));
    EXPECT_ANY_THROW(CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-ITENS"), 0));
    // EXPECT_ANY_THROW does not stop the test, so this rename back always runs and the next test
    // sees the normal table.
    executar(QStringLiteral("alter table zelta_pcp.balanca rename column rotina_x to rotina"));
}

// The label printing's statements against the schema, on a small plant:
// two companies, two lines, a workstation, a ZPL layout and a field layout.
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "rotinas/RotinasBanco.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>

using namespace zelta;
using db::Query;

namespace {

// Statements as the label code runs them.

// Printer resolution of the workstation.
constexpr auto kResolucao =
    "select b.resolucao_impressora_zebra from zelta_pcp.parametro_balanca b"
    " where b.codigo_empresa = :codigo_empresa and b.estacao = :estacao";

// A ZPL layout's data SELECT and its texts per resolution.
constexpr auto kLayoutZpl =
    "select l.sql, l.layout_etiqueta, l.layout_etiqueta_300dpi, l.layout_etiqueta_600dpi"
    "  from zelta_ven.layout_exp l"
    " where l.id_layout_exp = :id_layout_exp and l.novo_layout = 1";

// Layout header of the print step.
constexpr auto kCabecalhoLayout =
    "select l.id_layout_exp, l.descricao, l.prefixo, l.extensao, l.tipo, l.id_idioma, l.sql, l.ativo,"
    "       coalesce(l.novo_layout, 0) as novo_layout"
    "  from zelta_ven.layout_exp l where l.id_layout_exp = :id_layout";

// Box numbering: the line's factory code and the company's picture.
constexpr auto kCodigoFabrica =
    "select lp.codigo_fabrica from zelta_pcp.linha_producao lp where lp.id_linha_producao = :id_linha_producao";
constexpr auto kParametroNumero =
    "select p.formato_numero_caixa, p.imprime_empresa, e.sif"
    "  from zelta_pcp.parametro_numero_etiqueta p"
    "  join zelta_fis.empresa e on e.codigo_empresa = p.codigo_empresa"
    " where e.codigo_empresa = :codigo_empresa";

// Fields of a legacy layout, record by record.
constexpr auto kCamposLayout =
    "select r.ordem as ordem_registro, l.id_layout_exp_campo, l.id_layout_exp_registro, l.ordem, l.tipo,"
    "       l.formato, l.tamanho, l.conteudo, l.nome, l.elimina_espaco_vazio, r.fixo"
    "  from zelta_ven.layout_exp_campo l"
    "  join zelta_ven.layout_exp_registro r on r.id_layout_exp_registro = l.id_layout_exp_registro"
    " where r.id_layout_exp = :id_layout_exp"
    " order by r.ordem, l.ordem";

using teste::executar;

// First column of the first row, null when there is none.
Variant primeiro(Query &q) {
    q.open();
    return q.isEmpty() ? Variant() : q.field(0).value();
}

// One box's data SELECT for the ZPL layout: two rows, one parameter.
constexpr auto kSqlZpl =
    "select :NUMERO_CAIXA as numero_caixa, v.peso, to_char(v.peso, 'FM990.000') as peso_texto"
    "  from (values (1, 12.5), (2, 7.25)) v(n, peso) order by v.n";

// The field layout's data SELECT.
constexpr auto kSqlLegado = "select :numero_caixa as numero_caixa, 'Picanha' as produto";

class EsquemaEtiquetas : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        executar(QStringLiteral(
            "insert into zelta_fis.empresa (codigo_empresa, razao_social, sif) values"
            " (1, 'Frigorífico Um', '1234'), (2, 'Frigorífico Dois', null)"));
        executar(QStringLiteral(
            "insert into zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica)"
            " values (10, 1, 'Cortes', '7'), (11, 2, 'Miúdos', null)"));
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa)"
            " values (1, '0000000000', 1)"));
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao,"
            " resolucao_impressora_zebra) values (5, 1, 'EST01', '2'), (6, 1, 'EST02', null)"));
        executar(QStringLiteral(
            "insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao)"
            " values (7, 2, 'EST01')"));

        Query zpl;
        zpl.setSql(QStringLiteral(
            "insert into zelta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, ativo,"
            " layout_etiqueta, layout_etiqueta_300dpi) values (15, 'Caixa', :sql, 1, 0, '', :zpl)"));
        zpl.paramByName("sql").setText(QString::fromUtf8(kSqlZpl));
        zpl.paramByName("zpl").setText(QStringLiteral("^XA^FD<<NUMERO_CAIXA>> <<PESO_TEXTO>>^FS^XZ"));
        zpl.execSql();

        Query legado;
        legado.setSql(QStringLiteral(
            "insert into zelta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout)"
            " values (20, 'Caixa antiga', :sql, null)"));
        legado.paramByName("sql").setText(QString::fromUtf8(kSqlLegado));
        legado.execSql();
        // Record 2 is inserted first and its fields out of order: the read
        // must follow ordem, not insertion.
        executar(QStringLiteral(
            "insert into zelta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values"
            " (201, 20, 2, 0), (200, 20, 1, 1)"));
        executar(QStringLiteral(
            "insert into zelta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, conteudo, tamanho,"
            " elimina_espaco_vazio) values"
            " (201, 1, 'C', '^FS', null, 1),"
            " (200, 2, 'V', 'numero_caixa', 10, 0),"
            " (200, 1, 'C', '^FO50,50^FD', 11, 1),"
            " (201, 0, 'U', 'produto', null, null)"));
    }
};

} // namespace

TEST_F(EsquemaEtiquetas, PrinterResolutionPerCompanyAndWorkstation) {
    struct Caso { double empresa; const char *estacao; bool linha; QString codigo; };
    const Caso casos[] = {
        {1, "EST01", true, QStringLiteral("2")},
        {2, "EST01", true, QStringLiteral("1")}, // new rows default to 203 dpi
        {1, "EST02", true, QString()},           // a null column reads as an empty code
        {1, "EST09", false, QString()},          // no row: the caller falls back to "1"
    };
    for (const Caso &c : casos) {
        Query q;
        q.setSql(QString::fromUtf8(kResolucao));
        q.paramByName("codigo_empresa").setInteger(int64_t(c.empresa));
        q.paramByName("estacao").setText(QString::fromUtf8(c.estacao));
        q.open();
        ASSERT_EQ(!q.isEmpty(), c.linha) << c.estacao;
        if (c.linha) {
            EXPECT_EQ(q.field(0).asString(), c.codigo) << c.estacao;
        }
    }
}

TEST_F(EsquemaEtiquetas, ZplLayoutRunsItsOwnSelectAndRecordsUse) {
    Query layout;
    layout.setSql(QString::fromUtf8(kLayoutZpl));
    layout.paramByName("id_layout_exp").setFloat(15);
    layout.open();
    ASSERT_FALSE(layout.isEmpty());
    EXPECT_TRUE(layout.fieldByName("LAYOUT_ETIQUETA_300dpi").asString().contains(QLatin1String("<<PESO_TEXTO>>")));
    EXPECT_TRUE(layout.fieldByName("LAYOUT_ETIQUETA").asString().trimmed().isEmpty());

    // The stored SELECT runs with its parameter bound; its columns come back
    // under the upper-case names the placeholders use, one row per label.
    Query dados;
    dados.setSql(layout.fieldByName("SQL").asString());
    ASSERT_EQ(dados.paramCount(), 1);
    dados.paramByName("numero_caixa").setDataType(db::FieldType::String);
    dados.paramByName("numero_caixa").setValue(Variant("0000004711007"));
    dados.open();
    ASSERT_EQ(dados.recordCount(), 2);
    EXPECT_EQ(dados.field(0).fieldName(), QStringLiteral("NUMERO_CAIXA"));
    EXPECT_EQ(dados.field(2).fieldName(), QStringLiteral("PESO_TEXTO"));
    EXPECT_EQ(dados.field(0).asString(), QStringLiteral("0000004711007"));
    EXPECT_EQ(dados.field(2).asString(), QStringLiteral("12.500"));
    dados.next();
    EXPECT_DOUBLE_EQ(dados.fieldByName("PESO").asFloat(), 7.25);

    // A legacy layout is not a ZPL layout, whatever its number.
    layout.close();
    layout.paramByName("id_layout_exp").setFloat(20);
    layout.open();
    EXPECT_TRUE(layout.isEmpty());

    SetarDataUtilizacaoLayout(QStringLiteral("Data_Base"), 15);
    Query uso;
    uso.setSql(QStringLiteral("select data_utilizacao is not null and data_utilizacao <= zelta.sysdate()"
                              "  from zelta_ven.layout_exp where id_layout_exp = 15"));
    EXPECT_TRUE(primeiro(uso).toBool());
}

TEST_F(EsquemaEtiquetas, LayoutHeaderReadsLegacyNullAsNotZpl) {
    struct Caso { double id; int novo; int ativo; };
    const Caso casos[] = {{15, 1, 0}, {20, 0, 1}};
    for (const Caso &c : casos) {
        Query q;
        q.setSql(QString::fromUtf8(kCabecalhoLayout));
        q.paramByName("id_layout").setFloat(c.id);
        q.open();
        ASSERT_FALSE(q.isEmpty());
        EXPECT_EQ(q.fieldByName("NOVO_LAYOUT").asInteger(), c.novo) << c.id;
        EXPECT_EQ(q.fieldByName("ATIVO").asInteger(), c.ativo) << c.id;
    }
    // The workstation behind the MAQUINA parameter, found by upper-cased name.
    EXPECT_EQ(BuscaCampo("ZELTA_PCP.PARAMETRO_BALANCA", "ID_PARAMETRO_BALANCA", "upper(ESTACAO)", "",
                         Variant("EST02"))
                  .toInt32(),
              6);
}

TEST_F(EsquemaEtiquetas, BoxNumberingReadsLineCompanyPictureAndSequence) {
    struct Caso {
        double linha;
        QString fabrica;      // empty: no code
        bool temParametro;    // a numbering row for the line's company
        QString formato;
        int imprimeEmpresa;
    };
    const Caso casos[] = {
        {10, QStringLiteral("7"), true, QStringLiteral("0000000000"), 1},
        {11, QString(), false, QString(), 0}, // company without parameters: default picture
        {99, QString(), false, QString(), 0}, // unknown line: no company at all
    };
    for (const Caso &c : casos) {
        Query fabrica;
        fabrica.setSql(QString::fromUtf8(kCodigoFabrica));
        fabrica.paramByName("id_linha_producao").setFloat(c.linha);
        EXPECT_EQ(primeiro(fabrica).toString(), c.fabrica) << c.linha;

        const Variant empresa = BuscaCampo("ZELTA_PCP.LINHA_PRODUCAO", "CODIGO_EMPRESA", "ID_LINHA_PRODUCAO", "",
                                           Variant(c.linha));
        Query parametro;
        parametro.setSql(QString::fromUtf8(kParametroNumero));
        if (empresa.isNull()) parametro.paramByName("codigo_empresa").setNull();
        else parametro.paramByName("codigo_empresa").setFloat(empresa.toDouble());
        parametro.open();
        ASSERT_EQ(!parametro.isEmpty(), c.temParametro) << c.linha;
        if (!c.temParametro) continue;
        EXPECT_EQ(parametro.fieldByName("FORMATO_NUMERO_CAIXA").asString(), c.formato);
        EXPECT_EQ(parametro.fieldByName("IMPRIME_EMPRESA").asInteger(), c.imprimeEmpresa);
        EXPECT_EQ(parametro.fieldByName("SIF").asString(), QStringLiteral("1234"));
    }
    const double a = ProximoSequencial(QStringLiteral("ZELTA_PCP.SQ_NUMERO_CAIXA"));
    EXPECT_GT(ProximoSequencial(QStringLiteral("ZELTA_PCP.SQ_NUMERO_CAIXA")), a);
}

TEST_F(EsquemaEtiquetas, LegacyFieldsComeRecordByRecordAndFeedTheCombinedSelect) {
    Query campos;
    campos.setSql(QString::fromUtf8(kCamposLayout));
    campos.paramByName("id_layout_exp").setFloat(20);
    campos.open();
    struct Linha { int registro; int fixo; const char *tipo; const char *conteudo; bool tamanhoNulo; };
    const Linha esperado[] = {
        {1, 1, "C", "^FO50,50^FD", false},
        {1, 1, "V", "numero_caixa", false},
        {2, 0, "U", "produto", true},
        {2, 0, "C", "^FS", true},
    };
    ASSERT_EQ(campos.recordCount(), 4);
    for (const Linha &l : esperado) {
        EXPECT_EQ(campos.fieldByName("ORDEM_REGISTRO").asInteger(), l.registro);
        EXPECT_EQ(campos.fieldByName("FIXO").asInteger(), l.fixo);
        EXPECT_EQ(campos.fieldByName("TIPO").asString(), QString::fromUtf8(l.tipo));
        EXPECT_EQ(campos.fieldByName("CONTEUDO").asString(), QString::fromUtf8(l.conteudo));
        EXPECT_EQ(campos.fieldByName("TAMANHO").isNull(), l.tamanhoNulo) << l.conteudo;
        campos.next();
    }

    // The combined SELECT over the layout's data SELECT, with the fields'
    // expressions as built for this server: the subquery needs an alias, and
    // the quoted column names are the data SELECT's, which the server keeps in
    // lower case. The parameter inside the subquery binds as in the data SELECT.
    Query combinado;
    combinado.setSql(QStringLiteral("SELECT  TRIM('^FO50,50^FD') AS X1, \r RPAD(\"numero_caixa\", 10) AS X1, \r"
                                    " TRIM(\"produto\") AS X2UNICODE, \r TRIM('^FS') AS X2"
                                    "   FROM (%1) dados")
                         .arg(QString::fromUtf8(kSqlLegado)));
    combinado.paramByName("NUMERO_CAIXA").setText(QStringLiteral("4711"));
    combinado.open();
    ASSERT_EQ(combinado.recordCount(), 1);
    EXPECT_EQ(combinado.field(0).asString(), QStringLiteral("^FO50,50^FD"));
    EXPECT_EQ(combinado.field(1).asString(), QStringLiteral("4711      "));
    EXPECT_EQ(combinado.field(2).fieldName(), QStringLiteral("X2UNICODE"));
    EXPECT_EQ(combinado.field(2).asString(), QStringLiteral("Picanha"));
}

TEST_F(EsquemaEtiquetas, NumberPicturesTakeTheLayoutsDecimalComma) {
    // A numeric field of a fixed record, as the field layouts write it; the
    // marks hold whatever the server's locale, floating-point columns included.
    struct Caso { const char *dados; const char *formato; int largura; QString texto; };
    const Caso casos[] = {
        {"select 12.5 as v", "990D000", 8, QStringLiteral("12,500  ")},
        {"select 1234567.891::float8 as v", "9G999G990D00", 12, QStringLiteral("1.234.567,89")},
        {"select 7 as v", "FM000", 3, QStringLiteral("007")},
        {"select 12.5 as v", "990.00", 6, QStringLiteral("12.50 ")}, // fixed marks stay as written
        {"select 123456.7 as v", "990D0", 7, QStringLiteral("###### ")}, // too wide: hashes only
        {"select null::numeric as v", "990D0", 3, QString()},
    };
    for (const Caso &c : casos) {
        Query q;
        q.setSql(QStringLiteral("SELECT RPAD(TRIM(TO_CHAR(\"v\", '%1', 'NLS_NUMERIC_CHARACTERS='',.''')), %2) AS X1"
                                "   FROM (%3) dados")
                     .arg(QString::fromUtf8(c.formato))
                     .arg(c.largura)
                     .arg(QString::fromUtf8(c.dados)));
        q.open();
        EXPECT_EQ(q.field(0).asString(), c.texto) << c.dados << " " << c.formato;
    }
}

TEST_F(EsquemaEtiquetas, FieldLayoutKeysAndCascade) {
    // Two records of one layout cannot share a number, nor two fields of one
    // record, and a field needs its record.
    const char *rejeitados[] = {
        "insert into zelta_ven.layout_exp_registro (id_layout_exp, ordem) values (20, 1)",
        "insert into zelta_ven.layout_exp_campo (id_layout_exp_registro, ordem) values (200, 1)",
        "insert into zelta_ven.layout_exp_campo (id_layout_exp_registro, ordem) values (999, 1)",
        "insert into zelta_ven.layout_exp_registro (id_layout_exp, ordem) values (999, 1)",
    };
    for (const char *sql : rejeitados) EXPECT_THROW(executar(QString::fromUtf8(sql)), db::DatabaseError) << sql;

    // Removing a layout takes its records and fields with it.
    executar(QStringLiteral("insert into zelta_ven.layout_exp (id_layout_exp, descricao, novo_layout) values (30, 'Tmp', 0)"));
    executar(QStringLiteral("insert into zelta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem)"
                            " values (300, 30, 1)"));
    executar(QStringLiteral("insert into zelta_ven.layout_exp_campo (id_layout_exp_registro, ordem, conteudo)"
                            " values (300, 1, 'x')"));
    executar(QStringLiteral("delete from zelta_ven.layout_exp where id_layout_exp = 30"));
    Query resto;
    resto.setSql(QStringLiteral("select count(*) from zelta_ven.layout_exp_campo where id_layout_exp_registro = 300"));
    EXPECT_EQ(primeiro(resto).toInt32(), 0);
}

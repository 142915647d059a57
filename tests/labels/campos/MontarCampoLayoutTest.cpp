// Column expressions of field layouts: the exact text per field kind, the
// column kinds the server's types give, and a combined SELECT over a data
// statement printing what the layout asks for.
#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "labels/campos/MontarCampoLayout.h"
#include "labels/campos/TipoColuna.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::etiquetas;
using db::Query;

namespace {

using teste::executar;

// One field row; nullptr is a null column.
struct Campo {
    const char *fixo;
    const char *tipo;
    const char *conteudo;
    const char *formato;
    const char *tamanho;
    const char *elimina;
    const char *ordem;
};

// The field row with the column types of the layout tables.
void abrirCampo(Query &q, const Campo &c) {
    q.setSql(QStringLiteral(
        "SELECT CAST(:FIXO AS numeric(1)) AS fixo, CAST(:TIPO AS varchar(1)) AS tipo,"
        " CAST(:CONTEUDO AS varchar(4000)) AS conteudo, CAST(:FORMATO AS varchar(100)) AS formato,"
        " CAST(:TAMANHO AS numeric(5)) AS tamanho, CAST(:ELIMINA AS numeric(1)) AS elimina_espaco_vazio,"
        " CAST(:ORDEM AS numeric(4)) AS ordem_registro"));
    const std::pair<const char *, const char *> valores[] = {
        {"FIXO", c.fixo},       {"TIPO", c.tipo},       {"CONTEUDO", c.conteudo}, {"FORMATO", c.formato},
        {"TAMANHO", c.tamanho}, {"ELIMINA", c.elimina}, {"ORDEM", c.ordem},
    };
    for (const auto &[nome, valor] : valores) {
        db::Param &p = q.paramByName(QString::fromLatin1(nome));
        if (valor)
            p.setText(QString::fromUtf8(valor));
        else
            p.setNull();
    }
    q.open();
}

// A data statement with a column of each kind and some without conversion;
// the server names them in lower case, the query layer in upper case.
void abrirDados(Query &q) {
    q.setSql(QStringLiteral(
        "SELECT CAST(12.5 AS numeric(12,3)) AS peso_liquido, TIMESTAMP '2026-03-07 09:05:04' AS data_producao,"
        " CAST('Picanha' AS varchar(40)) AS produto, CAST(3 AS smallint) AS banda,"
        " DATE '2026-04-07' AS data_validade, CAST(1.5 AS money) AS preco, true AS ativo"));
    q.open();
}

class MontarCampoLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { abrirDados(dados_); }

    // The SELECT text after one more field.
    QString montar(const Campo &c, QString select = {}, bool *dll = nullptr) {
        Query campo;
        abrirCampo(campo, c);
        bool impressaodll = false;
        MontarCampoLayout(campo, dados_, select, impressaodll);
        if (dll) *dll = impressaodll;
        return select;
    }

    Query dados_;
};

#define NLS "'NLS_NUMERIC_CHARACTERS='',.'''"

TEST_F(MontarCampoLayoutTest, EachFieldKindRecordKindAndFill) {
    struct Caso {
        Campo campo;
        const char *expressao; // after "SELECT "
        bool unicode;
    };
    const Caso casos[] = {
        // Fixed-width record.
        {{"1", "C", "^FO50,50^FD", nullptr, "11", "0", "1"}, " RPAD('^FO50,50^FD', 11) AS X1", false},
        {{"1", "C", "^FS", nullptr, "3", "1", "1"}, " TRIM('^FS') AS X1", false},
        {{"1", "V", "PESO_LIQUIDO", "990D000", "8", "0", "1"},
         " RPAD(TRIM(TO_CHAR(\"PESO_LIQUIDO\", '990D000', " NLS ")), 8) AS X1", false},
        {{"1", "V", "PESO_LIQUIDO", "990D000", "8", "1", "1"},
         " TRIM(TO_CHAR(\"PESO_LIQUIDO\", '990D000', " NLS ")) AS X1", false},
        {{"1", "V", "DATA_PRODUCAO", "DD/MM/YYYY", "10", "0", "2"},
         " RPAD(TO_CHAR(\"DATA_PRODUCAO\" , 'DD/MM/YYYY'), 10) AS X2", false},
        {{"1", "V", "DATA_PRODUCAO", "DD/MM/YYYY", "10", "1", "2"},
         " TRIM(TO_CHAR(\"DATA_PRODUCAO\" , 'DD/MM/YYYY')) AS X2", false},
        {{"1", "V", "PRODUTO", nullptr, "20", "0", "3"}, " RPAD(\"PRODUTO\", 20) AS X3", false},
        {{"1", "V", "PRODUTO", nullptr, "20", "1", "3"}, " TRIM(\"PRODUTO\") AS X3", false},
        // Free record: never padded; its constant is the one without a leading blank.
        {{"0", "C", "^XA", nullptr, "3", "0", "1"}, "'^XA' AS X1", false},
        {{"0", "C", "^XA", nullptr, "3", "1", "1"}, " TRIM('^XA') AS X1", false},
        {{"0", "V", "PESO_LIQUIDO", "FM990D00", "8", "0", "1"},
         " TO_CHAR(\"PESO_LIQUIDO\", 'FM990D00', " NLS ") AS X1", false},
        {{"0", "V", "PESO_LIQUIDO", "FM990D00", "8", "1", "1"},
         " TRIM( TO_CHAR(\"PESO_LIQUIDO\", 'FM990D00', " NLS ")) AS X1", false},
        {{"0", "V", "DATA_PRODUCAO", "HH24:MI", "5", "0", "1"}, " TO_CHAR(\"DATA_PRODUCAO\" , 'HH24:MI') AS X1", false},
        {{"0", "V", "DATA_PRODUCAO", "HH24:MI", "5", "1", "1"},
         " TRIM( TO_CHAR(\"DATA_PRODUCAO\" , 'HH24:MI')) AS X1", false},
        {{"0", "V", "PRODUTO", nullptr, "20", "0", "1"}, " \"PRODUTO\" AS X1", false},
        {{"0", "V", "PRODUTO", nullptr, "20", "1", "1"}, " TRIM(\"PRODUTO\") AS X1", false},
        // Only 1 counts as fixed and as trim; null is neither.
        {{nullptr, "V", "PESO_LIQUIDO", "990D000", "8", nullptr, "1"},
         " TO_CHAR(\"PESO_LIQUIDO\", '990D000', " NLS ") AS X1", false},
        {{"2", "C", "A", nullptr, "4", "2", "1"}, "'A' AS X1", false},
        {{"1", "C", "A", nullptr, "4", nullptr, "1"}, " RPAD('A', 4) AS X1", false},
        // Literals double their quotes; names go as stored.
        {{"1", "C", "O'Neil", nullptr, "6", "1", "1"}, " TRIM('O''Neil') AS X1", false},
        {{"0", "V", "DATA_PRODUCAO", "HH24'MI", nullptr, "0", "1"},
         " TO_CHAR(\"DATA_PRODUCAO\" , 'HH24''MI') AS X1", false},
        {{"1", "V", "peso_liquido", "990D000", "8", "0", "1"},
         " RPAD(TRIM(TO_CHAR(\"peso_liquido\", '990D000', " NLS ")), 8) AS X1", false},
        // TIPO compares exactly: a lower-case v is a constant holding the name.
        {{"1", "v", "PESO_LIQUIDO", nullptr, "12", "0", "1"}, " RPAD('PESO_LIQUIDO', 12) AS X1", false},
        // The width goes in unchecked; the server rejects an empty one later.
        {{"1", "C", "^FS", nullptr, nullptr, "0", "1"}, " RPAD('^FS', ) AS X1", false},
        // Unicode fields: the alias says so and the label goes out as one text.
        {{"1", "U", "PRODUTO", nullptr, "20", "1", "2"}, " TRIM(\"PRODUTO\") AS X2UNICODE", true},
        {{"0", "U", "PESO_LIQUIDO", "FM990D000", "8", "0", "3"},
         " TO_CHAR(\"PESO_LIQUIDO\", 'FM990D000', " NLS ") AS X3UNICODE", true},
        {{"1", "U", "DATA_PRODUCAO", "DDMMYY", "6", "0", "1"},
         " RPAD(TO_CHAR(\"DATA_PRODUCAO\" , 'DDMMYY'), 6) AS X1UNICODE", true},
    };
    for (const Caso &c : casos) {
        bool dll = !c.unicode; // must be set, or left alone
        const QString select = montar(c.campo, {}, &dll);
        EXPECT_EQ(select, QStringLiteral("SELECT ") + QString::fromUtf8(c.expressao)) << c.campo.conteudo;
        EXPECT_EQ(dll, c.unicode) << c.campo.conteudo;
    }
}

TEST_F(MontarCampoLayoutTest, LaterExpressionsFollowACommaAndACarriageReturn) {
    // One fixed record as the layouts write a text field: opening command,
    // weight, closing command; then a free record's bare constant.
    QString select = montar({"1", "C", "^FO50,50^FD", nullptr, nullptr, "1", "1"});
    select = montar({"1", "V", "PESO_LIQUIDO", "990D000", "8", "0", "1"}, select);
    select = montar({"1", "C", "^FS", nullptr, nullptr, "1", "1"}, select);
    select = montar({"0", "C", "^XZ", nullptr, nullptr, "0", "2"}, select);
    EXPECT_EQ(select, QStringLiteral("SELECT  TRIM('^FO50,50^FD') AS X1, \r"
                                     " RPAD(TRIM(TO_CHAR(\"PESO_LIQUIDO\", '990D000', " NLS ")), 8) AS X1, \r"
                                     " TRIM('^FS') AS X1, \r"
                                     "'^XZ' AS X2"));
}

// Small integers and money convert as numbers, a date-only column as a
// date; a kind without conversion raises, naming the column and its type,
// and adds nothing (a Unicode field too).
TEST_F(MontarCampoLayoutTest, EveryColumnKindConvertsOrRaises) {
    EXPECT_EQ(montar({"1", "V", "BANDA", "90", "2", "0", "1"}),
              QStringLiteral("SELECT  RPAD(TRIM(TO_CHAR(\"BANDA\", '90', " NLS ")), 2) AS X1"));
    EXPECT_EQ(montar({"0", "V", "PRECO", "FM990D00", "6", "1", "1"}),
              QStringLiteral("SELECT  TRIM( TO_CHAR(\"PRECO\", 'FM990D00', " NLS ")) AS X1"));
    EXPECT_EQ(montar({"1", "V", "DATA_VALIDADE", "DD/MM/RR", "8", "0", "2"}),
              QStringLiteral("SELECT  RPAD(TO_CHAR(\"DATA_VALIDADE\" , 'DD/MM/RR'), 8) AS X2"));

    const QString antes = QStringLiteral("SELECT  TRIM('^FS') AS X1");
    for (const char *tipo : {"V", "U"}) {
        QString select = antes;
        Query campo;
        abrirCampo(campo, {"1", tipo, "ATIVO", nullptr, "1", "0", "1"});
        bool dll = false;
        try {
            MontarCampoLayout(campo, dados_, select, dll);
            ADD_FAILURE() << "no error for a boolean column";
        } catch (const Erro &e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("ATIVO"))) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("boolean"))) << e.mensagem().toStdString();
        }
        EXPECT_EQ(select, antes);
    }
}

TEST_F(MontarCampoLayoutTest, AColumnTheDataStatementLacksRaisesAndAddsNothing) {
    const QString antes = QStringLiteral("SELECT  TRIM('^FS') AS X1");
    for (const char *tipo : {"V", "U"}) {
        QString select = antes;
        Query campo;
        abrirCampo(campo, {"1", tipo, "PESO", "990D0", "5", "0", "1"});
        bool dll = false;
        EXPECT_THROW(MontarCampoLayout(campo, dados_, select, dll), Erro) << tipo;
        EXPECT_EQ(select, antes);
    }
}

TEST(TipoColunaTest, ServerTypesGiveTheDriversFieldKinds) {
    Query q;
    q.setSql(QStringLiteral(
        "SELECT 1::int4, 1::int8, 1::float4, 1::float8, 1::numeric, 1::numeric(12,3),"
        " localtimestamp, now(), 'a'::text, 'a'::varchar(3), 'a'::char(3), current_user, 'literal',"
        " 1::int2, 1::money, current_date, true, localtime, interval '1 hour', 'a'::bytea, '{}'::json"));
    q.open();
    using T = TipoColuna;
    const T esperado[] = {T::Numero, T::Numero, T::Numero, T::Numero, T::Numero, T::Numero,
                          T::Data,   T::Data,   T::Texto,  T::Texto,  T::Texto,  T::Texto,  T::Texto,
                          T::Numero, T::Numero, T::Data,   T::Nenhum, T::Nenhum, T::Nenhum, T::Nenhum, T::Nenhum};
    ASSERT_EQ(q.fieldCount(), int(std::size(esperado)));
    for (int i = 0; i < q.fieldCount(); ++i)
        EXPECT_EQ(tipoColuna(q.columnType(i)), esperado[i]) << "column " << i + 1;
}

// A field layout stored in the layout tables, its fields read as the print
// step reads them, the combined SELECT over the data statement.
class SelectCombinadoTest : public ::testing::Test {
protected:
    static constexpr auto kDados =
        "select :PESO_LIQUIDO as peso_liquido, :DATA_PRODUCAO as data_producao, :NUMERO_CAIXA as numero_caixa,"
        " p.produto, cast(:BANDA as smallint) as banda"
        "  from (values ('Picanha')) p(produto)";

    static void SetUpTestSuite() {
        teste::banco().executeScript(R"SQL(
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, novo_layout) VALUES (1301, 'Campos fixos', 0);
INSERT INTO zelta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
  (13011, 1301, 1, 1), (13012, 1301, 2, 0), (13013, 1301, 3, 1);
INSERT INTO zelta_ven.layout_exp_campo
  (id_layout_exp_registro, ordem, tipo, conteudo, formato, tamanho, elimina_espaco_vazio) VALUES
  (13011, 1, 'C', '^FO50,50^FD', NULL, NULL, 1),
  (13011, 2, 'V', 'PESO_LIQUIDO', '990D000', 8, 0),
  (13011, 3, 'C', '^FS', NULL, NULL, 1),
  (13012, 1, 'C', '^FO50,100^FD', NULL, NULL, 0),
  (13012, 2, 'V', 'DATA_PRODUCAO', 'DD/MM/YYYY', 10, 1),
  (13012, 3, 'C', ' ', NULL, NULL, 0),
  (13012, 4, 'V', 'PRODUTO', NULL, 3, 0),
  (13013, 1, 'V', 'NUMERO_CAIXA', NULL, 12, 0),
  (13013, 2, 'V', 'BANDA', '90', 3, 0);
)SQL");
    }

    void vincular(Query &q) {
        q.paramByName(QStringLiteral("PESO_LIQUIDO")).setFloat(12.5);
        q.paramByName(QStringLiteral("DATA_PRODUCAO")).setDateTime(*DateTime::fromIso("2026-03-07 09:05:04"));
        q.paramByName(QStringLiteral("NUMERO_CAIXA")).setText(QStringLiteral("4711"));
        q.paramByName(QStringLiteral("BANDA")).setInteger(2);
    }

    // The combined statement of layout 1301, opened.
    void abrirCombinado(Query &combinado) {
        Query dados;
        dados.setSql(QString::fromUtf8(kDados));
        vincular(dados);
        dados.open();

        Query campos;
        campos.setSql(QStringLiteral(
            "select r.ordem ordem_registro, l.id_layout_exp_campo, l.id_layout_exp_registro, l.ordem, l.tipo,"
            " l.formato, l.tamanho, l.conteudo, l.nome, l.elimina_espaco_vazio, r.fixo"
            "  from zelta_ven.layout_exp_campo l, zelta_ven.layout_exp_registro r"
            " where l.id_layout_exp_registro = r.id_layout_exp_registro and r.id_layout_exp = :id_layout_exp"
            " order by r.ordem, l.ordem"));
        campos.paramByName(QStringLiteral("id_layout_exp")).setInteger(1301);
        campos.open();
        QString select;
        bool dll = false;
        for (; !campos.eof(); campos.next()) MontarCampoLayout(campos, dados, select, dll);
        EXPECT_FALSE(dll);

        combinado.setSql(select + QStringLiteral("   FROM (") + QString::fromUtf8(kDados) +
                         QStringLiteral(") AS dados(") + ListaColunasDados(dados) + u')');
        vincular(combinado);
        combinado.open();
    }

    // The one test that changes the layout puts it back here.
    void TearDown() override {
        executar(QStringLiteral("update zelta_ven.layout_exp_campo set conteudo = 'PESO_LIQUIDO'"
                                " where id_layout_exp_registro = 13011 and ordem = 2"));
    }
};

TEST_F(SelectCombinadoTest, ValuesComeFormattedPaddedAndTrimmed) {
    EXPECT_EQ(ListaColunasDados([] {
                  Query d;
                  d.setSql(QStringLiteral("select 1 as peso_liquido, 2 as \"Misto\""));
                  d.open();
                  return d;
              }()),
              QStringLiteral("\"PESO_LIQUIDO\", \"Misto\""));

    Query combinado;
    abrirCombinado(combinado);
    ASSERT_EQ(combinado.recordCount(), 1);
    const std::pair<QString, QString> esperado[] = {
        {"X1", "^FO50,50^FD"}, {"X1", "12,500  "}, {"X1", "^FS"},  {"X2", "^FO50,100^FD"},
        {"X2", "07/03/2026"},  {"X2", " "},        {"X2", "Picanha"}, {"X3", "4711        "},
        {"X3", "2  "}, // the smallint column as a number
    };
    ASSERT_EQ(combinado.fieldCount(), int(std::size(esperado)));
    for (int i = 0; i < combinado.fieldCount(); ++i) {
        EXPECT_EQ(combinado.field(i).fieldName(), esperado[i].first) << i;
        EXPECT_EQ(combinado.field(i).asString(), esperado[i].second) << i;
    }
}

TEST_F(SelectCombinadoTest, ALowerCaseColumnNameFailsWhenTheCombinedStatementRuns) {
    executar(QStringLiteral("update zelta_ven.layout_exp_campo set conteudo = 'peso_liquido'"
                            " where id_layout_exp_registro = 13011 and ordem = 2"));
    Query combinado;
    try {
        abrirCombinado(combinado);
        ADD_FAILURE() << "the combined statement ran";
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("42703")) << e.textoTecnico().toStdString(); // undefined column
    }
}

} // namespace

// Printing ZPL layouts from the database to a network label printer on
// loopback: one label per row, the resolution's template, the layout's
// messages, the parameter list's binding and the port's failures.
#include "core/DateTime.h"
#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "labels/zpl/ImpressaoZpl.h"
#include "labels/zpl/ImpressoraRede.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <exception>
#include <functional>
#include <optional>
#include <thread>

using namespace zelta;
using namespace zelta::etiquetas;
using db::Query;

namespace {

const QString kEstacao = QStringLiteral("ESTZPL74");
constexpr double kEmpresa = 74;

using teste::executar;

// A ZPL layout (or, with `novo` other than 1, a legacy one) under `id`;
// null texts stay null.
void gravarLayout(double id, const QString &sql, const QString &zpl203, const QString &zpl300 = QString(),
                  const QString &zpl600 = QString(), std::optional<int> novo = 1) {
    Query apagar;
    apagar.setSql(QStringLiteral("delete from zelta_ven.layout_exp where id_layout_exp = :id"));
    apagar.paramByName("id").setFloat(id);
    apagar.execSql();
    Query q;
    q.setSql(QStringLiteral(
        "insert into zelta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta,"
        " layout_etiqueta_300dpi, layout_etiqueta_600dpi) values (:id, 'Teste ZPL', :sql, :novo, :z203, :z300, :z600)"));
    q.paramByName("id").setFloat(id);
    q.paramByName("sql").setText(sql);
    if (novo) q.paramByName("novo").setInteger(*novo);
    else q.paramByName("novo").setNull();
    // Empty text binds as null, so blanks are written as they are.
    q.paramByName("z203").setText(zpl203);
    q.paramByName("z300").setText(zpl300);
    q.paramByName("z600").setText(zpl600);
    q.execSql();
}

// The workstation's row: its name (another name leaves this workstation
// without a row) and its resolution code (empty: null).
void configurarEstacao(const QString &estacao, const QString &resolucao) {
    Query q;
    q.setSql(QStringLiteral("update zelta_pcp.parametro_balanca set estacao = :estacao,"
                            " resolucao_impressora_zebra = :resolucao where id_parametro_balanca = 7400"));
    q.paramByName("estacao").setText(estacao);
    q.paramByName("resolucao").setText(resolucao);
    q.execSql();
}

// Times the layout's use was recorded since the test began.
int usos(double id) {
    Query q;
    q.setSql(QStringLiteral("select count(*) from teste_uso_layout where id_layout_exp = :id"));
    q.paramByName("id").setFloat(id);
    q.open();
    return int(q.field(0).asLargeInt());
}

// One label as it reaches the printer: UTF-8 and CR LF.
QByteArray etiqueta(const QString &texto) { return texto.toUtf8() + "\r\n"; }

QString mensagem(const std::function<void()> &f) {
    try {
        f();
    } catch (const Erro &e) {
        return e.mensagem();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(nenhum erro)");
}

class ImpressaoZpl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("ClientName", kEstacao.toUtf8());
        setDecimalSeparator(u',');
        executar(QStringLiteral("insert into zelta_fis.empresa (codigo_empresa, razao_social) values"
                                " (74, 'Frigorífico Etiquetas') on conflict do nothing"));
        executar(QStringLiteral("insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa,"
                                " estacao) values (7400, 74, 'ESTZPL74') on conflict do nothing"));
        Query empresa;
        empresa.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(:e)"));
        empresa.paramByName("e").setFloat(kEmpresa);
        empresa.execSql();
        // Each recorded use of a layout leaves a row, so uses can be counted.
        executar(QStringLiteral("create table if not exists teste_uso_layout (id_layout_exp numeric)"));
        executar(QStringLiteral(
            "create or replace function teste_contar_uso() returns trigger language plpgsql as $$"
            " begin insert into teste_uso_layout values (new.id_layout_exp); return new; end $$"));
        executar(QStringLiteral("create or replace trigger teste_contar_uso after update of data_utilizacao on"
                                " zelta_ven.layout_exp for each row execute function teste_contar_uso()"));
    }

    void SetUp() override {
        executar(QStringLiteral("delete from teste_uso_layout"));
        configurarEstacao(kEstacao, QStringLiteral("1"));
    }

    teste::ImpressoraRede impressora;
};

// The data SELECT of most layouts: up to three boxes, as many as :LINHAS.
const QString kSqlCaixas = QStringLiteral(
    "select v.n as numero, v.peso\n"
    "  from (values (1, 12.5), (2, 7.25), (3, 30)) v(n, peso)\n"
    " where v.n <= :LINHAS\n"
    " order by v.n");

TParametrosEtiquetaList linhas(int n) {
    TParametrosEtiquetaList l;
    l.Add(QStringLiteral("LINHAS"), Variant(int32_t(n)), kTipoInteiro);
    return l;
}

} // namespace

TEST_F(ImpressaoZpl, OneLabelPerRowInOrderEachRecordingAUse) {
    gravarLayout(7400, kSqlCaixas, QStringLiteral("^XA^FO20,20^FD<<NUMERO>> Acém <<PESO>> kg^FS^XZ"));
    const QStringList todas = {QStringLiteral("^XA^FO20,20^FD1 Acém 12,5 kg^FS^XZ"),
                               QStringLiteral("^XA^FO20,20^FD2 Acém 7,25 kg^FS^XZ"),
                               QStringLiteral("^XA^FO20,20^FD3 Acém 30 kg^FS^XZ")};
    for (int n : {0, 1, 3}) {
        executar(QStringLiteral("delete from teste_uso_layout"));
        EXPECT_TRUE(ImprimirEtiquetaZPL(linhas(n), impressora.porta(), QString(), 7400, QString()));
        std::vector<QByteArray> esperadas;
        for (int i = 0; i < n; ++i) esperadas.push_back(etiqueta(todas[i]));
        EXPECT_EQ(impressora.recebidos(), esperadas) << n << " rows";
        EXPECT_EQ(usos(7400), n) << n << " rows";
    }
}

TEST_F(ImpressaoZpl, TemplateOfTheWorkstationsResolution) {
    gravarLayout(7401, kSqlCaixas, QStringLiteral("R203"), QStringLiteral("R300"), QStringLiteral("R600"));
    gravarLayout(7402, kSqlCaixas, QStringLiteral("  "), QStringLiteral("R300 <<NUMERO>>"));
    struct Caso {
        double layout;
        QString estacao;     // the row's workstation name; another name: no row for us
        QString configurada; // empty: null column
        QString dada;        // the caller's code
        QString impressa;    // empty: nothing reaches the printer
    };
    const QString outra = QStringLiteral("OUTRA");
    const Caso casos[] = {
        {7401, kEstacao, QStringLiteral("1"), {}, QStringLiteral("R203")},
        {7401, kEstacao, QStringLiteral("2"), {}, QStringLiteral("R300")},
        {7401, kEstacao, QStringLiteral("3"), {}, QStringLiteral("R600")},
        {7401, outra, QStringLiteral("3"), {}, QStringLiteral("R203")}, // no row: 203 dpi
        {7401, kEstacao, QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("R600")},
        // Unknown or null codes test no template and print empty texts.
        {7401, kEstacao, QStringLiteral("4"), {}, {}},
        {7401, kEstacao, {}, {}, {}},
        {7402, kEstacao, QStringLiteral("4"), {}, {}},
        // Only the configured resolution's text must be filled.
        {7402, kEstacao, QStringLiteral("2"), {}, QStringLiteral("R300 1")},
    };
    for (const Caso &c : casos) {
        const std::string rotulo =
            QStringLiteral("%1 %2 [%3] [%4]").arg(c.layout).arg(c.estacao, c.configurada, c.dada).toStdString();
        configurarEstacao(c.estacao, c.configurada);
        executar(QStringLiteral("delete from teste_uso_layout"));
        EXPECT_TRUE(ImprimirEtiquetaZPL(linhas(1), impressora.porta(), QString(), c.layout, c.dada)) << rotulo;
        std::vector<QByteArray> esperadas;
        if (!c.impressa.isEmpty()) esperadas.push_back(etiqueta(c.impressa));
        EXPECT_EQ(impressora.recebidos(), esperadas) << rotulo;
        EXPECT_EQ(usos(c.layout), 1) << rotulo; // recorded even when nothing was sent
    }
}

TEST_F(ImpressaoZpl, LayoutMessagesInOrder) {
    const QString z = QStringLiteral("^XA^XZ");
    gravarLayout(7410, kSqlCaixas, z, z, z, 0);
    gravarLayout(7411, kSqlCaixas, z, z, z, std::nullopt);
    gravarLayout(7412, QStringLiteral(" \r\n\t "), QStringLiteral(" "), {}, {}); // SQL comes first
    gravarLayout(7413, kSqlCaixas, QStringLiteral(" \r\n "), z, z);
    gravarLayout(7414, kSqlCaixas, z, QStringLiteral("\t"), z);
    gravarLayout(7415, kSqlCaixas, z, z, {});
    struct Caso { double layout; QString resolucao; QString mensagem; };
    const Caso casos[] = {
        {7499, {}, QStringLiteral("Layout Etiqueta (7499) não localizado. Por favor verifique.")},
        {7499.5, {}, QStringLiteral("Layout Etiqueta (7499,5) não localizado. Por favor verifique.")},
        {7410, {}, QStringLiteral("Layout Etiqueta (7410) não localizado. Por favor verifique.")},
        {7411, {}, QStringLiteral("Layout Etiqueta (7411) não localizado. Por favor verifique.")},
        {7412, {}, QStringLiteral("O campo Comando SQL do Layout Etiqueta (7412) está vazio. Por favor verifique.")},
        {7413, {}, QStringLiteral("O campo Código ZPL 203 dpi do Layout Etiqueta (7413) está vazio. Por favor verifique.")},
        {7414, QStringLiteral("2"),
         QStringLiteral("O campo Código ZPL 300 dpi do Layout Etiqueta (7414) está vazio. Por favor verifique.")},
        {7415, QStringLiteral("3"),
         QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (7415) está vazio. Por favor verifique.")},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(mensagem([&] { ImprimirEtiquetaZPL(linhas(3), impressora.porta(), QString(), c.layout, c.resolucao); }),
                  c.mensagem);
        EXPECT_EQ(usos(c.layout), 0) << c.layout;
    }
    EXPECT_TRUE(impressora.recebidos().empty());
}

TEST_F(ImpressaoZpl, ParametersBoundFromTheList) {
    const QString tipos = QStringLiteral(
        "select :CAIXA as caixa, :PESO + 1 as peso, :QTD * 2 as qtd, to_char(:DATA, 'DD/MM/YYYY HH24:MI') as data");
    gravarLayout(7420, tipos, QStringLiteral("<<CAIXA>>|<<PESO>>|<<QTD>>|<<DATA>>"));
    gravarLayout(7421, QStringLiteral("select :numero_caixa as caixa, :Lote as lote, :OUTRO as outro"),
                 QStringLiteral("<<CAIXA>>"));

    using Lista = std::vector<TParametrosEtiqueta>;
    const Lista completa = {
        {QStringLiteral("caixa"), Variant("000123"), kTipoTexto},
        {QStringLiteral("PESO"), Variant(11.25), kTipoReal},
        {QStringLiteral("QTD"), Variant(int32_t(21)), kTipoInteiro},
        {QStringLiteral("DATA"), Variant(DateTime::fromIso("2026-12-15T13:45:00").value()), kTipoDataHora},
        {QStringLiteral("NAO_USADO"), Variant("x"), kTipoTexto},
        {QStringLiteral("CAIXA"), Variant("segunda"), kTipoTexto}, // the first one counts
    };
    struct Caso {
        const char *nome;
        double layout;
        Lista lista;
        QString comando; // the caller's SELECT in place of the layout's
        QString esperado; // the printed label, or the message
    };
    auto com = [&](Lista l, std::initializer_list<TParametrosEtiqueta> mais) {
        l.insert(l.begin(), mais);
        return l;
    };
    const Caso casos[] = {
        {"typed", 7420, completa, {}, QStringLiteral("000123|12,25|42|15/12/2026 13:45")},
        // Text is converted to the declared type.
        {"converted", 7420, com(completa, {{QStringLiteral("PESO"), Variant("2,5"), kTipoReal}}), {},
         QStringLiteral("000123|3,5|42|15/12/2026 13:45")},
        {"null", 7420, com(completa, {{QStringLiteral("PESO"), Variant(), kTipoReal}}), {},
         QStringLiteral("000123||42|15/12/2026 13:45")},
        {"missing", 7420, Lista(completa.begin() + 1, completa.end() - 1), {},
         QStringLiteral("Parâmetro (CAIXA) informado no SQL do Layout de Etiqueta (7420) não previsto na Rotina de "
                        "Impressão")},
        // The first missing one is named, as the SELECT writes it.
        {"first missing", 7421, {{QStringLiteral("NUMERO_CAIXA"), Variant("1"), kTipoTexto}}, {},
         QStringLiteral("Parâmetro (Lote) informado no SQL do Layout de Etiqueta (7421) não previsto na Rotina de "
                        "Impressão")},
        {"caller's select", 7421, {{QStringLiteral("NUMERO_CAIXA"), Variant("77"), kTipoTexto}},
         QStringLiteral("select :NUMERO_CAIXA as caixa"), QStringLiteral("77")},
        {"bad value", 7420, com(completa, {{QStringLiteral("QTD"), Variant("doze"), kTipoInteiro}}), {},
         QStringLiteral("Atenção Problemas no parâmetro QTD com valor doze e tipo de dados 3")},
        {"bad type", 7420, com(completa, {{QStringLiteral("peso"), Variant(1.5), 99}}), {},
         QStringLiteral("Atenção Problemas no parâmetro PESO com valor 1,5 e tipo de dados 99")},
    };
    for (const Caso &c : casos) {
        executar(QStringLiteral("delete from teste_uso_layout"));
        TParametrosEtiquetaList lista;
        for (const TParametrosEtiqueta &p : c.lista) lista.Add(p.nome, p.valor, p.tipoDados);
        const QString erro =
            mensagem([&] { ImprimirEtiquetaZPL(lista, impressora.porta(), c.comando, c.layout, QString()); });
        const std::vector<QByteArray> recebidos = impressora.recebidos();
        if (erro == u"(nenhum erro)") {
            EXPECT_EQ(recebidos, std::vector<QByteArray>{etiqueta(c.esperado)}) << c.nome;
            EXPECT_EQ(usos(c.layout), 1) << c.nome;
        } else {
            EXPECT_EQ(erro, c.esperado) << c.nome;
            EXPECT_TRUE(recebidos.empty()) << c.nome;
            EXPECT_EQ(usos(c.layout), 0) << c.nome;
        }
    }
}

// The server folds unquoted aliases to lower case; the layouts were written
// for upper-case names.
TEST_F(ImpressaoZpl, ColumnNamesAsTheLayoutsWriteThem) {
    const QString sql = QStringLiteral(
        "select 12.5 as peso, 11.75 as PESO_LIQUIDO, 'Acém' as \"Produto\", '4100E700' as nome, '410042' as impar");
    struct Caso { QString modelo; QString impressa; };
    const Caso casos[] = {
        {QStringLiteral("<<PESO>>/<<PESO_LIQUIDO>>"), QStringLiteral("12,5/11,75")},
        {QStringLiteral("<<peso>>"), QStringLiteral("<<peso>>")},
        {QStringLiteral("<<peso>>/<<PESO>>"), QStringLiteral("12,5/12,5")},
        {QStringLiteral("<<Produto>>/<<PRODUTO>>"), QStringLiteral("Acém/Acém")},
        {QStringLiteral("<<UNICODE NOME>>|<<UNICODE IMPAR>>"), QStringLiteral("Aç|A")},
    };
    for (const Caso &c : casos) {
        gravarLayout(7430, sql, c.modelo);
        EXPECT_TRUE(ImprimirEtiquetaZPL(TParametrosEtiquetaList(), impressora.porta(), QString(), 7430, QString()));
        EXPECT_EQ(impressora.recebidos(), std::vector<QByteArray>{etiqueta(c.impressa)}) << c.modelo.toStdString();
    }
}

TEST_F(ImpressaoZpl, PortThatCannotBeOpened) {
    gravarLayout(7440, kSqlCaixas, QStringLiteral("^XA^FD<<NUMERO>>^FS^XZ"));
    const QString porta = QStringLiteral("/nonexistent-zpl-dir/lp0");
    EXPECT_EQ(mensagem([&] { ImprimirEtiquetaZPL(linhas(3), porta, QString(), 7440, QString()); }),
              QStringLiteral("Problemas ao abrir conexão com a porta /nonexistent-zpl-dir/lp0 da impressora !"));
    EXPECT_EQ(usos(7440), 0);
}

// The printer goes away after the first of three labels: that one stays
// printed and recorded, the rest are not sent.
TEST_F(ImpressaoZpl, PrinterLostMidRunKeepsEarlierLabels) {
    gravarLayout(7441, kSqlCaixas, QStringLiteral("^XA^FD<<NUMERO>>^FS^XZ"));
    impressora.pararDeOuvirApos(1);
    const QString erro =
        mensagem([&] { ImprimirEtiquetaZPL(linhas(3), impressora.porta(), QString(), 7441, QString()); });

    EXPECT_EQ(impressora.esperar(1), std::vector<QByteArray>{etiqueta(QStringLiteral("^XA^FD1^FS^XZ"))});
    EXPECT_EQ(impressora.esperar(2, std::chrono::milliseconds(0)).size(), 1u);
    EXPECT_EQ(erro, QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(impressora.porta()));
    EXPECT_EQ(usos(7441), 1);
}

// A layout whose SELECT the server refuses: the server's error reaches the
// caller as it is, and nothing is printed or recorded.
TEST_F(ImpressaoZpl, DatabaseErrorOfTheLayoutsSelect) {
    gravarLayout(7450, QStringLiteral("select peso from tabela_que_nao_existe where caixa = :NUMERO_CAIXA"),
                 QStringLiteral("<<PESO>>"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("NUMERO_CAIXA"), Variant("1"), kTipoTexto);
    try {
        ImprimirEtiquetaZPL(lista, impressora.porta(), QString(), 7450, QString());
        ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("42P01"));
        EXPECT_TRUE(e.mensagem().contains(QLatin1String("tabela_que_nao_existe"))) << e.mensagem().toStdString();
    }
    EXPECT_TRUE(impressora.recebidos().empty());
    EXPECT_EQ(usos(7450), 0);
}

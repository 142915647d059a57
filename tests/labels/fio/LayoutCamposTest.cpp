// Labels of fixed-width field layouts, printed by the label thread: the
// combined SELECT on the test database, the file's lines as the spooler
// (a private CUPS) receives them, the Unicode text on the printer simulator,
// the temporary file's name, and what the operator is told when it fails.
#include "core/Erro.h"
#include "core/ThreadsContadas.h"
#include "db/Query.h"
#include "labels/fio/ArquivoEtiquetaCampos.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "labels/fio/LinhasLayoutCampos.h"
#include "support/BancoTeste.h"
#include "support/CupsPrivado.h"
#include "support/Espera.h"
#include "support/SimuladorImpressora.h"
#include "support/TextoGtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelta;
using namespace zelta::etiquetas;
using namespace std::chrono_literals;

namespace {

// One private CUPS (default queue "etiquetas") for the program, started
// before $TMPDIR points at a folder of the test's own, where the label
// files' folder ZELTA-<uid> is made ($XDG_RUNTIME_DIR is put aside).
struct Ambiente : ::testing::Environment {
    void SetUp() override {
        cups = std::make_unique<teste::CupsPrivado>();
        filaPronta = cups->ativo() && cups->criarFila(QStringLiteral("etiquetas"), true);
        tmp = std::make_unique<QTemporaryDir>();
        // The printer simulator's images live in it too.
        if (qEnvironmentVariableIsSet("ZELTA_MANTER_ETIQUETAS")) tmp->setAutoRemove(false);
        antes = qEnvironmentVariable("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp->path()));
        runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        EXPECT_TRUE(AguardarFimDasThreads(10'000));
        if (antes.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", QFile::encodeName(antes));
        if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);
        tmp.reset();
        cups.reset();
    }
    std::unique_ptr<teste::CupsPrivado> cups;
    bool filaPronta = false;
    std::unique_ptr<QTemporaryDir> tmp;
    QString antes;
    QByteArray runtime;
};
auto *const g_ambiente = static_cast<Ambiente *>(::testing::AddGlobalTestEnvironment(new Ambiente));

QString pastaZelta() { return QDir::tempPath() + QStringLiteral("/ZELTA-%1/").arg(::geteuid()); }

struct Mensagem {
    QString texto;
    int fonte;
    bool som;
    bool operator==(const Mensagem &) const = default;
};
void PrintTo(const Mensagem &m, std::ostream *os) { *os << m.fonte << ":" << m.texto.toStdString(); }

struct Mensagens {
    std::mutex m;
    std::vector<Mensagem> lista;
};

// Turns the main thread's event loop (messages are shown there) until the
// run has ended.
bool esperar(const std::shared_ptr<ExecucaoEtiquetas> &e) {
    return teste::esperarComEventos([&] { return e->aguardar(30s); });
}

// One label of `layout` for box `numero`; `linhas` rows in the layouts'
// SELECTs (through QUANTIDADE).
TEtiqueta pedido(double layout, const QString &numero, int linhas = 1) {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = numero;
    e.idLinhaProducao = 999999; // no such line: plain numbers when numbered
    e.idLayoutImpressao = layout;
    e.usaSpoolImpressora = true;
    e.qtdPC = linhas;
    e.codigoProduto = QStringLiteral("40101");
    e.pesoLiquido = 20;
    e.dataBaseName = QStringLiteral("Data_Base");
    return e;
}

// Runs the label to its end; the operator's messages come back.
std::vector<Mensagem> imprimir(const TEtiqueta &e, const std::function<QDateTime()> &relogio = {}) {
    Mensagens msg;
    TGeraEtiquetaTesteira::Ligacoes l;
    l.pausaConfirmacao = 0ms;
    l.relogio = relogio;
    l.mostrarMensagem = [&msg](const QString &texto, int fonte, bool som) {
        std::lock_guard g(msg.m);
        msg.lista.push_back({texto, fonte, som});
    };
    EXPECT_TRUE(esperar(TGeraEtiquetaTesteira::CriarEtq(e, false, l)));
    return msg.lista;
}

QStringList arquivosNaPasta() { return QDir(pastaZelta()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

// The test's layouts. The data SELECT yields QUANTIDADE rows.
void prepararLayouts() {
    static bool feito = false;
    if (feito) return;
    feito = true;
    teste::banco().executeScript(R"SQL(
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) VALUES
  (7701, 'Dois registros', 1, 0,
   'SELECT :NUMERO_CAIXA::text AS numero_caixa, ''L'' || g AS linha
      FROM generate_series(1, :QUANTIDADE::int) g ORDER BY g'),
  (7702, 'Sem campos', 1, 0, 'SELECT g FROM generate_series(1, :QUANTIDADE::int) g'),
  (7703, 'Unicode', 1, 0,
   'SELECT ''4100E700E3006F00'' || to_hex(48 + g) || ''00'' AS nome_hex
      FROM generate_series(1, :QUANTIDADE::int) g ORDER BY g'),
  (7704, 'Inativo', 0, 0, 'SELECT 1 AS x'),
  (7705, 'Sem linhas', 1, NULL, 'SELECT :CODIGO_PRODUTO::text AS c WHERE :Peso::numeric < 0'),
  (7706, 'Coluna inexistente', 1, 0, 'SELECT ''a''::text AS x'),
  (7707, 'Coluna em minúsculas', 1, 0, 'SELECT ''a''::text AS x'),
  (7708, 'Parâmetros', 1, 0,
   'SELECT coalesce(:CODIGO_EMPRESA::text, ''-'') || ''|'' || coalesce(:empresa::text, ''-'') || ''|'' ||
           :DATA_VALIDADE::text || ''|'' || :QUANTIDADE::text || ''|'' || :Numero_Caixa AS t'),
  (7709, 'Data e inteiro pequeno', 1, 0,
   'SELECT DATE ''2024-02-05'' AS validade, CAST(:QUANTIDADE AS int2) AS pecas'),
  (7710, 'Coluna sem conversão', 1, 0, 'SELECT true AS congelado');

INSERT INTO zelta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
  (770101, 7701, 1, 1), (770102, 7701, 2, 0), (770301, 7703, 1, 0), (770501, 7705, 1, 1),
  (770601, 7706, 1, 1), (770701, 7707, 1, 1), (770801, 7708, 1, 0), (770901, 7709, 1, 1), (771001, 7710, 1, 1);

INSERT INTO zelta_ven.layout_exp_campo
  (id_layout_exp_registro, ordem, tipo, conteudo, formato, tamanho, elimina_espaco_vazio) VALUES
  -- fixed: padded to 5 and 8, then trimmed; the line loses its leading blanks
  (770101, 1, 'C', '  ^FD', NULL, 5, 0), (770101, 2, 'V', 'NUMERO_CAIXA', NULL, 8, 0),
  (770101, 3, 'C', '|', NULL, NULL, 1),
  -- free: values as they come; the line loses its trailing blank
  (770102, 1, 'V', 'LINHA', NULL, NULL, 0), (770102, 2, 'C', ' peça ', NULL, NULL, 0),
  (770301, 1, 'C', '^XA^CI28^FO20,20^A0N,30,30^FD', NULL, NULL, 1), (770301, 2, 'U', 'NOME_HEX', NULL, NULL, 1),
  (770301, 3, 'C', '^FS^XZ', NULL, NULL, 1),
  (770501, 1, 'V', 'C', NULL, 10, 0),
  (770601, 1, 'V', 'NAO_EXISTE', NULL, 10, 0),
  (770701, 1, 'V', 'x', NULL, 10, 0),
  (770801, 1, 'V', 'T', NULL, NULL, 0),
  -- a date-only and a small-integer column, the date in the legacy pictures
  (770901, 1, 'V', 'VALIDADE', 'DD-MON-RR', 9, 0), (770901, 2, 'C', '|', NULL, NULL, 1),
  (770901, 3, 'V', 'PECAS', '990', 4, 0), (770901, 4, 'C', '|', NULL, NULL, 1),
  (770901, 5, 'V', 'VALIDADE', 'FMDD/MM/RRRR', 10, 1),
  (771001, 1, 'V', 'CONGELADO', NULL, 1, 0);

-- One text in the code page each label declares: Windows-1252, none
-- (Latin-1), UTF-8, and Windows-1252 declared only on the second line.
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) VALUES
  (7719, 'Windows-1252', 1, 0, 'SELECT ''Fraldinha – 10 € “extra”…''::text AS texto'),
  (7720, 'Latin-1', 1, 0, 'SELECT ''Fraldinha – 10 € “extra”…''::text AS texto'),
  (7721, 'UTF-8', 1, 0, 'SELECT ''Fraldinha – 10 € “extra”…''::text AS texto'),
  (7722, 'Página na segunda linha', 1, 0, 'SELECT ''Fraldinha – 10 € “extra”…''::text AS texto');
INSERT INTO zelta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
  (771901, 7719, 1, 0), (772001, 7720, 1, 0), (772101, 7721, 1, 0), (772201, 7722, 1, 0), (772202, 7722, 2, 0);
INSERT INTO zelta_ven.layout_exp_campo
  (id_layout_exp_registro, ordem, nome, tipo, conteudo, formato, tamanho, elimina_espaco_vazio) VALUES
  (771901, 1, 'Início', 'C', '^XA^CI27^FO20,20^A0N,30,30^FD', NULL, NULL, 1),
  (771901, 2, 'Descrição', 'V', 'TEXTO', NULL, NULL, 0), (771901, 3, 'Fim', 'C', '^FS^XZ', NULL, NULL, 1),
  (772001, 1, 'Início', 'C', '^XA^FO20,20^A0N,30,30^FD', NULL, NULL, 1),
  (772001, 2, 'Descrição', 'V', 'TEXTO', NULL, NULL, 0), (772001, 3, 'Fim', 'C', '^FS^XZ', NULL, NULL, 1),
  (772101, 1, 'Início', 'C', '^XA^CI28^FO20,20^A0N,30,30^FD', NULL, NULL, 1),
  (772101, 2, 'Descrição', 'V', 'TEXTO', NULL, NULL, 0), (772101, 3, 'Fim', 'C', '^FS^XZ', NULL, NULL, 1),
  (772201, 1, 'Início', 'C', '^XA^FO20,20^A0N,30,30^FDAcém^FS', NULL, NULL, 1),
  (772202, 1, 'Página', 'C', '^CI27^FO20,60^A0N,30,30^FD', NULL, NULL, 1),
  (772202, 2, 'Descrição', 'V', 'TEXTO', NULL, NULL, 0), (772202, 3, 'Fim', 'C', '^FS^XZ', NULL, NULL, 1);
)SQL");
}

class LayoutCampos : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_ambiente->cups->ativo()) GTEST_SKIP() << "CUPS privado indisponível: " << g_ambiente->cups->motivo().toStdString();
        ASSERT_TRUE(g_ambiente->filaPronta) << g_ambiente->cups->motivo().toStdString();
        prepararLayouts();
    }
    static teste::CupsPrivado &cups() { return *g_ambiente->cups; }
    static int trabalhosSpool() { return cups().quantidadeTrabalhos(QStringLiteral("etiquetas")); }
};

} // namespace

// Repeated result names get a counter, as the ERP's data layer names them;
// the record is the name up to the first "_", so X1 and its copies stay one
// record while X10 is another.
TEST(LinhasLayoutCampos, NomesRepetidosERegistros) {
    const QStringList nomes = NomesColunasUnicos(
        {QStringLiteral("X1"), QStringLiteral("X1"), QStringLiteral("X1"), QStringLiteral("X10"), QStringLiteral("X1"),
         QStringLiteral("X2UNICODE"), QStringLiteral("X2UNICODE")});
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("X1"), QStringLiteral("X1_1"), QStringLiteral("X1_2"),
                                  QStringLiteral("X10"), QStringLiteral("X1_3"), QStringLiteral("X2UNICODE"),
                                  QStringLiteral("X2UNICODE_1")}));
    // A record split by another one gives two lines; control characters are
    // trimmed like blanks.
    EXPECT_EQ(LinhasDaLinha(nomes, {QStringLiteral("\x02 a"), QStringLiteral("b"), QStringLiteral("c \t"),
                                    QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")}),
              (QStringList{QStringLiteral("abc"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("fg")}));
}

// The folder is the user's alone; the box number never leaves it; a taken
// name gets the clock's time, and the eleventh replacement gives up.
TEST(ArquivoEtiqueta, PastaNomeESufixo) {
    const QString pasta = PastaArquivoEtiqueta();
    EXPECT_EQ(pasta, pastaZelta());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pasta).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto relogio = [] { return QDateTime(QDate(2026, 12, 5), QTime(9, 3, 7)); };
    struct Caso {
        QString numero, nome;
    } casos[] = {
        {QStringLiteral("ISENTO"), QStringLiteral("etiqueta_ISENTO")},
        {QStringLiteral("../../fora"), QStringLiteral("etiqueta_.._.._fora")},
        {QStringLiteral("a\\b\nc"), QStringLiteral("etiqueta_a_b_c")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.numero.toStdString());
        const QString nome = NomeArquivoEtiqueta(pasta, c.numero, relogio);
        EXPECT_EQ(nome, pasta + c.nome);
        EXPECT_EQ(QFileInfo(nome).absolutePath() + u'/', pasta);
    }

    QFile sobra(pasta + QStringLiteral("etiqueta_77"));
    ASSERT_TRUE(sobra.open(QIODevice::WriteOnly));
    sobra.close();
    EXPECT_EQ(NomeArquivoEtiqueta(pasta, QStringLiteral("77"), relogio), pasta + QStringLiteral("etiqueta_77051226_09_03_07"));

    // The suffixed name is taken too: a clock that moves on finds a free
    // one, a stopped one gives up.
    QFile sobra2(pasta + QStringLiteral("etiqueta_77051226_09_03_07"));
    ASSERT_TRUE(sobra2.open(QIODevice::WriteOnly));
    sobra2.close();
    int segundos = 7;
    const auto andando = [&segundos] { return QDateTime(QDate(2026, 12, 5), QTime(9, 3, segundos++)); };
    EXPECT_EQ(NomeArquivoEtiqueta(pasta, QStringLiteral("77"), andando), pasta + QStringLiteral("etiqueta_77051226_09_03_08"));
    int leituras = 0;
    const auto parado = [&] {
        ++leituras;
        return relogio();
    };
    EXPECT_THROW(NomeArquivoEtiqueta(pasta, QStringLiteral("77"), parado), Erro);
    EXPECT_EQ(leituras, 10);
    QFile::remove(sobra.fileName());
    QFile::remove(sobra2.fileName());
}

// The file as the spooler gets it: one trimmed line per record and row,
// CR LF, Latin-1; rows in order with nothing carried over; no fields give
// one empty line per row. The file is gone afterwards and the layout's use
// is recorded.
TEST_F(LayoutCampos, LinhasDoArquivo) {
    struct Caso {
        const char *nome;
        double layout;
        int linhas;
        QByteArray esperado;
    } casos[] = {
        {"dois registros, uma linha", 7701, 1, "^FD12345   |\r\nL1 pe\xe7" "a\r\n"},
        {"dois registros, duas linhas", 7701, 2,
         "^FD12345   |\r\nL1 pe\xe7" "a\r\n^FD12345   |\r\nL2 pe\xe7" "a\r\n"},
        {"sem campos", 7702, 2, "\r\n\r\n"},
        // A date and a smallint print as dates and numbers do, in the
        // legacy pictures: Portuguese month, RR, FM for the rest.
        {"data e inteiro pequeno", 7709, 3, "05-FEV-24|3   |5/2/2024\r\n"},
    };
    teste::banco().executeScript("UPDATE zelta_ven.layout_exp SET data_utilizacao = NULL WHERE id_layout_exp = 7701");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(imprimir(pedido(c.layout, QStringLiteral("12345"), c.linhas)), std::vector<Mensagem>{});
        EXPECT_EQ(cups().esperarTrabalho(QStringLiteral("etiquetas")), std::optional<QByteArray>(c.esperado));
        EXPECT_EQ(arquivosNaPasta(), QStringList{});
    }
    db::Query q;
    q.setSql(QStringLiteral("SELECT data_utilizacao FROM zelta_ven.layout_exp WHERE id_layout_exp = 7701"));
    q.open();
    EXPECT_FALSE(q.field(0).isNull());
}

// The request's values as the data SELECT gets them: the company of the
// line, else (no line, or a line that does not exist) the request's own; the
// validity date without its time; names declared in any case.
TEST_F(LayoutCampos, ParametrosDoPedido) {
    teste::carregarDemo(); // line 1 of company 1
    struct Caso {
        const char *nome;
        double linha;
        QByteArray esperado;
    } casos[] = {
        {"linha da empresa 1", 1, "1|1|2027-01-14 00:00:00|3|12345\r\n"},
        {"sem linha", 0, "7|7|2027-01-14 00:00:00|3|12345\r\n"},
        {"linha inexistente", 999999, "7|7|2027-01-14 00:00:00|3|12345\r\n"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TEtiqueta e = pedido(7708, QStringLiteral("12345"), 3);
        e.idLinhaProducao = c.linha;
        e.codigoEmpresa = Variant(7.0);
        e.dataValidade = Variant(DateTime::fromDate(QDate(2027, 1, 14), QTime(15, 30)));
        EXPECT_EQ(imprimir(e), std::vector<Mensagem>{});
        EXPECT_EQ(cups().esperarTrabalho(QStringLiteral("etiquetas")), std::optional<QByteArray>(c.esperado));
    }
}

// A Unicode field: the rows' texts, decoded and joined without line breaks,
// go straight to the port as one text, even when the request names the
// spooler; no spooler job is made.
TEST_F(LayoutCampos, UnicodeDiretoParaAPorta) {
    teste::SimuladorImpressora impressora;
    const int antes = trabalhosSpool();
    TEtiqueta e = pedido(7703, QStringLiteral("1"), 2);
    e.portaImpressora = impressora.endereco();
    EXPECT_EQ(imprimir(e), std::vector<Mensagem>{});
    ASSERT_TRUE(impressora.aguardarTrabalhos(1)) << impressora.saida().toStdString();
    EXPECT_EQ(impressora.trabalhos().front(),
              QStringLiteral("^XA^CI28^FO20,20^A0N,30,30^FDAção1^FS^XZ^XA^CI28^FO20,20^A0N,30,30^FDAção2^FS^XZ\r\n")
                  .toUtf8());
    EXPECT_EQ(impressora.imagens(0).size(), 2);
    EXPECT_EQ(trabalhosSpool(), antes);
    EXPECT_EQ(arquivosNaPasta(), QStringList{});
}

// A leftover file of the box's name: the label takes the time suffix and
// prints; when the suffixed name is taken too and the clock stands still,
// the label fails with the error message naming the last try. "ISENTO" is
// the box number in the name as it is.
TEST_F(LayoutCampos, ArquivoQueSobrou) {
    const QString sobra = PastaArquivoEtiqueta() + QStringLiteral("etiqueta_ISENTO");
    QFile f(sobra);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("velho");
    f.close();
    std::atomic<int> leituras{0};
    const auto relogio = [&leituras] {
        ++leituras;
        return QDateTime(QDate(2026, 12, 15), QTime(14, 3, 9));
    };

    EXPECT_EQ(imprimir(pedido(7701, QStringLiteral("ISENTO")), relogio), std::vector<Mensagem>{});
    EXPECT_EQ(cups().esperarTrabalho(QStringLiteral("etiquetas")),
              std::optional<QByteArray>("^FDISENTO  |\r\nL1 pe\xe7" "a\r\n"));
    EXPECT_EQ(leituras.load(), 1);
    EXPECT_EQ(arquivosNaPasta(), QStringList{QStringLiteral("etiqueta_ISENTO")});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("velho"));
    f.close();

    const QString sufixada = sobra + QStringLiteral("151226_14_03_09");
    QFile(sufixada).open(QIODevice::WriteOnly);
    const int antes = trabalhosSpool();
    EXPECT_EQ(imprimir(pedido(7701, QStringLiteral("ISENTO")), relogio),
              (std::vector<Mensagem>{{QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r"
                                                     "7701 - Dois registros!\r\r"
                                                     "Não foi possível criar o arquivo temporário da etiqueta: ") +
                                          sufixada,
                                      9, true}}));
    EXPECT_EQ(trabalhosSpool(), antes);
    QFile::remove(sobra);
    QFile::remove(sufixada);
}

// Failures: the operator is told, nothing is sent, no file is left.
TEST_F(LayoutCampos, FalhasAvisamENaoImprimem) {
    const QString prefixo = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r");
    struct Caso {
        const char *nome;
        double layout;
        std::vector<Mensagem> exatas; // or, when empty, one message of font 9 starting with:
        QString inicio;
    } casos[] = {
        {"inativo", 7704,
         {{QStringLiteral("O Layout Informado(7704) encontra-se inativo! Por favor, verifique!"), 20, true},
          {prefixo + QStringLiteral("7704 - Inativo!\r\rOperação cancelada"), 9, true}},
         {}},
        {"sem linhas", 7705,
         {{QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (7705) ! Parametros: "
                          "CODIGO_PRODUTO = 40101\rPeso = 20\rTotal parametros: 2"),
           20, true}},
         {}},
        {"coluna que o SELECT não tem", 7706, {}, prefixo + QStringLiteral("7706 - Coluna inexistente!\r\r")},
        // The type is found without regard to case; the quoted name is not.
        {"coluna em minúsculas", 7707, {}, prefixo + QStringLiteral("7707 - Coluna em minúsculas!\r\r")},
        // A column kind without conversion is named, never left out.
        {"coluna sem conversão", 7710, {},
         prefixo + QStringLiteral("7710 - Coluna sem conversão!\r\rA coluna CONGELADO do comando SQL do layout é do "
                                  "tipo boolean")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = trabalhosSpool();
        const std::vector<Mensagem> m = imprimir(pedido(c.layout, QStringLiteral("12345")));
        if (!c.exatas.empty()) {
            EXPECT_EQ(m, c.exatas);
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_TRUE(m.front().texto.startsWith(c.inicio)) << m.front().texto.toStdString();
            EXPECT_GT(m.front().texto.size(), c.inicio.size()); // the error's own text follows
            EXPECT_EQ(m.front().fonte, 9);
        }
        EXPECT_EQ(trabalhosSpool(), antes);
        EXPECT_EQ(arquivosNaPasta(), QStringList{});
    }
}

// A port that refuses: the output's own message reaches the operator with
// its font and the error sound, and the file is gone.
TEST(LayoutCamposPorta, PortaRecusada) {
    prepararLayouts();
    teste::SimuladorImpressora recusa({QStringLiteral("--recusar")});
    TEtiqueta e = pedido(7701, QStringLiteral("12345"));
    e.usaSpoolImpressora = false;
    e.portaImpressora = recusa.endereco();
    EXPECT_EQ(imprimir(e), (std::vector<Mensagem>{{QStringLiteral("Problemas ao abrir conexão com a porta %1 da "
                                                                  "impressora !")
                                                       .arg(recusa.endereco()),
                                                   20, true}}));
    EXPECT_EQ(arquivosNaPasta(), QStringList{});
}

// The demo plant's field layout on the printer simulator: the label renders
// and its Code 128 (product and box number) reads back.
TEST(LayoutCamposDemo, EtiquetaNaImpressora) {
    teste::carregarDemo();
    teste::SimuladorImpressora impressora;
    TEtiqueta e = pedido(102, QStringLiteral("2000000022"));
    e.usaSpoolImpressora = false;
    e.portaImpressora = impressora.endereco();
    e.codigoProduto = QStringLiteral("40102");
    e.pesoLiquido = 12.05;
    e.dataProducao = Variant(DateTime::fromDate(QDate(2026, 12, 15)));
    e.dataValidade = Variant(DateTime::fromDate(QDate(2027, 1, 14)));
    EXPECT_EQ(imprimir(e), std::vector<Mensagem>{});
    ASSERT_TRUE(impressora.aguardarTrabalhos(1)) << impressora.saida().toStdString();
    const QStringList imagens = impressora.imagens(0);
    ASSERT_EQ(imagens.size(), 1);
    EXPECT_EQ(teste::SimuladorImpressora::decodificar(imagens.front()),
              QStringList{QStringLiteral("0000401022000000022")});
    EXPECT_EQ(impressora.avisos(0), QStringList{}) << impressora.trabalhos().front().toStdString();
    const QByteArray bytes = impressora.trabalhos().front();
    EXPECT_TRUE(bytes.contains("^FDPeso l\xedquido:  12,050 kg^FS")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("^FDProdu\xe7\xe3o: 15/12/2026   Validade: 14/01/2027^FS")) << bytes.toStdString();
}

// Lines in the code page the layout's ZPL declares: ^CI27 gives
// Windows-1252 bytes (€ 0x80, – 0x96, “ ” 0x93 0x94, … 0x85), ^CI28 UTF-8,
// none Latin-1, where a character it lacks fails the label with a message
// naming it and its field, and nothing is sent. The simulator reads the
// text back as it was.
TEST(LayoutCamposPorta, PaginaDeCodigoDoLayout) {
    prepararLayouts();
    teste::SimuladorImpressora impressora;
    const QString texto = QStringLiteral("Fraldinha – 10 € “extra”…");
    const QString erro = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r7720 - Latin-1!\r\r"
                                        "O caractere \"–\" (U+2013) do campo Descrição não existe na página de código "
                                        "Latin-1 da etiqueta.");
    struct Caso {
        const char *nome;
        double layout;
        QByteArray bytes; // what reaches the port; empty: nothing
        QStringList textos;
        std::vector<Mensagem> mensagens;
    } casos[] = {
        {"Windows-1252", 7719,
         "^XA^CI27^FO20,20^A0N,30,30^FDFraldinha \x96 10 \x80 \x93" "extra\x94\x85^FS^XZ\r\n", {texto}, {}},
        // Sends nothing: the next case's job would be this one.
        {"Latin-1 sem o caractere", 7720, {}, {}, {{erro, 9, true}}},
        {"UTF-8", 7721, QByteArray("^XA^CI28^FO20,20^A0N,30,30^FD") + texto.toUtf8() + "^FS^XZ\r\n", {texto}, {}},
        {"página na segunda linha", 7722,
         "^XA^FO20,20^A0N,30,30^FDAc\xe9m^FS^CI27^FO20,60^A0N,30,30^FDFraldinha \x96 10 \x80 \x93" "extra\x94\x85"
         "^FS^XZ\r\n",
         {QStringLiteral("Acém"), texto}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = impressora.quantidadeTrabalhos();
        TEtiqueta e = pedido(c.layout, QStringLiteral("12345"));
        e.usaSpoolImpressora = false;
        e.portaImpressora = impressora.endereco();
        EXPECT_EQ(imprimir(e), c.mensagens);
        EXPECT_EQ(arquivosNaPasta(), QStringList{});
        if (c.bytes.isEmpty()) continue;
        ASSERT_TRUE(impressora.aguardarTrabalhos(antes + 1)) << impressora.saida().toStdString();
        EXPECT_EQ(impressora.trabalhos().at(size_t(antes)), c.bytes);
        const QStringList imagens = impressora.imagens(antes);
        ASSERT_EQ(imagens.size(), 1);
        EXPECT_EQ(teste::SimuladorImpressora::textos(imagens.front()), c.textos);
        EXPECT_EQ(impressora.avisos(antes), QStringList{});
    }
}

namespace {

QByteArray caminhoC(const QString &p) { return QFile::encodeName(p); }

// Whatever stands at `caminho`, gone (a link is removed, not followed).
void removerCaminho(const QString &caminho) {
    struct stat st {};
    if (::lstat(caminhoC(caminho).constData(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) QDir(caminho).removeRecursively();
    else ::unlink(caminhoC(caminho).constData());
}

constexpr uid_t kOutroUid = 65534; // "nobody"

} // namespace

// A folder in the folder's place that is not the user's own is refused with
// a message saying why: a link (even to a folder of ours), a file, one of
// mode other than 0700, another user's (made so when running as root).
TEST(ArquivoEtiqueta, PastaRecusada) {
    const QString pasta = pastaZelta().chopped(1);
    QTemporaryDir alvo;
    const QByteArray c = caminhoC(pasta);
    struct Caso {
        const char *nome;
        std::function<bool()> preparar;
        QString trecho;
        bool soRoot;
    } casos[] = {
        {"link", [&] { return QFile::link(alvo.path(), pasta); }, QStringLiteral("é um link simbólico"), false},
        {"arquivo", [&] { QFile f(pasta); return f.open(QIODevice::WriteOnly); }, QStringLiteral("não é uma pasta"),
         false},
        {"modo 0755", [&] { return ::mkdir(c.constData(), 0700) == 0 && ::chmod(c.constData(), 0755) == 0; },
         QStringLiteral("tem modo 0755; deve ser 0700"), false},
        {"de outro usuário",
         [&] { return ::mkdir(c.constData(), 0700) == 0 && ::chown(c.constData(), kOutroUid, kOutroUid) == 0; },
         QStringLiteral("é do usuário de uid 65534, não deste (uid 0)"), true},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        if (k.soRoot && ::geteuid() != 0) continue; // only root can give a folder away
        removerCaminho(pasta);
        ASSERT_TRUE(k.preparar());
        try {
            PastaArquivoEtiqueta();
            ADD_FAILURE() << "pasta aceita";
        } catch (const Erro &e) {
            EXPECT_TRUE(e.mensagem().contains(k.trecho)) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().contains(pasta)) << e.mensagem().toStdString();
        }
        EXPECT_EQ(QDir(alvo.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }
    removerCaminho(pasta);
    EXPECT_EQ(PastaArquivoEtiqueta(), pastaZelta());
}

// With a runtime folder of the user's own the files go there; one that is
// not the user's (as root: another uid's) is passed over for $TMPDIR's.
TEST(ArquivoEtiqueta, PastaNoRuntimeDoUsuario) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", caminhoC(runtime.path()));
    EXPECT_EQ(PastaArquivoEtiqueta(), runtime.path() + QStringLiteral("/ZELTA/"));
    struct stat st {};
    ASSERT_EQ(::lstat(caminhoC(runtime.path() + QStringLiteral("/ZELTA")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(caminhoC(runtime.path()).constData(), kOutroUid, kOutroUid), 0);
        EXPECT_EQ(PastaArquivoEtiqueta(), pastaZelta());
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

// Two OS users print legacy labels one after the other with the same
// $TMPDIR (a shared folder like /tmp): each gets a folder of its own and
// every label reaches the printer. The other user is uid 65534, a child
// process of this one; only root can start it.
TEST(LayoutCamposPorta, DoisUsuariosNaMesmaMaquina) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "só root inicia um processo como outro usuário; a recusa da pasta de outro usuário é "
                        "testada em ArquivoEtiqueta.PastaRecusada";
    prepararLayouts();
    teste::SimuladorImpressora impressora;
    QTemporaryDir comum(QStringLiteral("/tmp/zelta-usuarios-XXXXXX"));
    ASSERT_TRUE(comum.isValid());
    ASSERT_EQ(::chmod(caminhoC(comum.path()).constData(), 01777), 0); // as /tmp: all write, owners remove
    const QString programa = comum.filePath(QStringLiteral("etiqueta_outro_usuario"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELTA_ETIQUETA_OUTRO_USUARIO), programa));
    ASSERT_EQ(::chmod(caminhoC(programa).constData(), 0755), 0);
    const QByteArray tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", caminhoC(comum.path()));
    struct Volta {
        QByteArray v;
        ~Volta() { qputenv("TMPDIR", v); }
    } volta{tmpAntes};

    // One label of the other user's; its exit code and what it said.
    const auto outroUsuario = [&](const QString &caixa) {
        QProcess p;
        p.setProgram(programa);
        p.setArguments({impressora.endereco(), caixa,
                        QStringLiteral("^XA^CI27^FO20,20^A0N,30,30^FDCaixa %1 – 10 €^FS^XZ").arg(caixa)});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), comum.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOutroUid) != 0 || ::setuid(kOutroUid) != 0) ::_exit(97);
        });
        p.start();
        const bool fim = p.waitForFinished(30'000);
        return std::make_pair(fim && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                              QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto bytesDoOutro = [](const char *caixa) {
        return QByteArray("^XA^CI27^FO20,20^A0N,30,30^FDCaixa ") + caixa + " \x96 10 \x80^FS^XZ\r\n";
    };

    auto [codigo, saida] = outroUsuario(QStringLiteral("1"));
    ASSERT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_EQ(saida.trimmed(), QStringLiteral("pasta %1/ZELTA-65534/").arg(comum.path()));
    ASSERT_TRUE(impressora.aguardarTrabalhos(1)) << impressora.saida().toStdString();
    EXPECT_EQ(impressora.trabalhos().at(0), bytesDoOutro("1"));

    TEtiqueta e = pedido(7719, QStringLiteral("2"));
    e.usaSpoolImpressora = false;
    e.portaImpressora = impressora.endereco();
    EXPECT_EQ(imprimir(e), std::vector<Mensagem>{});
    ASSERT_TRUE(impressora.aguardarTrabalhos(2)) << impressora.saida().toStdString();
    EXPECT_EQ(impressora.trabalhos().at(1),
              QByteArray("^XA^CI27^FO20,20^A0N,30,30^FDFraldinha \x96 10 \x80 \x93" "extra\x94\x85^FS^XZ\r\n"));

    std::tie(codigo, saida) = outroUsuario(QStringLiteral("3"));
    ASSERT_EQ(codigo, 0) << saida.toStdString();
    ASSERT_TRUE(impressora.aguardarTrabalhos(3)) << impressora.saida().toStdString();
    EXPECT_EQ(impressora.trabalhos().at(2), bytesDoOutro("3"));

    struct Dono {
        const char *pasta;
        uid_t uid;
    } donos[] = {{"ZELTA-65534", kOutroUid}, {"ZELTA-0", 0}};
    for (const Dono &d : donos) {
        struct stat st {};
        ASSERT_EQ(::lstat(caminhoC(comum.filePath(QLatin1String(d.pasta))).constData(), &st), 0) << d.pasta;
        EXPECT_EQ(st.st_uid, d.uid) << d.pasta;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << d.pasta;
        EXPECT_EQ(QDir(comum.filePath(QLatin1String(d.pasta))).entryList(QDir::Files), QStringList{}) << d.pasta;
    }
}

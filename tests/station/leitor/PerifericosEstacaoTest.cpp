// A reader-and-scale line's devices, set up from the workstation's scale
// items over real pseudo-terminals and a loopback TCP scale, and a whole run
// of the automation on the demo's reader line.
#include "Simuladores.h"
#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "core/TratadorExcecoes.h"
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/ClienteTcp.h"
#include "peripherals/PortaSerial.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/RelogioQueAvisa.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/core/CodigosErro.h"
#include "station/leitor/PerifericosEstacao.h"
#include "support/BancoTeste.h"
#include "support/EtapasDeTeste.h"
#include "support/Espera.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using zelta::simuladores::ParPty;

namespace {

// Runs a whole SQL script, statements separated by semicolons, against the shared test database.
void sql(const QString &texto) { teste::banco().executeScript(texto.toStdString()); }

// Opens the query and returns only its first row, so the SQL must match at least one row: front()
// on an empty result is undefined.
Registro registro(const QString &texto) {
    db::Query q;
    q.setSql(texto);
    q.open();
    return LerRegistros(q).front();
}

Registro linha(int id) {
    return registro(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = %1").arg(id));
}

// Builds a scale frame: STX, "S ", the weight in grams padded to six digits, then ETX. For
// example, 1.5 kg gives 1500, then "001500". rightJustified does not truncate, so weights of 1000
// kg and over give seven digits.
QByteArray quadro(double kg) {
    return "\x02S " + QByteArray::number(qRound64(kg * 1000)).rightJustified(6, '0') + "\x03";
}

// The devices and the run's hooks live on this thread: what they change
// comes as an event here.
using teste::esperarEvento;

// Swaps in a warning handler that collects each warning's text, and puts the previous handler back
// on destruction. textos is declared before anterior, so the list exists before the lambda that
// appends to it is installed.
struct CapturaAvisos {
    QStringList textos;
    perifericos::ManipuladorAviso anterior =
        perifericos::DefinirManipuladorAviso([this](const perifericos::Aviso &a) { textos << a.texto; });
    ~CapturaAvisos() { perifericos::DefinirManipuladorAviso(anterior); }
};

class PerifericosEstacaoTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The temporary folder is static, so XDG_RUNTIME_DIR stays
    // valid until the process ends. The demo data is loaded before the operator is granted its
    // lines.
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        // Closed ports keep their settings in the user's folder: ours.
        static QTemporaryDir pastaUsuario;
        qputenv("XDG_RUNTIME_DIR", pastaUsuario.path().toLocal8Bit());
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
    }

    // Every run's thread is joined before the next test (and before exit).
    void TearDown() override {
        // Joins the run threads, then delivers posted events, then deferred deletes. Objects
        // released with deleteLater are therefore gone before the next test builds its own.
        AguardarFimDasThreads(10'000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each test gets a fresh folder, fresh pseudo-terminal pairs and a server on a free localhost
    // port. The first arg fills %1 (reader path) and %2 (serial scale path), and the chained arg
    // fills %3 with the server port. Item 1 becomes the default serial scale and item 2 the
    // non-default network scale. Items above 2 are deleted so only these two remain.
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
        // The device names sort as the test needs: "a-..." before "b-...".
        leitor.criarLink(pasta.filePath(QStringLiteral("leitor")));
        balanca.criarLink(pasta.filePath(QStringLiteral("b-balanca")));
        outra.criarLink(pasta.filePath(QStringLiteral("a-outra")));
        sql(QStringLiteral(
                "UPDATE zelta_pcp.parametro_balanca SET porta_leitor = '%1', posicoes_estab = 1, posicoes_peso = 3, "
                "tamanho_string = 6, numero_decimais = 3, terminal_sem_porta_serial = 0 WHERE id_parametro_balanca = 1;"
                "DELETE FROM zelta_pcp.parametro_balanca_item WHERE id_parametro_balanca_item > 2;"
                "UPDATE zelta_pcp.parametro_balanca_item SET porta = '%2', padrao = 1, tamanho_buffer = 8 "
                "WHERE id_parametro_balanca_item = 1;"
                "UPDATE zelta_pcp.parametro_balanca_item SET ip_porta = %3, padrao = 0, tamanho_buffer = 8 "
                "WHERE id_parametro_balanca_item = 2;"
                "UPDATE zelta_pcp.linha_producao SET timeout_pesagem = 500 WHERE id_linha_producao = 2;")
                .arg(pasta.filePath(QStringLiteral("leitor")), pasta.filePath(QStringLiteral("b-balanca")))
                .arg(servidor.serverPort()));
    }

    std::shared_ptr<PerifericosEstacao> montar(const QString &estacao = QStringLiteral("ESTACAO-DEMO")) {
        auto p = CriarPerifericosEstacao(campos, QStringLiteral("Data_Base"));
        p->VerificarPerifericos(linha(2), Registro{}, estacao);
        return p;
    }

    QTemporaryDir pasta;
    ParPty leitor, balanca, outra;
    QTcpServer servidor;
    // Shared with the devices: what the reader and the scales send lands here, and the tests poll
    // it.
    std::shared_ptr<CamposCompartilhados> campos = std::make_shared<CamposCompartilhados>();
};

TEST_F(PerifericosEstacaoTest, LigaLeitorEBalancaDoItemPadrao) {
    auto p = montar();
    // Serial item at index 0, the network item after it.
    ASSERT_EQ(p->FListaDeBalanca().size(), 2u);
    EXPECT_TRUE(qobject_cast<perifericos::PortaSerial *>(p->FListaDeBalanca()[0]));
    EXPECT_TRUE(qobject_cast<perifericos::ClienteTcp *>(p->FListaDeBalanca()[1]));
    EXPECT_EQ(p->ComPortBalanca, p->FListaDeBalanca()[0]);
    ASSERT_TRUE(p->ComPortBalanca->conectado());
    ASSERT_TRUE(p->ComPortLeitor->conectado());
    EXPECT_EQ(p->parametroPeriferico().id_parametro_balanca_item.toInt32(), 1);

    // What the devices send reaches the fields, trimmed, whole.
    leitor.escrever("\x02  0000401012000000001" "01%05%\r\n");
    balanca.escrever(quadro(1.5));
    ASSERT_TRUE(esperarEvento([&] { return !campos->vRetornoComPortLeitor.ler().isEmpty(); }));
    EXPECT_EQ(campos->vRetornoComPortLeitor.ler(), QStringLiteral("000040101200000000101%05%"));
    ASSERT_TRUE(esperarEvento([&] { return !campos->vRetornoComPortBalanca.ler().isEmpty(); }));
    // The quadro(1.5) frame with STX and ETX trimmed: "S 001500".
    EXPECT_EQ(campos->vRetornoComPortBalanca.ler(), QStringLiteral("S 001500"));

    p->Fechar();
    EXPECT_FALSE(p->ComPortLeitor->conectado());
    EXPECT_FALSE(p->ComPortBalanca->conectado());
}

TEST_F(PerifericosEstacaoTest, DuasBalancasSeriaisOPadraoNoSeuIndice) {
    // The default item's port sorts second: the device list and INDICE
    // must agree on where it is. A null PADRAO sorts first, so it is the
    // default too.
    for (const QString &padrao : {QStringLiteral("1"), QStringLiteral("NULL")}) {
        SCOPED_TRACE(padrao.toStdString());
        // Deleting item 3 first lets the INSERT run again on the second pass. On the "1" pass,
        // item 1 gets padrao 0 and item 3 gets 1. On the "NULL" pass, item 1 gets 1 and item 3
        // gets NULL. Either way, item 3 on b-balanca is expected first.
        sql(QStringLiteral("DELETE FROM zelta_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 3;"
                           "UPDATE zelta_pcp.parametro_balanca_item SET porta = '%1', padrao = %2 "
                           "WHERE id_parametro_balanca_item = 1;"
                           "INSERT INTO zelta_pcp.parametro_balanca_item (id_parametro_balanca_item, "
                           "id_parametro_balanca, id_balanca, padrao, comunicacao, porta, bits_segundos, tamanho_buffer) "
                           "VALUES (3, 1, 1, %3, 'S', '%4', 9600, 8);")
                .arg(pasta.filePath(QStringLiteral("a-outra")), padrao == u"1" ? QStringLiteral("0") : QStringLiteral("1"),
                     padrao, pasta.filePath(QStringLiteral("b-balanca"))));
        auto p = montar();
        ASSERT_EQ(p->FListaDeBalanca().size(), 3u);
        EXPECT_EQ(p->itensBalanca().front().valor(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).toInt32(), 3);
        // The device list holds a-outra, b-balanca, then the network item, so the default serial
        // port is at index 1.
        EXPECT_EQ(p->ComPortBalanca, p->FListaDeBalanca()[1]);
        EXPECT_EQ(p->ComPortBalanca->caminhoDispositivo(), pasta.filePath(QStringLiteral("b-balanca")));
        EXPECT_EQ(p->parametroPeriferico().id_parametro_balanca_item.toInt32(), 3);
        balanca.escrever(quadro(2.25));
        ASSERT_TRUE(esperarEvento([&] { return campos->vRetornoComPortBalanca.ler() == u"S 002250"; }));
        // Cleared so the next pass waits for a frame of its own, not this one.
        campos->vRetornoComPortBalanca.definir({});
    }
}

TEST_F(PerifericosEstacaoTest, SemBalancaOuSemPortaSerialNaoHaExecucao) {
    CapturaAvisos avisos;
    // A station with no scale items aborts with the first warning. The serial-less terminal flag
    // then aborts with the second. Exactly these two warnings, in this order, are expected.
    EXPECT_THROW(montar(QStringLiteral("ESTACAO-SEM-BALANCA")), Abortar);
    sql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET terminal_sem_porta_serial = 1 WHERE id_parametro_balanca = 1"));
    EXPECT_THROW(montar(), Abortar);
    EXPECT_EQ(avisos.textos,
              QStringList({QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."),
                           QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique.")}));
}

TEST_F(PerifericosEstacaoTest, BalancaDeRedePerdidaVaiAoDialogoDeErro) {
    // Makes network item 2 the only default, so the TCP scale is the one in use.
    sql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca_item SET padrao = CASE id_parametro_balanca_item "
                       "WHEN 2 THEN 1 ELSE 0 END"));
    std::mutex m;
    QStringList erros;
    // Errors may be reported from another thread, so the list is guarded by the mutex.
    InstalarTratadorExcecoes([&](const std::exception &e) {
        std::lock_guard l(m);
        const auto *nosso = dynamic_cast<const Erro *>(&e);
        erros << (nosso ? nosso->mensagem() : QString::fromUtf8(e.what()));
    });
    auto p = montar();
    ASSERT_TRUE(p->ssClientBalanca->ativo());
    ASSERT_TRUE(esperarEvento([&] { return servidor.hasPendingConnections(); }));
    QTcpSocket *escala = servidor.nextPendingConnection();
    escala->write(quadro(3.0) + quadro(3.5));
    ASSERT_TRUE(esperarEvento([&] { return !campos->vRetornossClientBalanca.ler().isEmpty(); }));
    // The network scale's field keeps both frames as received, concatenated, with STX and ETX not
    // trimmed.
    EXPECT_EQ(campos->vRetornossClientBalanca.ler(), QString::fromLatin1(quadro(3.0) + quadro(3.5)));
    // Closing the server side of the connection is what must reach the error handler.
    escala->close();
    EXPECT_TRUE(esperarEvento([&] {
        std::lock_guard l(m);
        return !erros.isEmpty();
    }));
    // The handler captures locals by reference, so it is removed before they go out of scope.
    InstalarTratadorExcecoes({});
    EXPECT_TRUE(erros.value(0).startsWith(QStringLiteral("Erro de comunicação com a balança 127.0.0.1:%1")
                                              .arg(servidor.serverPort())))
        << erros.value(0).toStdString();
}

TEST_F(PerifericosEstacaoTest, ExecucaoNaLinhaDoLeitor) {
    // A whole run: the reader's reading and the scale's frames go through
    // the devices to the cycle, whose plugged step sees the box's string.
    struct Captura : teste::EtapasQueAceitam {
        // Runs on the automation thread and records each box's string under the mutex.
        Resultado<LoteCaixa> Lote(const CaixaVerificada &c, ContextoCiclo &) override {
            std::lock_guard l(m);
            strings << c.FRetorno;
            return {};
        }
        std::mutex m;
        QStringList strings;
    };
    auto captura = std::make_shared<Captura>();
    std::shared_ptr<EtapasCaixa> etapas = captura;

    ContextoExecucao c;
    c.linha = linha(2);
    c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
    c.campos = campos;
    QStringList progresso;
    c.progresso = [&](const QString &t) { progresso << t; };
    int finais = 0;
    auto t = MontarThreadLeitura(c, etapas);
    t->aoFinalizar = [&](ExecucaoAutomacao *) { ++finais; };
    ASSERT_TRUE(PerifericosDe(*t));
    auto *entrada = dynamic_cast<EntradaLeitor *>(&t->entrada());
    ASSERT_NE(entrada, nullptr);
    auto relogio = std::make_shared<teste::RelogioQueAvisa>();
    // A clock that reports its first wait lets the test send the reading only once the run is
    // waiting for it.
    entrada->definirRelogio(relogio);
    t->Iniciar();

    QTimer escala;
    // Writes an 18.75 kg frame every 50 ms, so a weight is there whenever the cycle reads the
    // scale.
    QObject::connect(&escala, &QTimer::timeout, [&] { balanca.escrever(quadro(18.75)); });
    escala.start(50);
    ASSERT_TRUE(esperarEvento([&] { return progresso.contains(QStringLiteral("ERP Disponível - Aguardando...")); }));
    // The reading goes once the run waits for it: "Aguardando" is posted
    // before the box starts, and the box's start drops what came before.
    ASSERT_TRUE(teste::esperarComEventos([&] { return relogio->esperarPrimeiraEspera(std::chrono::seconds(5)); }));
    leitor.escrever("\x02" "000040101200000001101%05%\r\n");
    // The cycle's step runs on the automation thread: no event here says so.
    ASSERT_TRUE(teste::esperarAte([&] {
        std::lock_guard l(captura->m);
        return !captura->strings.isEmpty();
    }));
    // The box string is the reading followed by the weight in grams: 18.75 kg gives 18750, so
    // "18750g" is appended.
    EXPECT_EQ(captura->strings.value(0), QStringLiteral("000040101200000001101%05%18750g"));
    EXPECT_TRUE(progresso.contains(QStringLiteral("Lendo Peso...")));
    escala.stop();

    // Told to stop while waiting for the next reading: the run ends, and
    // the devices are closed.
    t->Terminar();
    // aoFinalizar must run exactly once before the closed devices are checked.
    ASSERT_TRUE(esperarEvento([&] { return finais == 1; }));
    EXPECT_FALSE(PerifericosDe(*t)->ComPortLeitor->conectado());
    EXPECT_FALSE(PerifericosDe(*t)->ComPortBalanca->conectado());
}

} // namespace

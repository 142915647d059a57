// Links over real pseudo-terminals and loopback TCP, with the simulators
// started and stopped by these tests.
#include "Simuladores.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/Balanca.h"
#include "peripherals/ClienteTcp.h"
#include "peripherals/PacoteDados.h"
#include "peripherals/PortaSerial.h"
#include "peripherals/Portas.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/ProcessoFilho.h"
#include "support/SqlTeste.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

using namespace zelta;
using namespace zelta::perifericos;
using zelta::simuladores::ParPty;

namespace {

using teste::esperarEvento;
using teste::executar;
using teste::ProcessoFilho;

// Records every Aviso raised while the object lives, instead of showing it. The constructor keeps
// the handler it replaced and the destructor puts it back, so nested instances unwind in reverse
// order.
struct CapturaAvisos {
    std::vector<Aviso> avisos;
    ManipuladorAviso anterior;
    CapturaAvisos() {
        anterior = DefinirManipuladorAviso([this](const Aviso &a) { avisos.push_back(a); });
    }
    ~CapturaAvisos() { DefinirManipuladorAviso(anterior); }
    // Joins only the message texts, for failure output.
    QStringList textos() const {
        QStringList r;
        for (const Aviso &a : avisos) r << a.texto;
        return r;
    }
};

// A simulator process: its first line says where it listens ("SERIAL
// <device>" or "TCP <port>"); stopped by its own pid when the object goes.
class Simulador {
public:
    // Blocks up to five seconds for the simulator's first line. Anything other than two
    // space-separated words leaves tipo_ empty, and pronto() then reports false.
    Simulador(const QString &programa, const QStringList &args) : processo_(programa, args) {
        const QStringList partes = processo_.aguardarLinha({}, std::chrono::seconds(5)).split(u' ');
        if (partes.size() == 2) {
            tipo_ = partes.at(0);
            valor_ = partes.at(1);
        }
    }
    void parar() { processo_.parar(); }
    // Tests ASSERT on this before using valor(), so a simulator that never announced itself fails
    // fast.
    bool pronto() const { return !tipo_.isEmpty(); }
    QString valor() const { return valor_; }

private:
    ProcessoFilho processo_;
    QString tipo_, valor_;
};

// A loaded serial scale record at 9600 8N1 with no flow control. Tests change single fields from
// this base.
TParametrizacaoPeriferico balancaSerial(const QString &porta) {
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacao = porta;
    r.BitsSegundos = 9600;
    r.BitsDados = 8;
    r.BitsParada = 1;
    r.Paridade = ppNenhum;
    r.ControleFluxo = cfNenhum;
    r.balancaComunicacao = QStringLiteral("S");
    return r;
}

// Fixture for tests that touch real ports, the port settings file and lock files.
class Portas : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Our own runtime folder: PORT.INI of this program only.
        temporario_ = new QTemporaryDir();
        // The old value is kept for TearDownTestSuite. Meanwhile PastaTemporaria resolves under
        // this temporary folder, as PortIniGravadoSoAoFecharPortaConectada checks.
        tmpAnterior_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temporario_->path()));
    }
    static void TearDownTestSuite() {
        qputenv("XDG_RUNTIME_DIR", tmpAnterior_);
        delete temporario_;
    }
    void SetUp() override {
        // A fresh device folder per test. Bare port names are looked up there (see
        // NomeSemCaminhoProcuradoNaPastaDeDispositivos), so links made by one test cannot be found
        // by another.
        dispositivos_ = std::make_unique<QTemporaryDir>(temporario_->path() + QStringLiteral("/dev-XXXXXX"));
        DefinirPastaDispositivos(dispositivos_->path());
        // Removes PORT.INI, which closing a connected port writes. Without this, a file left by an
        // earlier test would feed the parameterless reader and scale cases.
        QFile::remove(PastaTemporaria() + NomeArquivoConfiguracaoPorta());
    }
    // Clears the device folder so later code looks up bare names in its usual place again.
    void TearDown() override { DefinirPastaDispositivos(QString()); }

    // A device name in our folder that no other program uses.
    static QString nomeDispositivo(int n) {
        // The pid makes the name unique among concurrent runs: pid 4321 with n 5 gives
        // "ttyUSB43215".
        return QStringLiteral("ttyUSB%1%2").arg(::getpid()).arg(n);
    }
    QString pasta() const { return dispositivos_->path(); }

    // Static and inline, so the suite and the derived Deteccao suite share one runtime folder and
    // one saved variable.
    static inline QTemporaryDir *temporario_ = nullptr;
    static inline QByteArray tmpAnterior_;
    std::unique_ptr<QTemporaryDir> dispositivos_;
};

// A reader at 9600 8N1 on the device, its readings after STX and ending
// with `fim` (none: the reader's quiet ends them).
TParametrizacaoPeriferico leitorEm(const QString &porta, const QString &fim = {}) {
    // A loaded reader record with only reader fields set; its parity keeps the record's default.
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacaoLeitor = porta;
    r.BitsSegundosLeitor = 9600;
    r.BitsDadosLeitor = 8;
    r.BitsParadaLeitor = 1;
    r.StringInicioLeitor = QString(QChar(2));
    r.StringFimLeitor = fim;
    return r;
}

} // namespace

// Rates the scale accepts are kept as given. Others are expected to fall back to 9600: 4000, 0 and
// 230400 here.
TEST_F(Portas, BaudRateDaBalancaNaListaEForaDela) {
    ParPty pty;
    const struct {
        int valor, esperado;
    } casos[] = {{19200, 19200}, {4000, 9600}, {256000, 256000}, {110, 110}, {0, 9600}, {230400, 9600}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.valor);
        PortaSerial porta;
        auto r = balancaSerial(pty.caminhoDispositivo());
        r.BitsSegundos = c.valor;
        CapturaAvisos avisos;
        EXPECT_TRUE(AbrirPortaBalanca(&porta, r)); // a rate out of the list still opens
        EXPECT_TRUE(porta.conectado());
        EXPECT_EQ(porta.baudRate(), c.esperado);
        // The fallback raises no warning.
        EXPECT_TRUE(avisos.avisos.empty());
        porta.fechar();
    }
}

// The reader has its own rate list: 38400 and 2400 stay, while 115200 and 57600 fall back to 9600.
TEST_F(Portas, ConfiguracoesDoLeitorESuaListaDeVelocidades) {
    ParPty pty;
    const struct {
        int valor, esperado;
    } casos[] = {{38400, 38400}, {2400, 2400}, {115200, 9600}, {57600, 9600}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.valor);
        PortaSerial porta;
        PacoteDados pacote;
        TParametrizacaoPeriferico r;
        r.Parametrizado = true;
        r.PortaComunicacaoLeitor = pty.caminhoDispositivo();
        r.BitsSegundosLeitor = c.valor;
        r.BitsDadosLeitor = 8;
        r.BitsParadaLeitor = 2;
        r.ParidadeLeitor = ppNenhum;
        EXPECT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
        EXPECT_EQ(porta.baudRate(), c.esperado);
        EXPECT_EQ(porta.stopBits(), QSerialPort::TwoStop);
        // Opening the reader also attaches the port to the packet splitter.
        EXPECT_EQ(pacote.comPort(), &porta);
        FecharPorta(&porta);
    }
}

// Each setting is applied to a port whose open fails, then read back from the port object.
TEST_F(Portas, BitsParidadeEFluxoNasConfiguracoesDaPorta) {
    // Checked on what the port reports: a pseudo-terminal would refuse some.
    CapturaAvisos avisos;
    // The port starts at Data8, so the 9 and 0 cases cannot tell a fallback to eight bits from
    // leaving the setting untouched.
    auto aplicar = [](auto ajuste) {
        PortaSerial porta;
        porta.setDataBits(QSerialPort::Data8);
        auto r = balancaSerial(QStringLiteral("TTYNAOEXISTE"));
        ajuste(r);
        AbrirPortaBalanca(&porta, r);
        // The port name does not exist, so AbrirPortaBalanca must still have applied the settings
        // before failing.
        EXPECT_FALSE(porta.conectado());
        return std::make_tuple(porta.dataBits(), porta.stopBits(), porta.parity(), porta.flowControl());
    };
    const struct {
        int bits;
        QSerialPort::DataBits esperado;
    } bits[] = {{5, QSerialPort::Data5}, {6, QSerialPort::Data6}, {7, QSerialPort::Data7},
                {8, QSerialPort::Data8}, {9, QSerialPort::Data8}, {0, QSerialPort::Data8}};
    // 5 to 8 map one to one; 9 and 0 must end as Data8.
    for (const auto &c : bits)
        EXPECT_EQ(std::get<0>(aplicar([&](auto &r) { r.BitsDados = c.bits; })), c.esperado) << c.bits;

    const struct {
        double valor;
        QSerialPort::StopBits esperado;
    } parada[] = {{1, QSerialPort::OneStop}, {1.5, QSerialPort::OneAndHalfStop}, {2, QSerialPort::TwoStop},
                  {2.5, QSerialPort::TwoStop}, {0, QSerialPort::TwoStop}};
    // Only 1 and 1.5 map to their own values; 2, 2.5 and 0 all come out as TwoStop.
    for (const auto &c : parada)
        EXPECT_EQ(std::get<1>(aplicar([&](auto &r) { r.BitsParada = c.valor; })), c.esperado) << c.valor;

    const struct {
        TParidadePeriferico valor;
        QSerialPort::Parity esperado;
    } paridade[] = {{ppNenhum, QSerialPort::NoParity}, {ppPar, QSerialPort::EvenParity},
                    {ppImpar, QSerialPort::OddParity}, {ppMarca, QSerialPort::MarkParity},
                    {ppEspaco, QSerialPort::SpaceParity}};
    // Each of the five parities maps to the matching QSerialPort value.
    for (const auto &c : paridade)
        EXPECT_EQ(std::get<2>(aplicar([&](auto &r) { r.Paridade = c.valor; })), c.esperado) << c.valor;

    const struct {
        TControleFluxo valor;
        QSerialPort::FlowControl esperado;
    } fluxo[] = {{cfNenhum, QSerialPort::NoFlowControl}, {cfHardware, QSerialPort::HardwareControl},
                 {cfSoftware, QSerialPort::SoftwareControl}};
    // The three flow controls map to none, hardware and software.
    for (const auto &c : fluxo)
        EXPECT_EQ(std::get<3>(aplicar([&](auto &r) { r.ControleFluxo = c.valor; })), c.esperado) << c.valor;
}

TEST_F(Portas, PortaInexistenteOcupadaOuDesconhecida) {
    CapturaAvisos avisos;
    PortaSerial balanca;
    // A missing port gives exactly one warning box, with the port name as given inside quotes.
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, balancaSerial(QStringLiteral("TTYUSB77"))));
    ASSERT_EQ(avisos.avisos.size(), 1u);
    EXPECT_EQ(avisos.avisos[0].texto,
              QStringLiteral("Porta de Comunicação parametrizada \"TTYUSB77\" não existe ou está indisponível."));
    EXPECT_EQ(avisos.avisos[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(avisos.avisos[0].tipo, TipoAviso::CaixaAdvertencia);
    EXPECT_FALSE(balanca.conectado());

    // No port named: nothing to open, nothing to say.
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, balancaSerial(QString())));
    // An empty name returns false without adding a warning, so the count stays at 1.
    EXPECT_EQ(avisos.avisos.size(), 1u);

    // A port that another port object holds counts as unavailable.
    ParPty pty;
    // dona opens the pty first, so any later open of the same device finds it held.
    PortaSerial dona;
    dona.setPorta(pty.caminhoDispositivo());
    dona.abrir();
    // A device already held by another port object must report as absent.
    EXPECT_FALSE(PortaExiste(pty.caminhoDispositivo()));
    PortaSerial leitor;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    // The name is upper-cased on purpose. The warning must quote it as given, and a later open
    // must still match the real lower-case path.
    r.PortaComunicacaoLeitor = pty.caminhoDispositivo().toUpper();
    EXPECT_FALSE(AbrirPortaLeitor(&leitor, nullptr, r));
    ASSERT_EQ(avisos.avisos.size(), 2u);
    EXPECT_EQ(avisos.avisos[1].texto, QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está "
                                                     "indisponível.").arg(pty.caminhoDispositivo().toUpper()));
    dona.fechar();
    // Upper-case lookup succeeds once the device is free, so name matching ignores letter case.
    EXPECT_TRUE(PortaExiste(pty.caminhoDispositivo().toUpper())); // names ignore letter case
    // The reader now opens under the upper-cased name without adding a warning.
    EXPECT_TRUE(AbrirPortaLeitor(&leitor, nullptr, r));

    // Neither a serial port nor a TCP client.
    const QString desconhecido = QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
    QObject outro;
    ClienteTcp cliente;
    // A plain QObject, a null pointer and a TCP client used as a reader each add the
    // unknown-device warning, taking the count from 2 to 5.
    EXPECT_FALSE(AbrirPortaBalanca(&outro, balancaSerial(QStringLiteral("X"))));
    EXPECT_FALSE(AbrirPortaBalanca(nullptr, balancaSerial(QStringLiteral("X"))));
    EXPECT_FALSE(AbrirPortaLeitor(&cliente, nullptr, r));
    ASSERT_EQ(avisos.avisos.size(), 5u);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(avisos.avisos[size_t(i)].texto, desconhecido);
    // Closing a null or unknown object must return quietly.
    FecharPorta(nullptr);
    FecharPorta(&outro);
}

TEST_F(Portas, NomeSemCaminhoProcuradoNaPastaDeDispositivos) {
    ParPty pty;
    // The link in the device folder stands in for a device name without a path.
    ASSERT_TRUE(pty.criarLink(pasta() + u'/' + nomeDispositivo(5)));
    PortaSerial porta;
    CapturaAvisos avisos;
    // Given as a bare upper-case name, the port must be found through that folder with no warning.
    EXPECT_TRUE(AbrirPortaBalanca(&porta, balancaSerial(nomeDispositivo(5).toUpper())));
    EXPECT_TRUE(avisos.avisos.empty());
    pty.escrever("abc");
    // esperarEvento keeps the event loop turning until lerTexto returns the three bytes written on
    // the other side.
    EXPECT_TRUE(esperarEvento([&] { return porta.lerTexto(10) == QStringLiteral("abc"); }));
}

// Thirty readings of 25 digits each, zero-padded. For i = 0 this is 123456789012345 padded to
// "0000000000123456789012345". Each is sent after STX and ended by CRLF.
TEST_F(Portas, LeitorSeparaPacotesEmQualquerFatiamento) {
    ParPty pty;
    PortaSerial porta;
    PacoteDados pacote;
    const TParametrizacaoPeriferico r = leitorEm(pty.caminhoDispositivo().toUpper(), QStringLiteral("\r\n"));
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    QStringList recebidos;
    QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });

    QStringList enviados;
    // The noise before the first STX must be dropped and must not shift the first packet.
    QByteArray fluxo = "ruido antes";
    for (int i = 0; i < 30; ++i) {
        const QString leitura = QStringLiteral("%1").arg(123456789012345LL + i * 7919LL, 25, 10, QChar(u'0'));
        enviados << leitura;
        fluxo += '\x02' + leitura.toLatin1() + "\r\n";
    }
    qsizetype lidos = 0;
    // Counts bytes the port has taken in, so the loop below can wait until a chunk has been read.
    QObject::connect(&porta, &PortaSerial::dadosRecebidos, [&](const QByteArray &d) { lidos += d.size(); });
    // A fixed seed makes the chunk sizes of 1 to 39 bytes, and so the cut points, the same on
    // every run.
    QRandomGenerator aleatorio(42);
    for (qsizetype i = 0; i < fluxo.size();) {
        const int n = aleatorio.bounded(1, 40);
        ASSERT_TRUE(pty.escrever(fluxo.mid(i, n)));
        i += n;
        // Now and then the port takes what has come before more is sent, so
        // frames reach the splitter cut at random places, not in one block.
        if (aleatorio.bounded(3) == 0) ASSERT_TRUE(esperarEvento([&] { return lidos >= std::min(i, fluxo.size()); }));
    }
    // Waits for at least as many packets as readings sent, then requires the same texts in the
    // same order.
    EXPECT_TRUE(esperarEvento([&] { return recebidos.size() >= enviados.size(); }));
    EXPECT_EQ(recebidos, enviados);
}

TEST_F(Portas, LimparBuffersComDadosAChegarNaoEnsurdeceAPorta) {
    // After each box the station clears its ports' buffers while the scale
    // keeps sending. A clear that runs after the event loop saw data waiting
    // on the port, and before the port read it, must drop that data and
    // leave the port listening, not deaf for the rest of the day.
    int tubo[2];
    // Non-blocking, so the drain loop below ends on EAGAIN instead of blocking once the pipe is
    // empty.
    ASSERT_EQ(::pipe2(tubo, O_CLOEXEC | O_NONBLOCK), 0);
    ParPty pty;
    PortaSerial porta;
    // Registered before the port's own: in a turn of the loop that finds
    // both ready, it runs first.
    QSocketNotifier gatilho(tubo[0], QSocketNotifier::Read);
    // The handler is what the station does after each box: clear the port while data is pending
    // for it.
    QObject::connect(&gatilho, &QSocketNotifier::activated, [&] {
        porta.limparBuffers();
        // Drained as an event loop does: the last read fails with EAGAIN.
        char c;
        while (::read(tubo[0], &c, 1) > 0) {
        }
    });
    PacoteDados pacote;
    const TParametrizacaoPeriferico r = leitorEm(pty.caminhoDispositivo().toUpper(), QStringLiteral("\r\n"));
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    QStringList recebidos;
    QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
    // A first packet proves the link works before the race is staged.
    ASSERT_TRUE(pty.escrever("\x02" "primeiro\r\n"));
    ASSERT_TRUE(esperarEvento([&] { return recebidos.contains(QStringLiteral("primeiro")); }));

    ASSERT_TRUE(pty.escrever("\x02" "durante\r\n"));
    // Waits until "durante" is waiting on the device, then writes to the pipe. One processEvents
    // turn then finds both sources ready and runs the clear before the port reads.
    ASSERT_TRUE(pty.dispositivoLegivel(5000));
    ASSERT_EQ(::write(tubo[1], "x", 1), 1);
    QCoreApplication::processEvents();

    // Data sent after the clear must still arrive; a port left deaf would never deliver "depois".
    ASSERT_TRUE(pty.escrever("\x02" "depois\r\n"));
    EXPECT_TRUE(esperarEvento([&] { return recebidos.contains(QStringLiteral("depois")); }));
    // The packet pending during the clear must be gone.
    EXPECT_FALSE(recebidos.contains(QStringLiteral("durante"))); // cleared
    ::close(tubo[0]);
    ::close(tubo[1]);
}

// The simulator makes the link itself and sends a and b in turn every 30 ms, each framed by STX
// and CRLF.
TEST_F(Portas, LeitorSimuladoEntregaLeiturasDe25Caracteres) {
    const QString link = pasta() + u'/' + nomeDispositivo(8);
    const QString a = QStringLiteral("0001234560000000001000000"), b = QStringLiteral("0009876540000000002000000");
    Simulador leitor(QStringLiteral(ZELTA_SIM_LEITOR),
                     {QStringLiteral("--link"), link, QStringLiteral("--inicio"), QStringLiteral("\\x02"),
                      QStringLiteral("--fim"), QStringLiteral("\\r\\n"), QStringLiteral("--leituras"), a + u',' + b,
                      QStringLiteral("--intervalo"), QStringLiteral("30")});
    ASSERT_TRUE(leitor.pronto());
    // A bare upper-cased name, found through the device folder where the simulator made its link.
    const TParametrizacaoPeriferico r = leitorEm(nomeDispositivo(8).toUpper(), QStringLiteral("\r\n"));
    PortaSerial porta;
    PacoteDados pacote;
    QStringList recebidos;
    QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    // Four readings ensure both texts have been seen, each exactly 25 characters long.
    ASSERT_TRUE(esperarEvento([&] { return recebidos.size() >= 4; }));
    for (const QString &t : recebidos) {
        EXPECT_EQ(t.size(), 25);
        EXPECT_TRUE(t == a || t == b) << t.toStdString();
    }
    // Consecutive packets differ, since the simulator alternates the two readings.
    EXPECT_NE(recebidos.at(0), recebidos.at(1));
    FecharPorta(&porta);
}

TEST_F(Portas, LeitorSimuladoSemTextoDeFimEComLeituraCurta) {
    // Points ZELTA_CONFIG at a file that does not exist, so the silence timeout is the default.
    // Restaurar puts the old value back even if an ASSERT ends the test early.
    const QByteArray configAnterior = qgetenv("ZELTA_CONFIG");
    qputenv("ZELTA_CONFIG", QFile::encodeName(pasta() + QStringLiteral("/sem-configuracao.ini")));
    struct Restaurar {
        QByteArray v;
        ~Restaurar() { qputenv("ZELTA_CONFIG", v); }
    } restaurar{configAnterior};
    const QString link = pasta() + u'/' + nomeDispositivo(9);
    // The second reading is 24 characters long and must be delivered as it is, not held back
    // waiting for a 25th.
    const QString a = QStringLiteral("0001234560000000001000000"), curta = QStringLiteral("000123456000000000200000");
    // An empty stop text and 300 ms between readings: only the gaps end each packet.
    Simulador leitor(QStringLiteral(ZELTA_SIM_LEITOR),
                     {QStringLiteral("--link"), link, QStringLiteral("--fim"), QString(), QStringLiteral("--leituras"),
                      a + u',' + curta, QStringLiteral("--intervalo"), QStringLiteral("300")});
    ASSERT_TRUE(leitor.pronto());
    // The full path this time, with no stop text, so the reader relies on silence.
    const TParametrizacaoPeriferico r = leitorEm(link);
    PortaSerial porta;
    PacoteDados pacote;
    QStringList recebidos;
    QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    ASSERT_TRUE(esperarEvento([&] { return recebidos.size() >= 2; }));
    // The list repeats; it may be picked up at either reading.
    const qsizetype i = recebidos.at(0) == a ? 0 : 1;
    EXPECT_EQ(recebidos.at(i), a);
    // After a, the short reading must come next in the order the simulator sends them.
    ASSERT_TRUE(esperarEvento([&] { return recebidos.size() >= i + 2; }));
    EXPECT_EQ(recebidos.at(i + 1), curta);
    FecharPorta(&porta);
}

// Each case is fed in every slice size from 1 byte to the whole stream. Packets and the pending
// tail must be the same for every size, so no marker may be missed when cut across calls.
TEST(PacoteDadosSemPorta, InicioEFimEmCadaFatiamento) {
    const struct {
        const char *inicio, *fim, *fluxo;
        QStringList esperados;
        const char *pendente;
    } casos[] = {
        {"\x02", "\x03", "lixo\x02" "AAA\x03zz\x02" "BBB\x03", {"AAA", "BBB"}, ""},
        {"<<", ">>", "x<<A1>>y<<B2>><<C", {"A1", "B2"}, "<<C"},
        {"", "\r\n", "A\r\nBB\r\n\r\nC", {"A", "BB", ""}, "C"},
        {"#", "", "zz#A#BC#D", {"A", "BC"}, "#D"},
        {"\x02", "\x03", "\x02" "AB\x02" "CD\x03", {"CD"}, ""}, // a start again: the packet restarts
        {"STX", "ETX", "SSTXaETXST", {"a"}, "ST"},
    };
    // Cases: with "#" and no end, "zz#A#BC#D" gives A and BC, each start ending the packet before
    // it, and "#D" stays pending. With STX/ETX markers, "SSTXaETXST" skips the stray S, yields "a"
    // and keeps the partial "ST". Two CRLFs in a row give an empty packet.
    for (const auto &c : casos) {
        const QByteArray fluxo(c.fluxo);
        for (int fatia = 1; fatia <= fluxo.size(); ++fatia) {
            SCOPED_TRACE(std::string(c.fluxo) + " fatia " + std::to_string(fatia));
            PacoteDados p;
            p.setStartString(QString::fromLatin1(c.inicio));
            p.setStopString(QString::fromLatin1(c.fim));
            QStringList recebidos;
            QObject::connect(&p, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
            // Steps through the stream in slices of fatia bytes; the last slice may be shorter.
            for (qsizetype i = 0; i < fluxo.size(); i += fatia) p.receber(fluxo.mid(i, fatia));
            EXPECT_EQ(recebidos, c.esperados);
            EXPECT_EQ(p.pendente(), QString::fromLatin1(c.pendente));
        }
    }
}

// With neither marker, each received block is one packet as it came.
TEST(PacoteDadosSemPorta, SemInicioNemFimCadaBlocoEUmPacoteEPendenteLimitado) {
    PacoteDados p;
    QStringList recebidos;
    QObject::connect(&p, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
    p.receber("abc");
    p.receber("de");
    EXPECT_EQ(recebidos, (QStringList{QStringLiteral("abc"), QStringLiteral("de")}));

    PacoteDados semFim;
    semFim.setStartString(QStringLiteral("<"));
    semFim.setStopString(QStringLiteral(">"));
    // A start followed by 20000 bytes with no stop must not grow pending past kMaximoPendente.
    semFim.receber("<" + QByteArray(20000, 'x'));
    EXPECT_LE(semFim.pendente().size(), PacoteDados::kMaximoPendente);
}

// Checks where the port settings file lives and that only closing a connected port writes it.
TEST_F(Portas, PortIniGravadoSoAoFecharPortaConectada) {
    const QString ini = PastaTemporaria() + NomeArquivoConfiguracaoPorta();
    // The runtime folder is set by the fixture, so the file lives under the test's temporary
    // folder.
    EXPECT_TRUE(PastaTemporaria().startsWith(temporario_->path()));
    EXPECT_TRUE(PastaTemporaria().endsWith(QStringLiteral("/KALVORIN/")));
    EXPECT_TRUE(QDir(PastaTemporaria()).exists());
    const QFileDevice::Permissions outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The folder must grant nothing to group or others.
    EXPECT_FALSE(QFileInfo(PastaTemporaria()).permissions() & outros); // the user's own

    PortaSerial porta;
    porta.setPorta(QStringLiteral("/dev/null-nao"));
    // Closing a port that never connected writes no file.
    FecharPorta(&porta);
    EXPECT_FALSE(QFile::exists(ini));

    ParPty pty;
    auto r = balancaSerial(pty.caminhoDispositivo());
    r.BitsSegundos = 19200;
    r.BitsParada = 2;
    r.ControleFluxo = cfSoftware;
    // Opening alone writes nothing; the file appears only after this port is closed while
    // connected.
    ASSERT_TRUE(AbrirPortaBalanca(&porta, r));
    EXPECT_FALSE(QFile::exists(ini));
    FecharPorta(&porta);
    EXPECT_FALSE(porta.conectado());
    ASSERT_TRUE(QFile::exists(ini));
    {
        QSettings s(ini, QSettings::IniFormat);
        EXPECT_EQ(s.value(QStringLiteral("Port")).toString(), pty.caminhoDispositivo());
        EXPECT_EQ(s.value(QStringLiteral("BaudRate")).toInt(), 19200);
        // Stop bits are stored as the text "2", and parity and flow control as the words "None"
        // and "Software".
        EXPECT_EQ(s.value(QStringLiteral("StopBits")).toString(), QStringLiteral("2"));
        EXPECT_EQ(s.value(QStringLiteral("DataBits")).toInt(), 8);
        EXPECT_EQ(s.value(QStringLiteral("Parity")).toString(), QStringLiteral("None"));
        EXPECT_EQ(s.value(QStringLiteral("FlowControl")).toString(), QStringLiteral("Software"));
    }

    // A reader without parameters opens the port the file names.
    PortaSerial leitor;
    CapturaAvisos avisos;
    // An unloaded record makes the reader open the port named in the file, with the file's rate
    // and flow control.
    EXPECT_TRUE(AbrirPortaLeitor(&leitor, nullptr, TParametrizacaoPeriferico{}));
    EXPECT_EQ(leitor.porta(), pty.caminhoDispositivo());
    EXPECT_EQ(leitor.baudRate(), 19200);
    EXPECT_EQ(leitor.flowControl(), QSerialPort::SoftwareControl);
    // The scale without parameters loads the file but opens nothing.
    PortaSerial balanca;
    // The scale with an unloaded record takes the file's settings but opens nothing and returns
    // false. Neither case raises a warning.
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, TParametrizacaoPeriferico{}));
    EXPECT_EQ(balanca.baudRate(), 19200);
    EXPECT_FALSE(balanca.conectado());
    EXPECT_TRUE(avisos.avisos.empty());
}

// With XDG_RUNTIME_DIR empty or naming a missing folder, the folder must be KALVORIN under
// XDG_CACHE_HOME, and it is created there.
TEST_F(Portas, PastaTemporariaSemPastaDeSessaoVaiParaOCacheDoUsuario) {
    QTemporaryDir cache;
    const QByteArray sessao = qgetenv("XDG_RUNTIME_DIR"), cacheAnterior = qgetenv("XDG_CACHE_HOME");
    // Kept apart from the value so an unset variable is unset again afterwards and not left empty.
    const bool tinhaCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    for (const QByteArray &semSessao : {QByteArray(), QFile::encodeName(cache.path() + QStringLiteral("/nao-existe"))}) {
        qputenv("XDG_RUNTIME_DIR", semSessao);
        EXPECT_EQ(PastaTemporaria(), cache.path() + QStringLiteral("/KALVORIN/"));
    }
    EXPECT_TRUE(QDir(cache.path() + QStringLiteral("/KALVORIN")).exists());
    qputenv("XDG_RUNTIME_DIR", sessao);
    if (tinhaCache)
        qputenv("XDG_CACHE_HOME", cacheAnterior);
    else
        qunsetenv("XDG_CACHE_HOME");
    // With the fixture's value restored, the folder is back under the runtime folder.
    EXPECT_TRUE(PastaTemporaria().startsWith(temporario_->path()));
}

// --- lock files of other programs

TEST_F(Portas, TravaDeProcessoVivoOcupaAPortaEDeProcessoMortoEDescartada) {
    ParPty pty;
    // Empty means no writable lock folder on this machine, and the test is skipped.
    const QString trava = ArquivoTravaPorta(pty.caminhoDispositivo());
    if (trava.isEmpty()) GTEST_SKIP() << "no lock folder we may write to";
    const QString link = pasta() + u'/' + nomeDispositivo(3); // as a udev name or a by-id path
    ASSERT_TRUE(pty.criarLink(link));
    // Deletes the lock file on every exit path, so a failed check cannot leave the device locked
    // for later tests.
    struct Remover {
        QString f;
        ~Remover() { QFile::remove(f); }
    } remover{trava};

    // A live process of ours holds the lock, in both formats tools write.
    QProcess vivo;
    // cat waits on its input, so it lives until killed.
    vivo.start(QStringLiteral("cat"), {}); // lives until killed: it waits on its input
    ASSERT_TRUE(vivo.waitForStarted(5000));
    const qint64 pidVivo = vivo.processId();
    const int binario = int(pidVivo);
    // Two lock formats: the pid as text right-aligned to ten characters plus newline (4321 gives
    // six spaces, "4321" and "\n"), and the pid's raw int bytes.
    const QByteArray formatos[] = {QByteArray::number(pidVivo).rightJustified(10, ' ') + '\n',
                                   QByteArray(reinterpret_cast<const char *>(&binario), sizeof binario)};
    for (const QByteArray &conteudo : formatos) {
        SCOPED_TRACE(conteudo.toHex().toStdString());
        QFile f(trava);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
        f.close();
        // Old enough that the serial library alone would call it stale.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Back-dated an hour, so only the live pid can keep the lock in force.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        f.close();
        EXPECT_FALSE(PortaExiste(pty.caminhoDispositivo()));
        EXPECT_FALSE(PortaExiste(link)); // the lock is under the real device's name
        PortaSerial porta;
        porta.setPorta(pty.caminhoDispositivo());
        // Opening must fail with ErroPortaSerial and leave the live process's lock in place.
        EXPECT_THROW(porta.abrir(), ErroPortaSerial);
        EXPECT_TRUE(QFile::exists(trava));
    }

    // The process ends (ended and reaped by us): its lock is stale.
    vivo.kill();
    ASSERT_TRUE(vivo.waitForFinished(5000));
    EXPECT_TRUE(PortaExiste(pty.caminhoDispositivo()));
    EXPECT_FALSE(QFile::exists(trava));
    {
        QFile f(trava);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A dead pid with extra lines after it; abrir must get past this stale lock on its own,
        // without PortaExiste first.
        f.write(QByteArray::number(pidVivo) + "\nprograma\nmaquina\n");
    }
    PortaSerial porta;
    porta.setPorta(pty.caminhoDispositivo());
    EXPECT_NO_THROW(porta.abrir());
    EXPECT_TRUE(porta.conectado());
    porta.fechar();

    // Unreadable: busy while fresh, stale once old.
    {
        QFile f(trava);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Content that is no pid: a fresh file counts as busy, and the same file back-dated a
        // minute counts as stale and is removed.
        f.write("???");
    }
    EXPECT_FALSE(PortaExiste(pty.caminhoDispositivo()));
    {
        QFile f(trava);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(PortaExiste(pty.caminhoDispositivo()));
    EXPECT_FALSE(QFile::exists(trava));
}

// --- a reader without a stop text

TEST_F(Portas, LeitorSemTextoDeFimEntregaCadaLeituraNoSilencio) {
    // The settings file does not exist yet, so the first open uses kFimPorSilencioLeitorPadraoMs.
    QTemporaryDir config;
    const QString ini = config.path() + QStringLiteral("/modulo.ini");
    const QByteArray configAnterior = qgetenv("ZELTA_CONFIG");
    qputenv("ZELTA_CONFIG", QFile::encodeName(ini));
    struct Restaurar {
        QByteArray v;
        ~Restaurar() { qputenv("ZELTA_CONFIG", v); }
    } restaurar{configAnterior};

    ParPty pty;
    TParametrizacaoPeriferico r = leitorEm(pty.caminhoDispositivo());
    PortaSerial porta;
    PacoteDados pacote;
    QStringList recebidos;
    QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r)); // no settings file: the default
    EXPECT_EQ(pacote.fimPorSilencio(), kFimPorSilencioLeitorPadraoMs);

    const QString n1 = QStringLiteral("0001234560000000001000000"), n2 = QStringLiteral("0001234560000000002000000");
    ASSERT_TRUE(pty.escrever('\x02' + n1.toLatin1()));
    ASSERT_TRUE(esperarEvento([&] { return !recebidos.isEmpty(); }));
    // n1 arrives alone before n2 is written, so silence alone ended the packet and nothing stays
    // pending.
    EXPECT_EQ(recebidos, QStringList{n1}); // on its own, before reading 2 exists
    EXPECT_TRUE(pacote.pendente().isEmpty());
    ASSERT_TRUE(pty.escrever('\x02' + n2.toLatin1()));
    ASSERT_TRUE(esperarEvento([&] { return recebidos.size() == 2; }));
    EXPECT_EQ(recebidos, (QStringList{n1, n2}));
    FecharPorta(&porta);

    // The setting; a reader with a stop text never ends packets on silence.
    {
        QSettings s(ini, QSettings::IniFormat);
        // The QSettings scope ends before the next open, so the 250 ms value is on disk when
        // AbrirPortaLeitor reads it.
        s.setValue(QStringLiteral("leitor/fim_por_silencio_ms"), 250);
    }
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    EXPECT_EQ(pacote.fimPorSilencio(), 250);
    FecharPorta(&porta);
    r.StringFimLeitor = QStringLiteral("\r\n");
    ASSERT_TRUE(AbrirPortaLeitor(&porta, &pacote, r));
    // With a stop text set, silence never ends a packet and the timeout is 0.
    EXPECT_EQ(pacote.fimPorSilencio(), 0);
    FecharPorta(&porta);
}

// Reuses the Portas setup for folders, then adds header 7000 with default item 7001, which has
// detection on and a stored port.
class Deteccao : public Portas {
protected:
    static void SetUpTestSuite() {
        Portas::SetUpTestSuite();
        executar(QStringLiteral("insert into zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa,"
                                " estacao) values (7000, 1, 'EST-DETECTA')"));
        executar(QStringLiteral("insert into zelta_pcp.parametro_balanca_item (id_parametro_balanca_item,"
                                " id_parametro_balanca, padrao, comunicacao, porta, detectar_porta_serial, bits_segundos)"
                                " values (7001, 7000, 1, 'S', 'antiga', 1, 9600)"));
    }
    // The port as stored in the database, read fresh each call.
    static QString portaGravada() {
        return teste::valorTexto(QStringLiteral("select porta from zelta_pcp.parametro_balanca_item"
                                                " where id_parametro_balanca_item = 7001"));
    }
    // Stores the given port on item 7001 and reloads the record as the station would. Because of
    // this, the loaded PortaComunicacao is upper-cased (see the next test).
    TParametrizacaoPeriferico registro(const QString &porta) {
        db::Query q;
        q.setSql(QStringLiteral("update zelta_pcp.parametro_balanca_item set porta = :porta"
                                " where id_parametro_balanca_item = 7001"));
        q.paramByName(QStringLiteral("porta")).setText(porta);
        q.execSql();
        auto r = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-DETECTA"), 7001);
        EXPECT_TRUE(r.Parametrizado);
        return r;
    }
};

TEST_F(Deteccao, BalancaMudouDePortaEANovaEGravada) {
    // configurada and the two links are ptys with nobody writing, so only the simulator's link
    // answers.
    ParPty configurada, muda0, muda1;
    ASSERT_TRUE(muda0.criarLink(pasta() + u'/' + nomeDispositivo(0)));
    ASSERT_TRUE(muda1.criarLink(pasta() + u'/' + nomeDispositivo(1)));
    const QString nova = pasta() + u'/' + nomeDispositivo(2);
    // The simulator makes the third link and sends stable 3.2 frames every 20 ms.
    Simulador balanca(QStringLiteral(ZELTA_SIM_BALANCA),
                      {QStringLiteral("--link"), nova, QStringLiteral("--intervalo"), QStringLiteral("20"),
                       QStringLiteral("--roteiro"), QStringLiteral("estavel:3.2:1000")});
    ASSERT_TRUE(balanca.pronto());

    const auto r = registro(configurada.caminhoDispositivo());
    EXPECT_EQ(r.PortaComunicacao, configurada.caminhoDispositivo().toUpper());
    PortaSerial porta;
    CapturaAvisos avisos;
    ASSERT_TRUE(AbrirPortaBalanca(&porta, r));
    // Detection must move the open port to the link that sends frames and store that path, not
    // upper-cased, without any warning.
    DetectarPortaSerialBalanca(r, &porta);
    EXPECT_TRUE(avisos.avisos.empty()) << avisos.textos().join(u'|').toStdString();
    EXPECT_EQ(porta.porta(), nova);
    EXPECT_TRUE(porta.conectado());
    EXPECT_EQ(portaGravada(), nova);

    // The next start finds the scale on the stored port and stores nothing.
    executar(QStringLiteral("update zelta_pcp.parametro_balanca_item set detectar_porta_serial = 1"
                            " where id_parametro_balanca_item = 7001"));
    auto depois = CarregaParametrizacaoPeriferico(1, QStringLiteral("EST-DETECTA"), 7001);
    FecharPorta(&porta);
    ASSERT_TRUE(AbrirPortaBalanca(&porta, depois));
    // 'marcador' would be overwritten by any store. It staying put shows that a scale found on the
    // stored port stores nothing.
    executar(QStringLiteral("update zelta_pcp.parametro_balanca_item set porta = 'marcador'"
                            " where id_parametro_balanca_item = 7001"));
    DetectarPortaSerialBalanca(depois, &porta);
    EXPECT_EQ(portaGravada(), QStringLiteral("marcador"));
    EXPECT_EQ(porta.porta(), depois.PortaComunicacao);
    EXPECT_TRUE(avisos.avisos.empty());
}

// No port answers: one warning dialog, the stored port unchanged, and the port left open on the
// last link probed (device 1).
TEST_F(Deteccao, NenhumaPortaRespondeAvisaENaoGrava) {
    ParPty configurada, muda0, muda1;
    ASSERT_TRUE(muda0.criarLink(pasta() + u'/' + nomeDispositivo(0)));
    ASSERT_TRUE(muda1.criarLink(pasta() + u'/' + nomeDispositivo(1)));
    const auto r = registro(configurada.caminhoDispositivo());
    PortaSerial porta;
    CapturaAvisos avisos;
    AbrirPortaBalanca(&porta, r);
    DetectarPortaSerialBalanca(r, &porta);
    ASSERT_EQ(avisos.avisos.size(), 1u);
    EXPECT_EQ(avisos.avisos[0].texto, QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                                                     "ligada e conectada na Estação de Trabalho!!"));
    EXPECT_EQ(avisos.avisos[0].tipo, TipoAviso::DialogoAviso);
    EXPECT_EQ(portaGravada(), configurada.caminhoDispositivo());
    EXPECT_EQ(porta.porta(), pasta() + u'/' + nomeDispositivo(1)); // left on the last probed
    EXPECT_TRUE(porta.conectado());

    // Detection off: the port is not probed at all.
    auto semDeteccao = r;
    // Detection off: the port object is not opened and no warning is added.
    semDeteccao.detectar_porta_serial = 0;
    PortaSerial outra;
    DetectarPortaSerialBalanca(semDeteccao, &outra);
    EXPECT_FALSE(outra.conectado());
    EXPECT_EQ(avisos.avisos.size(), 1u);
}

TEST_F(Deteccao, GravacaoDaPortaNoServidor) {
    // Item 7001 must exist for the first store to land.
    auto r = registro(QStringLiteral("x"));
    GravarPortaSerialBalanca(r, QStringLiteral("/dev/ttyACM3"));
    EXPECT_EQ(portaGravada(), QStringLiteral("/dev/ttyACM3"));
    // Blank text stores nothing.
    GravarPortaSerialBalanca(r, QStringLiteral("   ")); // blank: nothing is stored
    EXPECT_EQ(portaGravada(), QStringLiteral("/dev/ttyACM3"));
    r.id_parametro_balanca_item = Variant(4242.0);
    // An item id with no row must raise DatabaseError and not pass silently.
    EXPECT_THROW(GravarPortaSerialBalanca(r, QStringLiteral("ttyS0")), db::DatabaseError);
}

// --- TCP scale

TEST_F(Portas, BalancaTcpConectaEEntregaQuadros) {
    // The simulator announces "TCP <port>", and valor() returns that port.
    Simulador simulador(QStringLiteral(ZELTA_SIM_BALANCA),
                        {QStringLiteral("--tcp"), QStringLiteral("--roteiro"), QStringLiteral("estavel:7.5:1000"),
                         QStringLiteral("--intervalo"), QStringLiteral("20")});
    ASSERT_TRUE(simulador.pronto());
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.balancaComunicacao = QStringLiteral("I");
    r.balancaIP = QStringLiteral("127.0.0.1");
    r.balancaIpPorta = quint16(simulador.valor().toUInt());

    ClienteTcp cliente;
    TBalanca balanca;
    // Layout of the simulator's frames once STX and ETX are gone (see the last test): position 2
    // holds the S or M mark and positions 4 to 9 hold six digits. 012345 with three decimals reads
    // 12.345.
    balanca.CaracterInicioString = 2;
    balanca.TamanhoBuffer = 16;
    balanca.PosicaoInicioPeso = 4;
    balanca.TamanhoPeso = 6;
    balanca.CasasDecimaisPeso = 3;
    balanca.PosicaoCaracterEstabilizacao = 2;
    balanca.CaracterPesoEstavel = QStringLiteral("S");
    balanca.UtilizaEstabilizacaoBalanca = 1;
    int quadros = 0;
    // geraStringLeitura gathers incoming text and returns a non-empty frame only once one is
    // complete; only those frames are counted.
    QObject::connect(&cliente, &ClienteTcp::dadosRecebidos, [&](const QString &t) {
        const QString q = balanca.geraStringLeitura(t);
        if (!q.isEmpty()) {
            balanca.processarString(q);
            ++quadros;
        }
    });
    CapturaAvisos avisos;
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, r)); // true only for a serial port
    // Checking the link after the async connect must succeed with no warning.
    EXPECT_TRUE(VerificarConexaoBalanca(&cliente));
    EXPECT_TRUE(avisos.avisos.empty());
    EXPECT_TRUE(esperarEvento([&] { return quadros >= 3; }));
    // Compared as long double, 7.5 being exact in binary.
    EXPECT_TRUE(balanca.Peso() == 7.5L);
    EXPECT_TRUE(balanca.PesoEstavel());
    FecharPorta(&cliente);
    EXPECT_FALSE(cliente.ativo());
    EXPECT_EQ(cliente.estado(), QAbstractSocket::UnconnectedState);
}

// A failed connect warns only when the link is checked, naming the address as "ip:port".
TEST_F(Portas, BalancaTcpFalhaAoConectarEPerdaDaConexao) {
    CapturaAvisos avisos;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.balancaIP = QStringLiteral("127.0.0.1");
    {
        // The server is closed when the block ends, so the port was free a moment ago and now
        // refuses connections.
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
        r.balancaIpPorta = livre.serverPort();
    } // closed: nobody listens there now
    ClienteTcp cliente;
    AbrirPortaBalanca(&cliente, r);
    EXPECT_TRUE(avisos.avisos.empty());
    EXPECT_FALSE(VerificarConexaoBalanca(&cliente));
    ASSERT_EQ(avisos.avisos.size(), 1u);
    EXPECT_EQ(avisos.avisos[0].texto, QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe "
                                                     "ou está indisponível.").arg(r.balancaIpPorta));

    // A scale that drops the link after three frames.
    Simulador simulador(QStringLiteral(ZELTA_SIM_BALANCA),
                        {QStringLiteral("--tcp"), QStringLiteral("--roteiro"),
                         QStringLiteral("estavel:1:3;fechar;silencio:60000"), QStringLiteral("--intervalo"),
                         QStringLiteral("20")});
    ASSERT_TRUE(simulador.pronto());
    r.balancaIpPorta = quint16(simulador.valor().toUInt());
    QStringList erros;
    QObject::connect(&cliente, &ClienteTcp::erroConexao, [&](const QString &e) { erros << e; });
    AbrirPortaBalanca(&cliente, r);
    // Losing the link must emit erroConexao, leave the client inactive, and make the next check
    // warn once more.
    EXPECT_TRUE(esperarEvento([&] { return !erros.isEmpty(); }));
    EXPECT_FALSE(cliente.ativo());
    EXPECT_FALSE(VerificarConexaoBalanca(&cliente));
    ASSERT_EQ(avisos.avisos.size(), 2u);
    EXPECT_EQ(avisos.avisos[1].texto, QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe "
                                                     "ou está indisponível.").arg(r.balancaIpPorta));
}

TEST_F(Portas, BalancaTcpSemEnderecoAvisaComOErro) {
    CapturaAvisos avisos;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.balancaIpPorta = 5000;
    ClienteTcp cliente;
    // With no address, opening must fail at once with the port and the reason in the warning.
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, r));
    ASSERT_EQ(avisos.avisos.size(), 1u);
    EXPECT_EQ(avisos.avisos[0].texto,
              QStringLiteral("Não foi possível abrir a porta de comunicação \":5000\rEndereço do servidor não informado."));
    EXPECT_EQ(avisos.avisos[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_FALSE(cliente.ativo());
}

// --- the simulators' own pieces

TEST(Simuladores, QuadroERoteiro) {
    zelta::simuladores::FormatoQuadro f;
    // The default format puts S for a stable weight and M for an unstable one; 12.345 gives the
    // digits 012345.
    EXPECT_EQ(zelta::simuladores::montarQuadro(f, 12.345, true), QByteArray("\x02 S 012345       \x03"));
    EXPECT_EQ(zelta::simuladores::montarQuadro(f, 0.5, false), QByteArray("\x02 M 000500       \x03"));
    // An unknown step name must throw invalid_argument.
    EXPECT_THROW(zelta::simuladores::lerRoteiro(QStringLiteral("voar:3")), std::invalid_argument);
    zelta::simuladores::Roteiro r(f, zelta::simuladores::lerRoteiro(QStringLiteral("assentando:2:3;lixo:2;silencio:40")),
                                  false);
    TBalanca b;
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    zelta::simuladores::Acao a;
    QList<bool> aceitos;
    while (r.proxima(a)) {
        if (a.tipo != zelta::simuladores::Acao::Enviar) {
            EXPECT_EQ(a.milissegundos, 40);
            continue;
        }
        // Strips the first and last bytes, the STX and ETX, as the scale's reading code would.
        b.processarString(QString::fromLatin1(a.dados.mid(1, a.dados.size() - 2)));
        aceitos << b.StringProcessada;
    }
    // The three assentando frames are accepted and the two lixo frames rejected; each non-send
    // action lasts 40 ms.
    EXPECT_EQ(aceitos, (QList<bool>{true, true, true, false, false}));
    EXPECT_TRUE(b.Peso() == 2); // settled on 2, garbage changed nothing
}

/*
 * Opens, probes and closes the station's scale and barcode-reader links from a workstation's
 * parameter record, branching on whether the component is a PortaSerial or a ClienteTcp. Before a
 * serial open, PortaExiste resolves the name, briefly takes an exclusive flock on the device and
 * checks the LCK.. lock files, removing stale ones. Only then does the port open, and its buffers
 * are cleared right away. Settings come either from the parameters, through the Aplicar helpers
 * that ignore values they do not accept, or from PORT.INI in the per-user folder; FecharPorta
 * writes them back before closing. Detection tries the configured port, then up to
 * kMaximoPortasDeteccao system devices, and stores a newly found device on the server.
 */
#include "peripherals/Portas.h"

#include "core/Configuracao.h"
#include "core/Erro.h"
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/ClienteTcp.h"
#include "peripherals/PacoteDados.h"
#include "peripherals/PortaSerial.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace zelta::perifericos {

namespace {

// Where the serial library keeps its per-device lock files: the first of
// these folders that we may write to.
QString pastaTravas() {
    // The first folder that exists and is writable wins, so /var/lock is chosen over /run/lock
    // when both qualify; when none qualifies the result is empty and lock checks report the port
    // as free.
    for (const char *p : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                          "/var/lock/lockdev", "/run/lock"}) {
        const QFileInfo fi(QString::fromLatin1(p));
        if (fi.isDir() && fi.isWritable()) return fi.filePath();
    }
    return {};
}

// The PID a lock file names: ASCII digits (blanks before them allowed,
// the first line only), or a binary int as some older tools write it.
// 0 when the file says nothing readable.
qint64 pidDaTrava(const QByteArray &conteudo) {
    // Leading spaces are skipped, then the run of digits is taken: "  1234\n" gives i=2, f=6, and
    // the newline ends the line, so the PID is 1234. An 11-digit run fails the length test.
    qsizetype i = 0;
    while (i < conteudo.size() && conteudo.at(i) == ' ') ++i;
    qsizetype f = i;
    while (f < conteudo.size() && conteudo.at(f) >= '0' && conteudo.at(f) <= '9') ++f;
    const bool fimDeLinha = f == conteudo.size() || conteudo.at(f) == '\n' || conteudo.at(f) == ' ';
    // Ten digits at most keeps toLongLong in range; the value must also be positive and fit pid_t,
    // or 0 is returned.
    if (f > i && f - i <= 10 && fimDeLinha) {
        bool ok = false;
        const qint64 pid = conteudo.mid(i, f - i).toLongLong(&ok);
        return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
    }
    // The binary form is tried only when the text form failed and the file is exactly sizeof(int)
    // bytes; the int is read in host byte order.
    if (conteudo.size() == qsizetype(sizeof(int))) {
        int pid = 0;
        std::memcpy(&pid, conteudo.constData(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    return 0;
}

// Signal 0 delivers nothing and only performs the existence and permission check; any failure
// other than EPERM, such as ESRCH, counts as a dead process.
bool processoVivo(qint64 pid) {
    // EPERM: the process exists, it is just not ours.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// An unreadable lock younger than this may still be being written.
constexpr qint64 kIdadeTravaIlegivelMs = 30000;

// Another program (or another port object) holds the device's lock file.
// A lock of a live process is never taken over; one of a dead process, or an
// unreadable one old enough, is stale and removed.
bool travadoPorOutro(const QString &caminho) {
    // No lock name means there is no lock folder or no path, so there is nothing to honour.
    const QString arquivo = ArquivoTravaPorta(caminho);
    if (arquivo.isEmpty()) return false;
    QFile f(arquivo);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) return true; // someone's lock we may not even read
    const QByteArray conteudo = f.read(128);
    f.close();
    const qint64 pid = pidDaTrava(conteudo);
    // A readable PID of a live process blocks the port; a dead one falls through to removal below.
    if (pid > 0) {
        if (processoVivo(pid)) return true;
    } else {
        // With no usable PID, the file's age decides, and qAbs also covers timestamps in the
        // future. A blank file changed 5 s ago blocks; one changed a minute ago is removed.
        const QDateTime mudou = QFileInfo(arquivo).lastModified();
        if (mudou.isValid() && qAbs(mudou.msecsTo(QDateTime::currentDateTime())) < kIdadeTravaIlegivelMs) return true;
    }
    // Reached only for a stale lock: either its process is dead, or it is unreadable and old
    // enough.
    QFile::remove(arquivo);
    return QFile::exists(arquivo); // a stale lock we cannot remove still keeps the port from opening
}

// When both names resolve, canonical paths are compared, so a by-id link and the ttyUSB name it
// points to match; otherwise the trimmed names are compared without regard to case.
bool mesmoDispositivo(const QString &a, const QString &b) {
    const QString ra = ResolverDispositivo(a), rb = ResolverDispositivo(b);
    if (!ra.isEmpty() && !rb.isEmpty()) {
        const QString ca = QFileInfo(ra).canonicalFilePath(), cb = QFileInfo(rb).canonicalFilePath();
        if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    }
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Each helper may reject its value, leaving the setting already on the port. A baud rate of 12345,
// for example, keeps whatever was set or loaded before.
void configurarSerial(PortaSerial &p, const QString &nome, int baud, std::initializer_list<int> aceitos, int dados,
                      double parada, TParidadePeriferico paridade, TControleFluxo fluxo) {
    p.setPorta(nome);
    AplicarBaudRate(p, baud, aceitos);
    AplicarBitsDados(p, dados);
    AplicarBitsParada(p, parada);
    AplicarParidade(p, paridade);
    AplicarControleFluxo(p, fluxo);
}

} // namespace

void AplicarBaudRate(PortaSerial &porta, int valor, std::initializer_list<int> aceitos) {
    // 115200 is accepted for a scale but ignored for a reader, because it is only in
    // kBaudRatesBalanca.
    if (std::find(aceitos.begin(), aceitos.end(), valor) != aceitos.end()) porta.setBaudRate(valor);
}

void AplicarBitsDados(PortaSerial &porta, int valor) {
    // The values 5 to 8 equal QSerialPort's Data5 to Data8, so the cast maps them directly; any
    // other value is ignored.
    if (valor >= 5 && valor <= 8) porta.setDataBits(QSerialPort::DataBits(valor));
}

void AplicarBitsParada(PortaSerial &porta, double valor) {
    // The comparisons are exact: only 1.0 and 1.5 pick those settings, and any other value, 0 or
    // 2.5 included, gives two stop bits.
    if (valor == 1.0)
        porta.setStopBits(QSerialPort::OneStop);
    else if (valor == 1.5)
        porta.setStopBits(QSerialPort::OneAndHalfStop);
    else
        porta.setStopBits(QSerialPort::TwoStop);
}

void AplicarParidade(PortaSerial &porta, TParidadePeriferico paridade) {
    // A value outside the listed enumerators leaves the parity unchanged.
    switch (paridade) {
    case ppNenhum: porta.setParity(QSerialPort::NoParity); break;
    case ppPar: porta.setParity(QSerialPort::EvenParity); break;
    case ppImpar: porta.setParity(QSerialPort::OddParity); break;
    case ppMarca: porta.setParity(QSerialPort::MarkParity); break;
    case ppEspaco: porta.setParity(QSerialPort::SpaceParity); break;
    }
}

void AplicarControleFluxo(PortaSerial &porta, TControleFluxo controle) {
    switch (controle) {
    case cfNenhum: porta.setFlowControl(QSerialPort::NoFlowControl); break;
    case cfHardware: porta.setFlowControl(QSerialPort::HardwareControl); break;
    case cfSoftware: porta.setFlowControl(QSerialPort::SoftwareControl); break;
    }
}

QString PastaTemporaria() {
    // Per user: the session's runtime folder, else the user's cache folder.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // If XDG_RUNTIME_DIR is unset or is not a folder, the generic cache location is used, then
    // XDG_CACHE_HOME, then ~/.cache.
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty()) {
            base = qEnvironmentVariable("XDG_CACHE_HOME");
            if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
        }
    }
    QString pasta = base;
    if (!pasta.endsWith(u'/')) pasta += u'/';
    pasta += QStringLiteral("KALVORIN/");
    // Only the base is created with its parents. The private subfolder is made with mkdir so it
    // starts as 0700, subject to the umask. The error mkdir gives when the folder already exists
    // is ignored, because setPermissions follows.
    QDir().mkpath(base);
    // Created private; a folder we already own is made private again.
    ::mkdir(QFile::encodeName(pasta).constData(), 0700);
    QFile::setPermissions(pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return pasta;
}

// /dev/ttyUSB0 gives <folder>/LCK..ttyUSB0, and /dev/serial/by-id/x gives LCK..serial_by-id_x.
QString ArquivoTravaPorta(const QString &caminho) {
    const QString pasta = pastaTravas();
    if (pasta.isEmpty() || caminho.isEmpty()) return {};
    // Named as the serial library names it: the path below /dev, or the
    // whole path, with its slashes as underscores.
    QString base = caminho.startsWith(QLatin1String("/dev/")) ? caminho.mid(5) : caminho;
    base.replace(u'/', u'_');
    return pasta + QStringLiteral("/LCK..") + base;
}

bool PortaTravadaPorOutro(const QString &caminho) {
    if (travadoPorOutro(caminho)) return true;
    // Through a link (by-id, a udev name) the lock may be under the real
    // device's name, where other programs put it.
    const QString real = QFileInfo(caminho).canonicalFilePath();
    // canonicalFilePath is empty for a missing file. The second check is skipped when the path is
    // already canonical, so the same lock file is not read twice.
    return !real.isEmpty() && real != caminho && travadoPorOutro(real);
}

int FimPorSilencioLeitorMs() {
    bool ok = false;
    const int v = Configuracao().valor(QStringLiteral("leitor/fim_por_silencio_ms")).trimmed().toInt(&ok);
    // A missing, non-numeric or negative setting yields the 100 ms default; 0 is kept and turns
    // the end-by-silence off.
    return ok && v >= 0 ? v : kFimPorSilencioLeitorPadraoMs;
}

bool PortaExiste(const QString &nome) {
    const QString caminho = ResolverDispositivo(nome);
    if (caminho.isEmpty()) return false;
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Exclusive: nobody else may hold the device.
    const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (livre) ::flock(fd, LOCK_UN);
    ::close(fd);
    return livre && !PortaTravadaPorOutro(caminho);
}

bool AbrirPortaBalanca(QObject *componente, const TParametrizacaoPeriferico &parametros) {
    const QString pasta = PastaTemporaria();
    // Closing first writes the current settings to PORT.INI when the port was open, so the
    // unparametrized branch reloads what was just in use.
    FecharPorta(componente);

    if (auto *porta = qobject_cast<PortaSerial *>(componente)) {
        // Parametrized settings are checked against the scale's rate list; otherwise they are
        // loaded from the per-user file.
        if (parametros.Parametrizado)
            configurarSerial(*porta, parametros.PortaComunicacao, parametros.BitsSegundos, kBaudRatesBalanca,
                             parametros.BitsDados, parametros.BitsParada, parametros.Paridade,
                             parametros.ControleFluxo);
        else
            porta->carregarConfiguracao(pasta + NomeArquivoConfiguracaoPorta());

        // The name tested is the record's, even when the settings came from the file.
        if (parametros.PortaComunicacao.isEmpty()) return false;
        bool existe = false;
        try {
            existe = PortaExiste(parametros.PortaComunicacao);
            if (existe) {
                porta->abrir();
                // Clearing right after opening drops bytes queued before the open, so they are not
                // taken as a reading.
                porta->limparBuffers();
                return true;
            }
        } catch (...) {
            // A port that exists but refuses to open stays closed.
            return false;
        }
        // Reached when the device is missing, held by another process or locked; a failed open has
        // already returned without a warning.
        MostrarAviso(AvisoPortaInexistente(parametros.PortaComunicacao));
        return false;
    }

    // A pending connect is cancelled and the socket closed, then 250 ms pass before connecting to
    // the configured host and port. The result here stays false; VerificarConexaoBalanca reports
    // whether the link came up.
    if (auto *cliente = qobject_cast<ClienteTcp *>(componente)) {
        QString erro;
        try {
            cliente->cancelarConexaoPendente();
            cliente->fechar();
            QThread::msleep(250);
            cliente->setHost(parametros.balancaIP);
            cliente->setPorta(parametros.balancaIpPorta);
            cliente->abrir();
            cliente->marcarConectado();
            return false;
        } catch (const Erro &e) {
            erro = e.mensagem();
        } catch (const std::exception &e) {
            erro = QString::fromLocal8Bit(e.what());
        }
        MostrarAviso(AvisoFalhaAberturaTcp(parametros.balancaIP, parametros.balancaIpPorta, erro));
        return false;
    }

    MostrarAviso(AvisoDispositivoDesconhecido());
    return false;
}

bool AbrirPortaLeitor(QObject *componente, PacoteDados *pacote, const TParametrizacaoPeriferico &parametros) {
    const QString pasta = PastaTemporaria();
    FecharPorta(componente);

    auto *porta = qobject_cast<PortaSerial *>(componente);
    if (!porta) {
        MostrarAviso(AvisoDispositivoDesconhecido());
        return false;
    }
    QString nome = parametros.PortaComunicacaoLeitor;
    // Unparametrized, the device name is the one loaded from the file rather than the record's.
    if (!parametros.Parametrizado) {
        porta->carregarConfiguracao(pasta + NomeArquivoConfiguracaoPorta());
        nome = porta->porta();
    }
    // Existence is checked before configuring, so a missing device leaves the port's settings as
    // they were loaded.
    if (!PortaExiste(nome)) {
        MostrarAviso(AvisoPortaInexistente(nome));
        return false;
    }
    try {
        if (parametros.Parametrizado)
            configurarSerial(*porta, nome, parametros.BitsSegundosLeitor, kBaudRatesLeitor,
                             parametros.BitsDadosLeitor, parametros.BitsParadaLeitor, parametros.ParidadeLeitor,
                             parametros.ControleFluxoLeitor);
        // The splitter is bound and given its start and stop texts before the port opens, so it is
        // in place when data starts arriving.
        if (pacote) {
            pacote->setComPort(porta);
            pacote->setStartString(parametros.StringInicioLeitor);
            pacote->setStopString(parametros.StringFimLeitor);
            // A reader that ends its readings with nothing: a quiet line ends them.
            pacote->setFimPorSilencio(parametros.StringFimLeitor.isEmpty() ? FimPorSilencioLeitorMs() : 0);
        }
        porta->abrir();
        porta->limparBuffers();
        return true;
    } catch (...) {
        return false;
    }
}

void FecharPorta(QObject *componente) {
    if (auto *porta = qobject_cast<PortaSerial *>(componente)) {
        // A closed port is left alone and its settings are not written.
        if (!porta->conectado()) return;
        GravarConfiguracaoPorta(porta, QString(), NomeArquivoConfiguracaoPorta());
        porta->limparBuffers();
        porta->fechar();
    } else if (auto *cliente = qobject_cast<ClienteTcp *>(componente)) {
        // An inactive, unconnected client is skipped; otherwise errors while cancelling or closing
        // are swallowed.
        if (!cliente->ativo() && cliente->estado() == QAbstractSocket::UnconnectedState) return;
        try {
            cliente->cancelarConexaoPendente();
            cliente->fechar();
        } catch (...) {
        }
    }
}

void GravarConfiguracaoPorta(QObject *componente, const QString &pasta, const QString &arquivo) {
    try {
        auto *porta = qobject_cast<PortaSerial *>(componente);
        if (!porta) return;
        // A blank or whitespace-only folder selects the per-user folder. A given folder is joined
        // as is, so it must end with a separator.
        const QString destino = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
        porta->gravarConfiguracao(destino + arquivo);
    } catch (...) {
        // The settings file is a convenience; failing to write it is not.
    }
}

bool VerificarConexaoBalanca(ClienteTcp *cliente) {
    if (!cliente) return false;
    // Each of the two 300 ms sleeps is followed by processEvents, letting the socket's queued
    // events run; the sleeps themselves block the thread.
    for (int i = 0; i < 2; ++i) {
        QThread::msleep(300);
        QCoreApplication::processEvents();
    }
    if (cliente->ativo()) return true;
    MostrarAviso(AvisoPortaInexistente(cliente->host() + u':' + QString::number(cliente->porta())));
    return false;
}

QString TestarPortaSerial(PortaSerial *porta, const QString &nome) {
    if (!porta) return {};
    try {
        // Closing first lets a new name take effect on abrir. Only ErroPortaSerial counts as
        // "cannot open"; other exceptions propagate.
        porta->fechar();
        porta->setPorta(nome);
        porta->abrir();
    } catch (const ErroPortaSerial &) {
        return {};
    }
    // 31 rounds of a 4 ms sleep, plus lerTexto's own short wait, give the roughly 125 ms window;
    // the first non-empty read is returned.
    for (int i = 0; i < 31; ++i) {
        QThread::msleep(4);
        const QString lido = porta->lerTexto(1024);
        if (!lido.isEmpty()) return lido;
    }
    return {};
}

void DetectarPortaSerialBalanca(const TParametrizacaoPeriferico &parametros, PortaSerial *porta) {
    if (parametros.detectar_porta_serial != 1 || !porta) return;
    // When the configured port answers, achada stays empty and nothing is stored.
    QString lido = TestarPortaSerial(porta, porta->porta());
    QString achada;
    if (lido.isEmpty()) {
        const QStringList dispositivos = DispositivosSeriais().mid(0, kMaximoPortasDeteccao);
        for (const QString &d : dispositivos) {
            lido = TestarPortaSerial(porta, d);
            if (!lido.isEmpty()) {
                achada = d;
                break;
            }
        }
    }
    if (lido.isEmpty()) {
        MostrarAviso(AvisoBalancaNaoLocalizada());
        return;
    }
    // A device found in the scan is stored only when mesmoDispositivo says it differs from the
    // configured one, so a link to the same device is not written back.
    if (!achada.isEmpty() && !mesmoDispositivo(achada, parametros.PortaComunicacao))
        GravarPortaSerialBalanca(parametros, achada);
}

void GravarPortaSerialBalanca(const TParametrizacaoPeriferico &parametros, const QString &porta) {
    // A blank or whitespace-only name is never written.
    if (porta.trimmed().isEmpty()) return;
    db::Query q;
    q.setSql(QStringLiteral("CALL zelta_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca("
                            ":p_id_parametro_balanca_item, :p_porta)"));
    q.paramByName(QStringLiteral("p_id_parametro_balanca_item")).setFloat(parametros.id_parametro_balanca_item.toDouble());
    q.paramByName(QStringLiteral("p_porta")).setText(porta);
    q.execSql();
}

} // namespace zelta::perifericos

/*
 * Opens and configures serial ports found under a device folder that defaults to /dev and can be
 * replaced. A PortaSerial keeps its settings in members and applies them to the QSerialPort when
 * abrir opens it, or at once when it is already open. Each readyRead chunk, minus bytes marked for
 * discarding, goes out through dadosRecebidos and then to every bound PacoteDados. lerTexto reads
 * directly instead. Settings can be saved to and loaded from an INI file, grouped under the object
 * name.
 */
#include "peripherals/PortaSerial.h"

#include "peripherals/PacoteDados.h"
#include "peripherals/Portas.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSettings>
#include <algorithm>
#include <mutex>
#include <sys/ioctl.h>

namespace zelta::perifericos {

namespace {

std::mutex mutexPasta;
QString pastaDispositivos; // empty: the system's

// Any parity outside these four is written as None.
const char *nomeParidade(QSerialPort::Parity p) {
    switch (p) {
    case QSerialPort::EvenParity: return "Even";
    case QSerialPort::OddParity: return "Odd";
    case QSerialPort::MarkParity: return "Mark";
    case QSerialPort::SpaceParity: return "Space";
    default: return "None";
    }
}

const char *nomeFluxo(QSerialPort::FlowControl f) {
    switch (f) {
    case QSerialPort::HardwareControl: return "Hardware";
    case QSerialPort::SoftwareControl: return "Software";
    default: return "None";
    }
}

const char *nomeParada(QSerialPort::StopBits s) {
    switch (s) {
    case QSerialPort::OneAndHalfStop: return "1.5";
    case QSerialPort::TwoStop: return "2";
    default: return "1";
    }
}

// Looks up one path component ignoring letter case; the exact name wins.
QString componenteSemCaixa(const QString &pasta, const QString &nome) {
    // Example: "TTYUSB0" under /dev is missing, so the name-sorted listing is scanned and
    // "ttyUSB0" returned; with no match the result is empty.
    if (QFileInfo::exists(pasta + u'/' + nome)) return nome;
    QStringList entradas =
        QDir(pasta).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &e : entradas)
        if (e.compare(nome, Qt::CaseInsensitive) == 0) return e;
    return {};
}

// Name order with the trailing number compared as a number (ttyS2 < ttyS10).
bool ordemNatural(const QString &a, const QString &b) {
    // The lazy prefix and trailing digits split "ttyS10" into "ttyS" and "10". With equal
    // prefixes, 2 and 10 compare as numbers; otherwise, or without trailing digits, plain text
    // order decides.
    static const QRegularExpression re(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ma = re.match(a), mb = re.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
        return ma.captured(2).toULongLong() < mb.captured(2).toULongLong();
    return a < b;
}

} // namespace

QString PastaDispositivos() {
    std::lock_guard<std::mutex> t(mutexPasta);
    return pastaDispositivos.isEmpty() ? QStringLiteral("/dev") : pastaDispositivos;
}

void DefinirPastaDispositivos(const QString &pasta) {
    std::lock_guard<std::mutex> t(mutexPasta);
    pastaDispositivos = pasta;
}

// Returns an existing path, or empty when the name is blank or any component is not found.
QString ResolverDispositivo(const QString &nome) {
    const QString n = nome.trimmed();
    if (n.isEmpty()) return {};
    // A bare name lives in the device folder; a name starting with / is used as a path.
    QString caminho = n.startsWith(u'/') ? n : PastaDispositivos() + u'/' + n;
    if (QFileInfo::exists(caminho)) return caminho;

    // Names come upper-cased from the parameters; device names are not.
    const QStringList partes = QDir::cleanPath(caminho).split(u'/', Qt::SkipEmptyParts);
    QString atual;
    for (const QString &p : partes) {
        const QString achado = componenteSemCaixa(atual.isEmpty() ? QStringLiteral("/") : atual, p);
        if (achado.isEmpty()) return {};
        atual += u'/' + achado;
    }
    return atual;
}

QStringList DispositivosSeriais() {
    QString pasta;
    {
        std::lock_guard<std::mutex> t(mutexPasta);
        // The folder is copied under the lock, and the lock is released before the directory is
        // read.
        pasta = pastaDispositivos;
    }
    QStringList r;
    if (pasta.isEmpty()) {
        // The system's list leaves out serial ports with no hardware behind.
        for (const QSerialPortInfo &i : QSerialPortInfo::availablePorts()) r << i.systemLocation();
    } else {
        // Entries of a replaced folder are kept only when they look like a serial device name
        // followed by a number, such as ttyUSB0.
        static const QRegularExpression re(
            QStringLiteral("^(ttyS|ttyUSB|ttyACM|ttyAMA|ttyXRUSB|ttymxc|ttySAC|ttyO|rfcomm)\\d+$"));
        const QStringList nomes = QDir(pasta).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &n : nomes)
            if (re.match(n).hasMatch()) r << pasta + u'/' + n;
    }
    // Sorted by file name in natural order, so ttyS2 comes before ttyS10 whichever source listed
    // them.
    std::sort(r.begin(), r.end(), [](const QString &a, const QString &b) {
        return ordemNatural(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return r;
}

PortaSerial::PortaSerial(QObject *parent) : QObject(parent) {
    connect(&serial_, &QSerialPort::readyRead, this, &PortaSerial::aoReceber);
}

PortaSerial::~PortaSerial() {
    // Bound splitters keep a pointer to this port; clearing it stops their destructor or
    // setComPort from unbinding through a destroyed port.
    for (PacoteDados *p : pacotes_) p->porta_ = nullptr;
}

void PortaSerial::setBaudRate(qint32 v) {
    baudRate_ = v;
    // While the port is closed, the value waits in the member until abrir applies it.
    if (serial_.isOpen()) serial_.setBaudRate(v);
}
void PortaSerial::setDataBits(QSerialPort::DataBits v) {
    dataBits_ = v;
    if (serial_.isOpen()) serial_.setDataBits(v);
}
void PortaSerial::setStopBits(QSerialPort::StopBits v) {
    stopBits_ = v;
    if (serial_.isOpen()) serial_.setStopBits(v);
}
void PortaSerial::setParity(QSerialPort::Parity v) {
    parity_ = v;
    if (serial_.isOpen()) serial_.setParity(v);
}
void PortaSerial::setFlowControl(QSerialPort::FlowControl v) {
    flowControl_ = v;
    if (serial_.isOpen()) serial_.setFlowControl(v);
}

QString PortaSerial::caminhoDispositivo() const { return ResolverDispositivo(porta_); }

void PortaSerial::abrir() {
    if (serial_.isOpen()) return;
    // The name is resolved again on each opening, so a device that appears later is found.
    const QString caminho = caminhoDispositivo();
    if (caminho.isEmpty())
        throw ErroPortaSerial(QStringLiteral("A porta serial \"%1\" não existe.").arg(porta_));
    // The serial library would take over a live program's lock once it is
    // old; a port another process holds stays theirs.
    if (PortaTravadaPorOutro(caminho))
        throw ErroPortaSerial(QStringLiteral("A porta serial \"%1\" está em uso por outro programa.").arg(porta_));
    serial_.setPortName(caminho);
    serial_.setBaudRate(baudRate_);
    serial_.setDataBits(dataBits_);
    serial_.setStopBits(stopBits_);
    serial_.setParity(parity_);
    serial_.setFlowControl(flowControl_);
    if (!serial_.open(QIODevice::ReadWrite)) {
        const QString motivo = serial_.errorString();
        // The error is cleared once its text is taken, so it does not stay on the port after the
        // failure is raised.
        serial_.clearError();
        throw ErroPortaSerial(QStringLiteral("Não foi possível abrir a porta serial \"%1\": %2").arg(porta_, motivo));
    }
    descartar_ = 0;
}

void PortaSerial::fechar() {
    if (serial_.isOpen()) serial_.close();
}

bool PortaSerial::conectado() const { return serial_.isOpen(); }

void PortaSerial::limparBuffers() {
    if (!serial_.isOpen()) return;
    // The system's input queue is not flushed under a live port: when the
    // event loop has already seen it waiting, the port's next read finds
    // nothing, and the serial library judges that by the error an earlier
    // call left behind; an EAGAIN there (the usual one in an event loop)
    // reads as a device gone, and the port is never read again. Its bytes
    // are counted and dropped as the port reads them instead.
    int naFila = 0;
    // FIONREAD gives the bytes waiting in the system's queue. A negative count becomes 0, and when
    // the call fails the earlier count stays.
    if (::ioctl(int(serial_.handle()), FIONREAD, &naFila) == 0) descartar_ = std::max(0, naFila);
    serial_.readAll(); // the port's own buffer; reads nothing from the device
    serial_.clear(QSerialPort::Output);
}

QByteArray PortaSerial::semDescartados(QByteArray dados) {
    if (descartar_ <= 0) return dados;
    // Example: with 5 to discard, a 3-byte chunk returns nothing and leaves 2; the next 10-byte
    // chunk loses 2 and returns 8.
    const qint64 n = std::min<qint64>(descartar_, dados.size());
    descartar_ -= n;
    return dados.mid(n);
}

QString PortaSerial::lerTexto(int maximo) {
    if (!serial_.isOpen() || maximo <= 0) return {};
    // Read here, not through the packet splitters.
    lendoDireto_ = true;
    // Waits at most one millisecond when nothing is buffered, then reads up to maximo bytes,
    // possibly none.
    if (serial_.bytesAvailable() == 0) serial_.waitForReadyRead(1);
    const QByteArray dados = semDescartados(serial_.read(maximo));
    lendoDireto_ = false;
    return QString::fromLatin1(dados);
}

void PortaSerial::escreverTexto(const QString &texto) {
    if (!serial_.isOpen()) return;
    serial_.write(texto.toLatin1());
    // flush pushes the written bytes out without waiting for the event loop.
    serial_.flush();
}

void PortaSerial::aoReceber() {
    if (lendoDireto_) return;
    const QByteArray dados = semDescartados(serial_.readAll());
    if (dados.isEmpty()) return;
    emit dadosRecebidos(dados);
    const auto pacotes = pacotes_; // a handler may unbind a splitter
    for (PacoteDados *p : pacotes)
        if (std::find(pacotes_.begin(), pacotes_.end(), p) != pacotes_.end()) p->receber(dados);
}

void PortaSerial::vincular(PacoteDados *p) {
    // Binding twice leaves one entry, so a splitter never gets a chunk twice.
    if (std::find(pacotes_.begin(), pacotes_.end(), p) == pacotes_.end()) pacotes_.push_back(p);
}

void PortaSerial::desvincular(PacoteDados *p) { pacotes_.erase(std::remove(pacotes_.begin(), pacotes_.end(), p), pacotes_.end()); }

void PortaSerial::gravarConfiguracao(const QString &arquivo) const {
    QSettings s(arquivo, QSettings::IniFormat);
    // Each port with an object name has its own INI group; without one, the keys go to the top
    // level.
    if (!objectName().isEmpty()) s.beginGroup(objectName());
    s.setValue(QStringLiteral("Port"), porta_);
    s.setValue(QStringLiteral("BaudRate"), baudRate_);
    s.setValue(QStringLiteral("StopBits"), QString::fromLatin1(nomeParada(stopBits_)));
    s.setValue(QStringLiteral("DataBits"), int(dataBits_));
    s.setValue(QStringLiteral("Parity"), QString::fromLatin1(nomeParidade(parity_)));
    s.setValue(QStringLiteral("FlowControl"), QString::fromLatin1(nomeFluxo(flowControl_)));
    if (!objectName().isEmpty()) s.endGroup();
    s.sync();
}

void PortaSerial::carregarConfiguracao(const QString &arquivo) {
    if (!QFileInfo::exists(arquivo)) return;
    QSettings s(arquivo, QSettings::IniFormat);
    if (!objectName().isEmpty()) s.beginGroup(objectName());
    // Keys that are missing or hold values we do not know leave the setting.
    if (s.contains(QStringLiteral("Port"))) porta_ = s.value(QStringLiteral("Port")).toString();
    bool ok = false;
    const int baud = s.value(QStringLiteral("BaudRate")).toInt(&ok);
    if (ok && baud > 0) setBaudRate(baud);
    const QString parada = s.value(QStringLiteral("StopBits")).toString();
    if (parada == QLatin1String("1")) setStopBits(QSerialPort::OneStop);
    else if (parada == QLatin1String("1.5")) setStopBits(QSerialPort::OneAndHalfStop);
    else if (parada == QLatin1String("2")) setStopBits(QSerialPort::TwoStop);
    const int dados = s.value(QStringLiteral("DataBits")).toInt(&ok);
    // Data bits outside 5 to 8 are ignored; the QSerialPort values equal the bit counts.
    if (ok && dados >= 5 && dados <= 8) setDataBits(QSerialPort::DataBits(dados));
    const QString paridade = s.value(QStringLiteral("Parity")).toString();
    // Parity and flow control are matched against the same names gravarConfiguracao writes, so a
    // saved file reads back to the same values.
    for (auto p : {QSerialPort::NoParity, QSerialPort::EvenParity, QSerialPort::OddParity, QSerialPort::MarkParity,
                   QSerialPort::SpaceParity})
        if (paridade == QLatin1String(nomeParidade(p))) setParity(p);
    const QString fluxo = s.value(QStringLiteral("FlowControl")).toString();
    for (auto f : {QSerialPort::NoFlowControl, QSerialPort::HardwareControl, QSerialPort::SoftwareControl})
        if (fluxo == QLatin1String(nomeFluxo(f))) setFlowControl(f);
}

} // namespace zelta::perifericos

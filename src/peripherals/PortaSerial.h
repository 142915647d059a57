#pragma once
// A serial port in the manner the station's routines use it: settings kept
// by the object (and reported back as set), applied when the port opens,
// open that raises, buffer clearing, short reads and settings stored in an
// INI file. Reads arrive through the event loop and are handed to the packet
// splitters bound to the port.
#include "core/Erro.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <vector>

namespace zelta::perifericos {

class PacoteDados;

// Raised when a serial port cannot be opened (missing, busy, refused).
class ErroPortaSerial : public Erro {
public:
    using Erro::Erro;
};

class PortaSerial : public QObject {
    Q_OBJECT
public:
    explicit PortaSerial(QObject *parent = nullptr);
    ~PortaSerial() override;

    // Device name: a path (/dev/ttyUSB0) or a name looked up in the device
    // folder (ttyUSB0); letter case is not significant.
    QString porta() const { return porta_; }
    void setPorta(const QString &porta) { porta_ = porta; }

    qint32 baudRate() const { return baudRate_; }
    void setBaudRate(qint32 v);
    QSerialPort::DataBits dataBits() const { return dataBits_; }
    void setDataBits(QSerialPort::DataBits v);
    QSerialPort::StopBits stopBits() const { return stopBits_; }
    void setStopBits(QSerialPort::StopBits v);
    QSerialPort::Parity parity() const { return parity_; }
    void setParity(QSerialPort::Parity v);
    QSerialPort::FlowControl flowControl() const { return flowControl_; }
    void setFlowControl(QSerialPort::FlowControl v);

    // Opens the device with the settings above; raises ErroPortaSerial.
    void abrir();
    void fechar();
    bool conectado() const;
    // Discards what is waiting in both directions: what the port holds and
    // the bytes waiting in the system's queue (dropped as the port reads
    // them).
    void limparBuffers();
    // Up to `maximo` characters that are waiting (8-bit text); waits at
    // most a few milliseconds for data to arrive.
    QString lerTexto(int maximo);
    // Sends text as 8-bit characters.
    void escreverTexto(const QString &texto);

    // Settings in INI form, one section per port name of the component
    // (objectName; unnamed components share the general section).
    void carregarConfiguracao(const QString &arquivo);
    void gravarConfiguracao(const QString &arquivo) const;

    // The device path the name resolves to (empty when none).
    QString caminhoDispositivo() const;

signals:
    void dadosRecebidos(const QByteArray &dados);

private:
    friend class PacoteDados;
    void vincular(PacoteDados *p);
    void desvincular(PacoteDados *p);
    void aoReceber();
    // Drops the bytes still owed to a clear from the front of what was read.
    QByteArray semDescartados(QByteArray dados);

    QSerialPort serial_;
    QString porta_;
    qint32 baudRate_ = 9600;
    QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
    QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
    QSerialPort::Parity parity_ = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl_ = QSerialPort::NoFlowControl;
    std::vector<PacoteDados *> pacotes_;
    bool lendoDireto_ = false;
    qint64 descartar_ = 0; // bytes of the system's queue a clear left to drop
};

// Resolves a port name to a device path: an existing path as given, else
// the same path matched without regard to letter case; a bare name is
// looked up in the device folder. Empty when nothing matches.
QString ResolverDispositivo(const QString &nome);

// The folder where bare port names are looked up and serial devices are
// listed ("/dev"). Tests point it at a folder of links to pseudo-terminals.
QString PastaDispositivos();
void DefinirPastaDispositivos(const QString &pasta);

// Serial devices of the system, in name order (numbers compared as numbers).
QStringList DispositivosSeriais();

} // namespace zelta::perifericos

#pragma once
// Splits what a serial port receives into packets: the text between the
// start text and the stop text (neither included). Without a stop text a
// packet ends where the next start text begins; without both, every chunk
// received is a packet. A start text that appears again before the stop
// restarts the packet (the earlier one lost its end). Without a stop text
// a quiet gap on the line may end the packet too, so that a reading is not
// held back until the next one starts.
#include <QObject>
#include <QString>
#include <QTimer>

namespace zelta::perifericos {

class PortaSerial;

class PacoteDados : public QObject {
    Q_OBJECT
public:
    explicit PacoteDados(QObject *parent = nullptr);
    ~PacoteDados() override;

    PortaSerial *comPort() const { return porta_; }
    void setComPort(PortaSerial *porta);

    QString startString() const { return inicio_; }
    void setStartString(const QString &s) { inicio_ = s; }
    QString stopString() const { return fim_; }
    void setStopString(const QString &s) { fim_ = s; }

    // With no stop text: a started packet is complete after this many
    // milliseconds without anything received (0: off, the default).
    int fimPorSilencio() const { return silencioMs_; }
    void setFimPorSilencio(int ms);

    // Received bytes (8-bit text), as the bound port hands them over.
    void receber(const QByteArray &dados);
    // Drops what is pending.
    void limpar() {
        pendente_.clear();
        silencio_.stop();
    }
    const QString &pendente() const { return pendente_; }

    // Longest text kept while waiting for a packet's end.
    static constexpr qsizetype kMaximoPendente = 4096;

signals:
    void pacote(const QString &texto);

private:
    friend class PortaSerial;
    void separar();
    void aoSilencio();
    QTimer silencio_;
    int silencioMs_ = 0;
    PortaSerial *porta_ = nullptr;
    QString inicio_, fim_;
    QString pendente_;
};

} // namespace zelta::perifericos

#pragma once
// A simulated scale that plays a weight script, one action per tick of a
// single-shot timer (never blocking the event loop), over a pseudo-terminal
// or as a TCP server on loopback. Used by the tests and by the demo program.
#include "Simuladores.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace zelta::simuladores {

class SimuladorBalanca : public QObject {
    Q_OBJECT
public:
    explicit SimuladorBalanca(Roteiro roteiro, QObject *parent = nullptr);
    ~SimuladorBalanca() override;

    // Milliseconds between frames (default 50).
    void setIntervalo(int ms) { intervalo_ = ms > 0 ? ms : 1; }
    int intervalo() const { return intervalo_; }

    // Serial: a pseudo-terminal pair (and a link to its device side when
    // `link` is not empty). False when the system refuses.
    bool abrirPty(const QString &link = {});
    // TCP: a server on 127.0.0.1 (port 0: any free one). The script runs
    // only while a client is connected; closing drops the clients.
    bool abrirTcp(quint16 porta = 0);

    // The device path of the serial side / the TCP port listened on.
    QString dispositivo() const;
    quint16 portaTcp() const;
    qsizetype clientes() const { return clientes_.size(); }

    // Starts (or resumes) the script; the first action after one interval.
    void iniciar();
    void parar();
    // Plays `roteiro` from its first step on, on the same device or
    // server: a real scale changes what it weighs, never its cable.
    void trocarRoteiro(Roteiro roteiro);
    bool tocando() const { return relogio_.isActive(); }

signals:
    // Each chunk written (to every client for TCP).
    void enviado(const QByteArray &dados);
    // The script ended (only when it does not repeat).
    void terminou();

private:
    void passo();
    void escrever(const QByteArray &dados);
    void fecharClientes();

    Roteiro roteiro_;
    int intervalo_ = 50;
    QTimer relogio_;
    std::unique_ptr<ParPty> pty_;
    QSocketNotifier *retorno_ = nullptr;
    QTcpServer *servidor_ = nullptr;
    QList<QTcpSocket *> clientes_;
};

} // namespace zelta::simuladores

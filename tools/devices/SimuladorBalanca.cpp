#include "SimuladorBalanca.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

namespace zelta::simuladores {

SimuladorBalanca::SimuladorBalanca(Roteiro roteiro, QObject *parent)
    : QObject(parent), roteiro_(std::move(roteiro)), relogio_(this) {
    relogio_.setSingleShot(true);
    connect(&relogio_, &QTimer::timeout, this, &SimuladorBalanca::passo);
}

SimuladorBalanca::~SimuladorBalanca() {
    relogio_.stop();
    delete retorno_;
}

bool SimuladorBalanca::abrirPty(const QString &link) {
    pty_ = zelta::simuladores::abrirPty(link);
    if (!pty_) return false;
    // What the station sends is read and dropped, so that its writes never block.
    retorno_ = new QSocketNotifier(pty_->descritor(), QSocketNotifier::Read);
    connect(retorno_, &QSocketNotifier::activated, this, [this] { pty_->ler(); });
    return true;
}

bool SimuladorBalanca::abrirTcp(quint16 porta) {
    servidor_ = new QTcpServer(this);
    if (!servidor_->listen(QHostAddress::LocalHost, porta)) return false;
    connect(servidor_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = servidor_->nextPendingConnection()) {
            clientes_ << s;
            connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                clientes_.removeAll(s);
                s->deleteLater();
            });
        }
    });
    return true;
}

QString SimuladorBalanca::dispositivo() const { return pty_ ? pty_->caminhoDispositivo() : QString(); }

quint16 SimuladorBalanca::portaTcp() const { return servidor_ ? servidor_->serverPort() : 0; }

void SimuladorBalanca::iniciar() { relogio_.start(intervalo_); }

void SimuladorBalanca::parar() { relogio_.stop(); }

void SimuladorBalanca::trocarRoteiro(Roteiro roteiro) {
    roteiro_ = std::move(roteiro);
    // A pause of the old script (silence) must not delay the new one.
    if (relogio_.isActive()) relogio_.start(intervalo_);
}

void SimuladorBalanca::escrever(const QByteArray &dados) {
    if (pty_) pty_->escrever(dados);
    for (QTcpSocket *s : std::as_const(clientes_)) s->write(dados);
    emit enviado(dados);
}

void SimuladorBalanca::fecharClientes() {
    const auto copia = clientes_;
    for (QTcpSocket *s : copia) s->disconnectFromHost();
}

void SimuladorBalanca::passo() {
    // A TCP scale runs its script only while someone listens to it.
    if (servidor_ && clientes_.isEmpty()) {
        relogio_.start(intervalo_);
        return;
    }
    Acao a;
    if (!roteiro_.proxima(a)) {
        emit terminou();
        return;
    }
    int espera = intervalo_;
    switch (a.tipo) {
    case Acao::Enviar:
        escrever(a.dados);
        if (a.milissegundos > 0) espera = a.milissegundos;
        break;
    case Acao::Pausar: espera = a.milissegundos; break;
    case Acao::Fechar: fecharClientes(); break;
    }
    relogio_.start(espera);
}

} // namespace zelta::simuladores

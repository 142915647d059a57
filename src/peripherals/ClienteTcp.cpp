/*
 * Wraps a QTcpSocket. Opening checks host and port and starts a non-blocking connect. Each
 * received chunk becomes dadosRecebidos text, one character per byte, and erroConexao fires only
 * for an error while the link counts as active.
 */
#include "peripherals/ClienteTcp.h"

#include "core/Erro.h"

namespace zelta::perifericos {

ClienteTcp::ClienteTcp(QObject *parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray dados = socket_.readAll();
        if (!dados.isEmpty()) emit dadosRecebidos(QString::fromLatin1(dados));
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Reading and clearing ativo_ together means a failure is reported once. Errors that
        // follow fechar stay silent, since fechar clears ativo_ before aborting.
        const bool estavaAtivo = ativo_;
        ativo_ = false;
        if (estavaAtivo) emit erroConexao(socket_.errorString());
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { ativo_ = false; });
}

void ClienteTcp::setAtivo(bool a) {
    if (a)
        abrir();
    else
        fechar();
}

void ClienteTcp::abrir() {
    if (host_.trimmed().isEmpty()) throw Erro(QStringLiteral("Endereço do servidor não informado."));
    if (porta_ == 0) throw Erro(QStringLiteral("Porta TCP não informada."));
    // abort drops any earlier connection or attempt, so connectToHost starts from an unconnected
    // socket.
    socket_.abort();
    ativo_ = true;
    socket_.connectToHost(host_.trimmed(), porta_);
}

void ClienteTcp::fechar() {
    ativo_ = false;
    socket_.abort();
}

void ClienteTcp::cancelarConexaoPendente() {
    if (socket_.state() == QAbstractSocket::HostLookupState || socket_.state() == QAbstractSocket::ConnectingState)
        socket_.abort();
}

void ClienteTcp::escreverTexto(const QString &texto) {
    if (socket_.state() == QAbstractSocket::ConnectedState) socket_.write(texto.toLatin1());
}

} // namespace zelta::perifericos

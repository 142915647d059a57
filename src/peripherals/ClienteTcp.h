#pragma once
// The TCP link of a scale: a non-blocking client that counts as active from
// the moment it is opened (and marked connected) until the connection
// attempt fails or the link drops. Received data is handed over as 8-bit
// text; errors after opening are reported through erroConexao.
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace zelta::perifericos {

class ClienteTcp : public QObject {
    Q_OBJECT
public:
    explicit ClienteTcp(QObject *parent = nullptr);

    QString host() const { return host_; }
    void setHost(const QString &h) { host_ = h; }
    quint16 porta() const { return porta_; }
    void setPorta(quint16 p) { porta_ = p; }

    bool ativo() const { return ativo_; }
    void setAtivo(bool a);

    // Starts connecting; raises zelta::Erro when host or port are unusable.
    void abrir();
    void fechar();
    // Abandons a connection attempt in progress.
    void cancelarConexaoPendente();
    // Counts the link as established (it stays so until an error).
    void marcarConectado() { ativo_ = true; }

    QAbstractSocket::SocketState estado() const { return socket_.state(); }
    void escreverTexto(const QString &texto);

signals:
    void dadosRecebidos(const QString &texto);
    void erroConexao(const QString &mensagem);

private:
    QTcpSocket socket_;
    QString host_;
    quint16 porta_ = 0;
    bool ativo_ = false;
};

} // namespace zelta::perifericos

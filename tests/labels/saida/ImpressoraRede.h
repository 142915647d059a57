#pragma once
// A network label printer for tests: a QTcpServer on loopback. The routine
// under test runs on its own QThread (as on the label thread) while this
// thread plays the printer.
#include "support/ImpressorasParadas.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelta::teste {

class ImpressoraRede {
public:
    ImpressoraRede() { servidor_.listen(QHostAddress::LocalHost, 0); }
    QString porta() const { return QStringLiteral("127.0.0.1:%1").arg(servidor_.serverPort()); }

    // Accepts one connection and reads it until the sender closes.
    QByteArray receberTrabalho(int limiteMs = 10000) {
        if (!servidor_.waitForNewConnection(limiteMs)) return {};
        std::unique_ptr<QTcpSocket> c(servidor_.nextPendingConnection());
        QByteArray dados;
        while (c->state() == QAbstractSocket::ConnectedState && c->waitForReadyRead(limiteMs)) dados += c->readAll();
        dados += c->readAll();
        return dados;
    }

    // Accepts one connection and drops it without reading a byte.
    void recusarTrabalho(int limiteMs = 10000) {
        if (!servidor_.waitForNewConnection(limiteMs)) return;
        std::unique_ptr<QTcpSocket> c(servidor_.nextPendingConnection());
        c->abort();
    }

private:
    QTcpServer servidor_;
};

// A printer with a receive window of a few KB that drops the connection as
// soon as the first bytes arrive, without reading them (the kernel resets
// it). A job bigger than that window but small enough for the sender's
// socket buffer is written in full and only then found not taken.
class ImpressoraQueCai : public EscutaJanelaPequena {
public:
    ImpressoraQueCai() : EscutaJanelaPequena(1) {}

    void cair(int limiteMs = 10000) {
        pollfd p{fd(), POLLIN, 0};
        if (::poll(&p, 1, limiteMs) <= 0) return;
        const int c = ::accept4(fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        pollfd q{c, POLLIN, 0};
        ::poll(&q, 1, limiteMs);
        ::close(c);
    }
};

// Runs f on a QThread of its own and returns at once; espera() joins it.
class EmOutraThread {
public:
    explicit EmOutraThread(std::function<void()> f) : thread_(QThread::create(std::move(f))) { thread_->start(); }
    ~EmOutraThread() { espera(); }
    void espera() { thread_->wait(); }

private:
    std::unique_ptr<QThread> thread_;
};

} // namespace zelta::teste

#pragma once
// A network label printer for tests: a QTcpServer on loopback. The routine
// under test runs on its own QThread (as on the label thread) while this
// thread plays the printer.
#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>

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

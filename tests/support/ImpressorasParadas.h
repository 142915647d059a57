#pragma once
// Printers that stop taking bytes, and the output settings a test runs
// with: what the label output's deadline is tested against.
#include "support/Espera.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelta::teste {

// The deployment settings for one test: an [impressora] section of its
// own, put back as it was afterwards.
class ConfiguracaoSaidaTeste {
public:
    explicit ConfiguracaoSaidaTeste(const QByteArray &secao) : anterior_(qgetenv("ZELTA_CONFIG")) {
        const QString ini = dir_.filePath(QStringLiteral("modulo.ini"));
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly)) f.write("[impressora]\n" + secao);
        f.close();
        qputenv("ZELTA_CONFIG", QFile::encodeName(ini));
    }
    ~ConfiguracaoSaidaTeste() {
        if (anterior_.isEmpty())
            qunsetenv("ZELTA_CONFIG");
        else
            qputenv("ZELTA_CONFIG", anterior_);
    }

private:
    QTemporaryDir dir_;
    QByteArray anterior_;
};

inline QByteArray ComPrazo(int ms) { return "tempo_limite_ms=" + QByteArray::number(ms) + "\n"; }

// A serial label printer on a pseudo-terminal whose line the test holds
// with XOFF: the printer's side stops taking bytes and reads nothing.
class ImpressoraSerialParada {
public:
    ImpressoraSerialParada() {
        mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0) return;
        caminho_ = QString::fromLocal8Bit(::ptsname(mestre_));
        // Held open, so the line's settings (IXON, as every terminal starts)
        // and what the printer was told stay while the sender opens and closes.
        escravo_ = ::open(QFile::encodeName(caminho_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ImpressoraSerialParada() {
        if (escravo_ >= 0) ::close(escravo_);
        if (mestre_ >= 0) ::close(mestre_);
    }
    ImpressoraSerialParada(const ImpressoraSerialParada &) = delete;
    ImpressoraSerialParada &operator=(const ImpressoraSerialParada &) = delete;
    QString caminho() const { return caminho_; }
    bool pronta() const { return escravo_ >= 0; }

    // Sends XOFF and waits until the line no longer takes output (the
    // terminal handles its input on a kernel worker of its own).
    bool parar() {
        const char xoff = 0x13;
        if (escravo_ < 0 || ::write(mestre_, &xoff, 1) != 1) return false;
        return esperarAte([this] {
            pollfd p{escravo_, POLLOUT, 0};
            return ::poll(&p, 1, 0) == 0;
        });
    }

private:
    int mestre_ = -1;
    int escravo_ = -1;
    QString caminho_;
};

// A listening loopback socket whose accepted connections have a receive
// window of a few KB (set before listen: they inherit it), so a label
// bigger than what both kernels buffer is never taken unless read.
class EscutaJanelaPequena {
public:
    explicit EscutaJanelaPequena(int fila) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int recepcao = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &recepcao, sizeof recepcao);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd_, fila);
        socklen_t tam = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &tam);
        porta_ = ntohs(a.sin_port);
    }
    ~EscutaJanelaPequena() { ::close(fd_); }
    EscutaJanelaPequena(const EscutaJanelaPequena &) = delete;
    EscutaJanelaPequena &operator=(const EscutaJanelaPequena &) = delete;
    QString porta() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    quint16 porta_ = 0;
};

// A network printer that accepts and never reads.
class ImpressoraQueNaoLe : public EscutaJanelaPequena {
public:
    ImpressoraQueNaoLe() : EscutaJanelaPequena(8) {}
};

} // namespace zelta::teste

#include "labels/saida/DestinoArquivo.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zelta::etiquetas {

namespace {
// Between looks at a terminal's output queue: no event tells that it has
// drained.
constexpr int IntervaloEsvaziarMs = 2;
} // namespace

DestinoArquivo::~DestinoArquivo() {
    if (fd_ >= 0) {
        if (terminal_) ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
    }
}

// Naming the file cannot fail but for an empty name; opening it is the rewrite.
bool DestinoArquivo::abrir() { return !caminho_.isEmpty(); }

bool DestinoArquivo::reescrever() {
    if (fd_ >= 0) return false;
    // O_NOCTTY: a serial port must not become this process's terminal.
    // O_NONBLOCK: neither the open (a modem line waiting for its carrier)
    // nor a write may wait past the deadline.
    const int criar = criar_ ? O_CREAT : 0;
    fd_ = ::open(QFile::encodeName(caminho_).constData(),
                 O_WRONLY | criar | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    terminal_ = fd_ >= 0 && ::isatty(fd_);
    return fd_ >= 0;
}

bool DestinoArquivo::escrever(const QByteArray &dados) {
    if (fd_ < 0) return false;
    const char *p = dados.constData();
    qsizetype falta = dados.size();
    while (falta > 0) {
        const ssize_t n = ::write(fd_, p, size_t(falta));
        if (n >= 0) {
            p += n;
            falta -= n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (prazo_.hasExpired()) {
            esgotado_ = true;
            return false;
        }
        pollfd pf{fd_, POLLOUT, 0};
        const int r = ::poll(&pf, 1, int(std::min<qint64>(prazo_.remainingTime(), 60'000)));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (pf.revents & (POLLERR | POLLNVAL))) return false;
    }
    return true;
}

bool DestinoArquivo::esvaziarTerminal() {
    for (;;) {
        int pendentes = 0;
        if (::ioctl(fd_, TIOCOUTQ, &pendentes) != 0 || pendentes <= 0) return true;
        if (prazo_.hasExpired()) {
            esgotado_ = true;
            return false;
        }
        ::poll(nullptr, 0, int(std::min<qint64>(prazo_.remainingTime(), IntervaloEsvaziarMs)));
    }
}

bool DestinoArquivo::fechar() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    bool ok = true;
    if (terminal_) {
        // Closing a serial port waits (up to half a minute) for what it
        // still holds: it is sent within the deadline or dropped.
        fd_ = fd;
        ok = esvaziarTerminal();
        fd_ = -1;
        if (!ok) ::tcflush(fd, TCOFLUSH);
    }
    // No retry on EINTR: on Linux the descriptor is gone either way.
    return (::close(fd) == 0) && ok;
}

} // namespace zelta::etiquetas

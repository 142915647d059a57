#include "labels/saida/DestinoRede.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace zelta::etiquetas {

namespace {

// Between looks at the send queue while the printer's acknowledgement is
// due (no event tells of an ACK); poll() returns earlier when the printer
// sends or closes.
constexpr int IntervaloConfirmacaoMs = 2;

// Reads away what the printer sent back: closing a socket with unread data
// resets the connection, and a reset may cost the printer what it holds.
void DescartarRecebidos(int fd) {
    char lixo[512];
    while (::recv(fd, lixo, sizeof lixo, MSG_DONTWAIT) > 0) {
    }
}

// Waits until the printer's side has acknowledged every byte written (the
// kernel's send queue is empty). A reset by the printer, or the deadline
// passing first, fails (esgotado tells which). Not half-closing first: the
// printer would delay the ACK of our FIN (delayed ACK), costing tens of ms
// per label.
bool EsperarConfirmacao(int fd, const QDeadlineTimer &prazo, bool &esgotado) {
    bool fimRecebido = false;
    for (;;) {
        int agora = 0;
        if (::ioctl(fd, SIOCOUTQ, &agora) != 0) return false;
        int erro = 0;
        socklen_t tamErro = sizeof erro;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamErro) != 0 || erro != 0) return false;
        if (agora == 0) return true;
        if (prazo.hasExpired()) {
            esgotado = true;
            return false;
        }
        const int espera = int(std::min<qint64>(prazo.remainingTime(), IntervaloConfirmacaoMs));
        if (fimRecebido) {
            ::poll(nullptr, 0, espera);
            continue;
        }
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, espera) > 0) {
            // Whatever the printer says back (status bytes) is not for us.
            char lixo[512];
            const ssize_t n = ::recv(fd, lixo, sizeof lixo, MSG_DONTWAIT);
            if (n == 0)
                fimRecebido = true;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
    }
}

} // namespace

int DestinoRede::restanteMs() const { return int(std::clamp<qint64>(prazo_.remainingTime(), 0, 60'000)); }

bool DestinoRede::abrir() {
    if (porta_ == 0 || host_.isEmpty()) return false;
    socket_.connectToHost(host_, porta_);
    if (socket_.waitForConnected(restanteMs())) return true;
    esgotado_ = prazo_.hasExpired();
    return false;
}

// The connection is the job: nothing more to start.
bool DestinoRede::reescrever() { return socket_.state() == QAbstractSocket::ConnectedState; }

bool DestinoRede::escrever(const QByteArray &dados) {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    if (socket_.write(dados) != dados.size()) return false;
    // The deadline is on the whole send: a printer that stops taking bytes
    // never holds the label thread (and the printing lock) longer.
    while (socket_.bytesToWrite() > 0)
        if (prazo_.hasExpired() || !socket_.waitForBytesWritten(restanteMs())) {
            esgotado_ = prazo_.hasExpired();
            return false;
        }
    return true;
}

bool DestinoRede::fechar() {
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        socket_.abort();
        return false;
    }
    const int fd = int(socket_.socketDescriptor());
    const bool ok = EsperarConfirmacao(fd, prazo_, esgotado_);
    DescartarRecebidos(fd);
    socket_.abort();
    return ok;
}

} // namespace zelta::etiquetas

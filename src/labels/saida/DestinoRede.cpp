#include "labels/saida/DestinoRede.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace zelta::etiquetas {

namespace {

// Between looks at the connection's state while the printer's acknowledgement
// is due; poll() returns earlier when the printer sends or closes.
constexpr int IntervaloConfirmacaoMs = 20;

// After our FIN: every byte is acknowledged once the socket reaches FIN_WAIT2
// or TIME_WAIT (or CLOSE without a pending error: the printer had half-closed
// first). A reset leaves an error on the socket.
bool EsperarConfirmacao(int fd, QDeadlineTimer prazo) {
    if (::shutdown(fd, SHUT_WR) != 0) return false;
    bool fimRecebido = false;
    for (;;) {
        tcp_info info{};
        socklen_t tam = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &tam) != 0) return false;
        // The error is read after the state: a reset sets it before closing.
        int erro = 0;
        socklen_t tamErro = sizeof erro;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamErro) != 0 || erro != 0) return false;
        if (info.tcpi_state == TCP_FIN_WAIT2 || info.tcpi_state == TCP_TIME_WAIT || info.tcpi_state == TCP_CLOSE)
            return true;
        if (prazo.hasExpired()) return false;
        const int espera = int(std::min<qint64>(prazo.remainingTime(), IntervaloConfirmacaoMs));
        if (fimRecebido) {
            ::poll(nullptr, 0, espera);
            continue;
        }
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, espera) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) {
            // Whatever the printer says back (status bytes) is not for us.
            char lixo[512];
            const ssize_t n = ::recv(fd, lixo, sizeof lixo, MSG_DONTWAIT);
            if (n == 0) fimRecebido = true;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        }
    }
}

} // namespace

bool DestinoRede::abrir() {
    if (porta_ == 0 || host_.isEmpty()) return false;
    socket_.connectToHost(host_, porta_);
    return socket_.waitForConnected(TempoLimiteRedeMs);
}

// The connection is the job: nothing more to start.
bool DestinoRede::reescrever() { return socket_.state() == QAbstractSocket::ConnectedState; }

bool DestinoRede::escrever(const QByteArray &dados) {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    if (socket_.write(dados) != dados.size()) return false;
    // The limit is on a stall, not on the whole job: a big label to a slow
    // printer goes on as long as the printer keeps taking bytes.
    while (socket_.bytesToWrite() > 0)
        if (!socket_.waitForBytesWritten(TempoLimiteRedeMs)) return false;
    return true;
}

bool DestinoRede::fechar() {
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        socket_.abort();
        return false;
    }
    const bool ok = EsperarConfirmacao(int(socket_.socketDescriptor()), QDeadlineTimer(TempoLimiteRedeMs));
    socket_.abort();
    return ok;
}

} // namespace zelta::etiquetas

#include "labels/zpl/ImpressoraRede.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zelta::teste {
namespace {

const QByteArray kFim = QByteArrayLiteral("\x01fim-dos-trabalhos\x01");

} // namespace

ImpressoraRede::ImpressoraRede() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta_ < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (::bind(escuta_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(escuta_, 16) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
        ::close(escuta_);
        throw std::runtime_error("bind/listen");
    }
    portaTcp_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { atender(); });
}

ImpressoraRede::~ImpressoraRede() {
    pararDeOuvir();
    thread_.join();
}

QString ImpressoraRede::porta() const { return QStringLiteral("127.0.0.1:%1").arg(portaTcp_); }

void ImpressoraRede::pararDeOuvir() {
    std::lock_guard lock(mutex_);
    if (parado_) return;
    parado_ = true;
    // Wakes the blocked accept(); the thread closes the socket.
    ::shutdown(escuta_, SHUT_RDWR);
}

void ImpressoraRede::pararDeOuvirApos(int n) {
    std::lock_guard lock(mutex_);
    limite_ = n;
}

void ImpressoraRede::atender() {
    for (;;) {
        const int c = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        {
            std::lock_guard lock(mutex_);
            if (limite_ > 0 && ++aceitas_ >= limite_ && !parado_) {
                parado_ = true;
                ::shutdown(escuta_, SHUT_RDWR);
            }
        }
        QByteArray dados;
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(c, buf, sizeof buf);
            if (r <= 0) break;
            dados.append(buf, r);
        }
        ::close(c);
        std::lock_guard lock(mutex_);
        trabalhos_.push_back(dados);
        chegou_.notify_all();
    }
    ::close(escuta_);
}

std::vector<QByteArray> ImpressoraRede::esperar(size_t n, std::chrono::milliseconds limite) {
    std::unique_lock lock(mutex_);
    chegou_.wait_for(lock, limite, [&] { return trabalhos_.size() >= n; });
    return trabalhos_;
}

std::vector<QByteArray> ImpressoraRede::recebidos() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(portaTcp_));
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::write(s, kFim.constData(), size_t(kFim.size())) != kFim.size()) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("closing job not sent");
    }
    ::close(s);

    std::unique_lock lock(mutex_);
    chegou_.wait_for(lock, std::chrono::seconds(10), [&] { return !trabalhos_.empty() && trabalhos_.back() == kFim; });
    std::vector<QByteArray> r;
    for (const QByteArray &t : trabalhos_)
        if (t != kFim) r.push_back(t);
    trabalhos_.clear();
    return r;
}

} // namespace zelta::teste

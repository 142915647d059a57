#include "labels/saida/DestinoArquivo.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelta::etiquetas {

DestinoArquivo::~DestinoArquivo() {
    if (fd_ >= 0) ::close(fd_);
}

// Naming the file cannot fail but for an empty name; opening it is the rewrite.
bool DestinoArquivo::abrir() { return !caminho_.isEmpty(); }

bool DestinoArquivo::reescrever() {
    if (fd_ >= 0) return false;
    // O_NOCTTY: a serial port must not become this process's terminal.
    fd_ = ::open(QFile::encodeName(caminho_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    return fd_ >= 0;
}

bool DestinoArquivo::escrever(const QByteArray &dados) {
    if (fd_ < 0) return false;
    const char *p = dados.constData();
    qsizetype falta = dados.size();
    while (falta > 0) {
        const ssize_t n = ::write(fd_, p, size_t(falta));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        falta -= n;
    }
    return true;
}

bool DestinoArquivo::fechar() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // No retry on EINTR: on Linux the descriptor is gone either way.
    return ::close(fd) == 0;
}

} // namespace zelta::etiquetas

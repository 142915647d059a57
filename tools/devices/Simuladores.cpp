/*
 * Provides the pieces the simulators share: a pseudo-terminal pair, scale frames, weight scripts,
 * escape decoding and signal-driven shutdown. `ParPty` opens the master, opens the device side
 * itself, makes that side raw and the master non-blocking, so `escrever` and `ler` never wait.
 * `montarQuadro` lays out one frame; `montarQuadroSobrecarga` and `Roteiro` build on it.
 * `lerRoteiro` turns script text into `Passo` values that `Roteiro::proxima` walks, one action per
 * call. `sairNoSinal` turns SIGTERM/SIGINT into a byte on a pipe, which a socket notifier turns
 * into `quit`.
 */
#include "Simuladores.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zelta::simuladores {

ParPty::ParPty() {
    mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must both succeed before the device side can be opened by name.
    if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0)
        throw std::runtime_error("pseudo-terminal indisponível");
    char nome[128];
    if (::ptsname_r(mestre_, nome, sizeof nome) != 0) throw std::runtime_error("pseudo-terminal sem nome");
    escravo_ = QString::fromLocal8Bit(nome);
    escravoFd_ = ::open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (escravoFd_ < 0) throw std::runtime_error("pseudo-terminal: lado do dispositivo não abre");
    // A serial line carries bytes as they are: no echo, no line editing.
    termios tio{};
    // Raw mode is applied only when the current attributes can be read; otherwise the defaults
    // stay.
    if (::tcgetattr(escravoFd_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(escravoFd_, TCSANOW, &tio);
    }
    ::fcntl(mestre_, F_SETFL, ::fcntl(mestre_, F_GETFL) | O_NONBLOCK);
}

ParPty::~ParPty() {
    // The link goes first, so its path never points at a closed device once the destructor has
    // run.
    if (!link_.isEmpty()) QFile::remove(link_);
    if (escravoFd_ >= 0) ::close(escravoFd_);
    if (mestre_ >= 0) ::close(mestre_);
}

// Loops over partial writes and retries EINTR; any other failure returns false, possibly after
// part of the data went out.
bool ParPty::escrever(const QByteArray &dados) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(mestre_, dados.constData() + feito, size_t(dados.size() - feito));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false; // buffer full: nobody is reading the device
        }
        feito += n;
    }
    return true;
}

QByteArray ParPty::ler() {
    QByteArray r;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(mestre_, buf, sizeof buf);
        // Zero or an error, including "no data yet" on the non-blocking master, ends the drain.
        if (n <= 0) break;
        r.append(buf, n);
    }
    return r;
}

// An EINTR retry waits the full `ms` again.
bool ParPty::dispositivoLegivel(int ms) const {
    pollfd p{escravoFd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & POLLIN);
    }
}

bool ParPty::criarLink(const QString &caminho) {
    // Whatever is already at `caminho` is removed first, so a leftover link does not make `link`
    // fail. `link_` is set only on success.
    QFile::remove(caminho);
    if (!QFile::link(escravo_, caminho)) return false;
    link_ = caminho;
    return true;
}

// Default format, peso 12.345, stable: the value becomes 12345 units and "012345" fills positions
// 4–9. 'S' goes at position 2, and STX and ETX wrap the 16-byte body, giving 18 bytes. A position
// outside the body is skipped, and a field running past the body is cut.
QByteArray montarQuadro(const FormatoQuadro &f, double peso, bool estavel) {
    QByteArray corpo(qMax(f.tamanho, 0), ' ');
    if (f.posicaoEstavel > 0 && f.posicaoEstavel <= corpo.size())
        corpo[f.posicaoEstavel - 1] = estavel ? f.estavel : f.instavel;
    if (f.tamanhoPeso > 0 && f.posicaoPeso > 0) {
        // llround rounds to nearest: 12.3456 with 3 decimals gives 12346.
        const long long unidades = std::llround(peso * std::pow(10.0, f.decimais));
        // A value with more digits than the field keeps its leftmost digits: 1234567 in 6 gives
        // "123456".
        QByteArray campo = QByteArray::number(qAbs(unidades)).rightJustified(f.tamanhoPeso, '0', true);
        // Without a sign position, -1.5 gives "001500" and then "-01500".
        if (unidades < 0 && f.posicaoSinal < 1) campo[0] = '-';
        for (int i = 0; i < campo.size() && f.posicaoPeso - 1 + i < corpo.size(); ++i)
            corpo[f.posicaoPeso - 1 + i] = campo[i];
        // A sign position gets '+' for zero too.
        if (f.posicaoSinal > 0 && f.posicaoSinal <= corpo.size()) corpo[f.posicaoSinal - 1] = unidades < 0 ? '-' : '+';
    }
    QByteArray q;
    if (f.caracterInicio > 0) q.append(char(f.caracterInicio));
    q.append(corpo);
    if (f.caracterFim > 0) q.append(char(f.caracterFim));
    return q;
}

QByteArray montarQuadroSobrecarga(const FormatoQuadro &f) {
    QByteArray q = montarQuadro(f, 0, false);
    // `ini` skips the start character when there is one; the loop stops before the end character,
    // so the frame keeps its wrapping.
    const int ini = (f.caracterInicio > 0 ? 1 : 0) + f.posicaoPeso - 1;
    for (int k = 0; k < f.tamanhoPeso && ini + k < q.size() - (f.caracterFim > 0 ? 1 : 0); ++k) q[ini + k] = '^';
    return q;
}

std::vector<Passo> lerRoteiro(const QString &texto) {
    std::vector<Passo> r;
    // Steps are split on ';' with empty pieces dropped, then trimmed and split on ':'. Names match
    // case-insensitively. Arguments past those used are ignored; a missing one takes the default
    // shown; a non-numeric one throws.
    for (const QString &bruto : texto.split(u';', Qt::SkipEmptyParts)) {
        const QStringList partes = bruto.trimmed().split(u':');
        const QString nome = partes.value(0).toLower();
        auto numero = [&](int i, double padrao) {
            if (i >= partes.size()) return padrao;
            bool ok = false;
            const double v = partes.at(i).toDouble(&ok);
            if (!ok) throw std::invalid_argument(("passo inválido: " + bruto).toStdString());
            return v;
        };
        Passo p;
        if (nome == QLatin1String("estavel")) {
            p.tipo = Passo::Estavel;
            p.peso = numero(1, 0);
            // int() truncates: "estavel:5:2.9" gives 2 frames.
            p.quantidade = int(numero(2, 10));
        } else if (nome == QLatin1String("assentando")) {
            p.tipo = Passo::Assentando;
            p.peso = numero(1, 0);
            p.quantidade = int(numero(2, 5));
        } else if (nome == QLatin1String("instavel")) {
            p.tipo = Passo::Instavel;
            p.peso = numero(1, 0);
            p.quantidade = int(numero(2, 6));
        } else if (nome == QLatin1String("lixo")) {
            p.tipo = Passo::Lixo;
            p.quantidade = int(numero(1, 3));
        } else if (nome == QLatin1String("silencio")) {
            p.tipo = Passo::Silencio;
            p.quantidade = int(numero(1, 1000));
        } else if (nome == QLatin1String("fechar")) {
            p.tipo = Passo::Fechar;
        } else if (nome == QLatin1String("zero")) {
            p.tipo = Passo::Zero;
            p.quantidade = int(numero(1, 10));
        } else if (nome == QLatin1String("negativo")) {
            p.tipo = Passo::Negativo;
            // fabs makes "negativo:1.5" and "negativo:-1.5" the same, −1.5.
            p.peso = -std::fabs(numero(1, 1));
            p.quantidade = int(numero(2, 5));
        } else if (nome == QLatin1String("sobrecarga")) {
            p.tipo = Passo::Sobrecarga;
            p.quantidade = int(numero(1, 5));
        } else if (nome == QLatin1String("dividido")) {
            p.tipo = Passo::Dividido;
            p.peso = numero(1, 0);
        } else if (nome == QLatin1String("multiplos")) {
            p.tipo = Passo::Multiplos;
            p.peso = numero(1, 0);
            p.quantidade = int(numero(2, 3));
        } else {
            throw std::invalid_argument(("passo desconhecido: " + bruto).toStdString());
        }
        // A count below 1 becomes 1, so "silencio:0" pauses 1 ms.
        if (p.quantidade < 1) p.quantidade = 1;
        r.push_back(p);
    }
    // Empty text, or text made only of ';', throws.
    if (r.empty()) throw std::invalid_argument("roteiro vazio");
    return r;
}

Roteiro::Roteiro(FormatoQuadro formato, std::vector<Passo> passos, bool repetir)
    : formato_(formato), passos_(std::move(passos)), repetir_(repetir) {}

// `passo_` indexes the step and `dentro_` counts calls within it. Past the last step this returns
// false unless repeating; an empty list never yields an action.
bool Roteiro::proxima(Acao &acao) {
    if (passo_ >= passos_.size()) {
        if (!repetir_ || passos_.empty()) return false;
        passo_ = 0;
    }
    const Passo &p = passos_[passo_];
    const int i = dentro_;
    acao = Acao{};
    switch (p.tipo) {
    case Passo::Estavel: acao.dados = montarQuadro(formato_, p.peso, true); break;
    case Passo::Assentando: {
        // Approaches the weight from above, a little closer each frame.
        const int faltam = p.quantidade - 1 - i;
        acao.dados = montarQuadro(formato_, p.peso + faltam * 0.137, false);
        break;
    }
    case Passo::Instavel:
        // Alternates peso−0.005 (even calls) and peso+0.005.
        acao.dados = montarQuadro(formato_, p.peso + ((i % 2) ? 0.005 : -0.005), false);
        break;
    case Passo::Lixo: {
        // The seed survives across steps and repeats, so noise differs on each pass. Even calls
        // send the letter frame, odd calls send raw bytes.
        semente_ = semente_ * 1103515245u + 12345u;
        if (i % 2 == 0) {
            // A frame whose weight field holds letters and a sign.
            QByteArray q = montarQuadro(formato_, 0, false);
            const int ini = (formato_.caracterInicio > 0 ? 1 : 0) + formato_.posicaoPeso - 1;
            for (int k = 0; k < formato_.tamanhoPeso && ini + k < q.size(); ++k) q[ini + k] = "-ERRO!"[k % 6];
            acao.dados = q;
        } else {
            // Line noise: bytes without any frame around them.
            for (int k = 0; k < 7; ++k) {
                semente_ = semente_ * 1103515245u + 12345u;
                // Bytes from 32 to 121.
                char c = char(32 + (semente_ >> 16) % 90);
                acao.dados.append(c);
            }
        }
        break;
    }
    case Passo::Silencio:
        acao.tipo = Acao::Pausar;
        // For Pausar, `milissegundos` is the pause length.
        acao.milissegundos = p.quantidade;
        break;
    case Passo::Fechar: acao.tipo = Acao::Fechar; break;
    case Passo::Zero: acao.dados = montarQuadro(formato_, 0, true); break;
    case Passo::Negativo: acao.dados = montarQuadro(formato_, p.peso, true); break;
    case Passo::Sobrecarga: acao.dados = montarQuadroSobrecarga(formato_); break;
    case Passo::Dividido: {
        const QByteArray q = montarQuadro(formato_, p.peso, true);
        const qsizetype meio = q.size() / 2;
        if (i == 0) {
            acao.dados = q.left(meio);
            // An 18-byte frame goes as 9 bytes, a 5 ms pause, then the other 9.
            acao.milissegundos = kPausaQuadroDividido;
        } else {
            acao.dados = q.mid(meio);
        }
        break;
    }
    case Passo::Multiplos:
        for (int k = 0; k < p.quantidade; ++k) acao.dados += montarQuadro(formato_, p.peso, true);
        break;
    }
    int total = p.quantidade;
    // Silencio, Fechar and Multiplos take one call each, Dividido takes two, and the rest one call
    // per frame.
    if (p.tipo == Passo::Silencio || p.tipo == Passo::Fechar || p.tipo == Passo::Multiplos) total = 1;
    if (p.tipo == Passo::Dividido) total = 2;
    if (++dentro_ >= total) {
        dentro_ = 0;
        ++passo_;
    }
    return true;
}

QByteArray decodificarEscapes(const QString &texto) {
    // Characters outside Latin-1 become '?'.
    const QByteArray s = texto.toLatin1();
    QByteArray r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A lone trailing backslash is kept as it is.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            r.append(s[i]);
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'r': r.append('\r'); break;
        case 'n': r.append('\n'); break;
        case 't': r.append('\t'); break;
        case 'x': {
            const QByteArray hex = s.mid(i + 1, 2);
            bool ok = false;
            const int v = hex.toInt(&ok, 16);
            // Exactly two hex digits are needed: "\x2" yields the bytes "\x" followed by "2".
            if (ok && hex.size() == 2) {
                r.append(char(v));
                i += 2;
            } else {
                r.append("\\x");
            }
            break;
        }
        // Any other escaped character drops the backslash: "\\" gives "\" and "\q" gives "q".
        default: r.append(c);
        }
    }
    return r;
}

namespace {
int g_pipeSinal[2] = {-1, -1};
// `write` to a pipe may be called from a signal handler; its result is ignored.
void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipeSinal[1], &c, 1);
}
} // namespace

// Turns the constructor's exception into a message and null.
std::unique_ptr<ParPty> abrirPty(const QString &link) {
    std::unique_ptr<ParPty> pty;
    try {
        pty = std::make_unique<ParPty>();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
    if (!link.isEmpty() && !pty->criarLink(link)) {
        std::fprintf(stderr, "não foi possível criar o link %s\n", qPrintable(link));
        return nullptr;
    }
    return pty;
}

bool sairNoSinal(QCoreApplication &app) {
    if (::pipe(g_pipeSinal) != 0) return false;
    std::signal(SIGTERM, aoSinal);
    std::signal(SIGINT, aoSinal);
    // The notifier belongs to the application, and `quit` runs on the event loop rather than
    // inside the handler.
    auto *sinal = new QSocketNotifier(g_pipeSinal[0], QSocketNotifier::Read, &app);
    QObject::connect(sinal, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return true;
}

} // namespace zelta::simuladores

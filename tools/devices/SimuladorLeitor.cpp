/*
 * Makes a pseudo-terminal pair act as a barcode reader. `enviar` wraps one reading in the start
 * and stop texts and writes it. `tocar` loads a list and starts the timer, whose ticks call
 * `proxima` to send one entry each. `proxima` then wraps around, or stops and emits `terminou`.
 * `abrirPty` must succeed first; until it does, `enviar` returns false and nothing is written.
 */
#include "SimuladorLeitor.h"

#include <QSocketNotifier>

namespace zelta::simuladores {

// Example: produto 123456 gives "000123456" and numero 42 gives "0000000042"; with the six zeros
// that makes 25 bytes. tamanho 20 keeps the first 20 bytes, 30 appends five '0', and a negative
// tamanho gives an empty reading. A number with more digits than its width is cut to its leftmost
// digits.
QByteArray leituraNumerada(long long numero, int tamanho, long long produto) {
    QByteArray r = QByteArray::number(produto).rightJustified(9, '0', true) +
                   QByteArray::number(numero).rightJustified(10, '0', true) + QByteArray(6, '0');
    if (tamanho < r.size()) return r.left(qMax(tamanho, 0));
    return r.leftJustified(tamanho, '0');
}

SimuladorLeitor::SimuladorLeitor(QByteArray inicio, QByteArray fim, QObject *parent)
    : QObject(parent), inicio_(std::move(inicio)), fim_(std::move(fim)), relogio_(this) {
    connect(&relogio_, &QTimer::timeout, this, &SimuladorLeitor::proxima);
}

// The notifier has no parent, so it is deleted here. This happens before the `pty_` member is
// destroyed and closes the descriptor it watches.
SimuladorLeitor::~SimuladorLeitor() {
    relogio_.stop();
    delete retorno_;
}

bool SimuladorLeitor::abrirPty(const QString &link) {
    pty_ = zelta::simuladores::abrirPty(link);
    if (!pty_) return false;
    // What the station sends back (feedback) is read and dropped.
    retorno_ = new QSocketNotifier(pty_->descritor(), QSocketNotifier::Read);
    connect(retorno_, &QSocketNotifier::activated, this, [this] { pty_->ler(); });
    return true;
}

QString SimuladorLeitor::dispositivo() const { return pty_ ? pty_->caminhoDispositivo() : QString(); }

bool SimuladorLeitor::enviar(const QByteArray &leitura) {
    if (!pty_) return false;
    const QByteArray dados = inicio_ + leitura + fim_;
    if (!pty_->escrever(dados)) return false;
    emit enviado(dados);
    return true;
}

void SimuladorLeitor::tocar(const QList<QByteArray> &leituras, int intervaloMs, bool repetir) {
    leituras_ = leituras;
    proxima_ = 0;
    repetir_ = repetir;
    if (leituras_.isEmpty()) {
        relogio_.stop();
        return;
    }
    // An interval of zero or below becomes 1 ms.
    relogio_.start(qMax(1, intervaloMs));
}

void SimuladorLeitor::proxima() {
    // Reached on the tick after the last reading, so `terminou` comes one interval after it.
    if (proxima_ >= leituras_.size()) {
        if (!repetir_) {
            relogio_.stop();
            emit terminou();
            return;
        }
        proxima_ = 0;
    }
    enviar(leituras_.at(proxima_++));
}

} // namespace zelta::simuladores

/*
 * Collects the bytes a bound PortaSerial hands over, as 8-bit text, in pendente_, and separar
 * emits each complete packet through pacote. A single-shot timer, restarted by every chunk, emits
 * a started packet when the line falls quiet.
 */
#include "peripherals/PacoteDados.h"

#include "peripherals/PortaSerial.h"

namespace zelta::perifericos {

PacoteDados::PacoteDados(QObject *parent) : QObject(parent), silencio_(this) {
    silencio_.setSingleShot(true);
    connect(&silencio_, &QTimer::timeout, this, &PacoteDados::aoSilencio);
}

void PacoteDados::setFimPorSilencio(int ms) {
    // Negative values count as 0, and turning it off also stops a running timer.
    silencioMs_ = ms > 0 ? ms : 0;
    if (silencioMs_ == 0) silencio_.stop();
}

void PacoteDados::aoSilencio() {
    // Only a packet that has started, and only while no stop text ends it.
    if (!fim_.isEmpty() || inicio_.isEmpty() || !pendente_.startsWith(inicio_)) return;
    const QString texto = pendente_.mid(inicio_.size());
    pendente_.clear();
    emit pacote(texto);
}

// Unbinding on destruction keeps the port from feeding a deleted splitter.
PacoteDados::~PacoteDados() { setComPort(nullptr); }

void PacoteDados::setComPort(PortaSerial *porta) {
    if (porta_ == porta) return;
    if (porta_) porta_->desvincular(this);
    porta_ = porta;
    // Pending text from the previous port is dropped so it never joins the new port's bytes.
    limpar();
    if (porta_) porta_->vincular(this);
}

void PacoteDados::receber(const QByteArray &dados) {
    pendente_ += QString::fromLatin1(dados);
    separar();
    if (silencioMs_ > 0 && fim_.isEmpty() && !inicio_.isEmpty() && pendente_.startsWith(inicio_))
        silencio_.start(silencioMs_); // restarted by every chunk
    else
        silencio_.stop();
}

void PacoteDados::separar() {
    for (;;) {
        if (inicio_.isEmpty() && fim_.isEmpty()) {
            if (pendente_.isEmpty()) return;
            const QString tudo = pendente_;
            pendente_.clear();
            emit pacote(tudo);
            return;
        }
        qsizetype corpo = 0;
        if (!inicio_.isEmpty()) {
            // Example, start "<", stop ">", pending "xx<12<34>": i is 2 and the junk goes, then
            // the stop is found at 6, and the text "12<34" is cut to "34" after its last start,
            // leaving pending empty.
            const qsizetype i = pendente_.indexOf(inicio_);
            if (i < 0) {
                // Keep only what could be the beginning of a start text.
                pendente_ = pendente_.right(inicio_.size() - 1);
                return;
            }
            pendente_.remove(0, i);
            corpo = inicio_.size();
        }
        QString texto;
        if (!fim_.isEmpty()) {
            const qsizetype j = pendente_.indexOf(fim_, corpo);
            if (j < 0) break;
            texto = pendente_.mid(corpo, j - corpo);
            pendente_.remove(0, j + fim_.size());
            if (!inicio_.isEmpty()) {
                const qsizetype k = texto.lastIndexOf(inicio_);
                if (k >= 0) texto = texto.mid(k + inicio_.size());
            }
        } else {
            // Without a stop, pending "<12<34" emits "12" and keeps "<34" until a further start
            // arrives or the quiet timer fires.
            const qsizetype j = pendente_.indexOf(inicio_, corpo);
            if (j < 0) break;
            texto = pendente_.mid(corpo, j - corpo);
            pendente_.remove(0, j);
        }
        emit pacote(texto);
    }
    // A stream that never ends a packet must not grow without bound.
    if (pendente_.size() > kMaximoPendente) pendente_ = pendente_.right(kMaximoPendente);
}

} // namespace zelta::perifericos

#pragma once
// A simulated barcode reader on a pseudo-terminal: each reading is written
// as start text + reading + stop text (either text may be empty), at once
// or one per tick of a timer. Used by the tests and by the demo program.
#include "Simuladores.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace zelta::simuladores {

// A reading as the line's labels carry it: product code (9 digits),
// pre-label id (10) and six zeros, 25 characters; other lengths cut or pad
// it with zeros (readings the station must reject).
QByteArray leituraNumerada(long long numero, int tamanho = 25, long long produto = 123456);

class SimuladorLeitor : public QObject {
    Q_OBJECT
public:
    SimuladorLeitor(QByteArray inicio, QByteArray fim, QObject *parent = nullptr);
    ~SimuladorLeitor() override;

    // False when the system refuses the pseudo-terminal (or the link).
    bool abrirPty(const QString &link = {});
    QString dispositivo() const;

    // Writes one reading now; false when it could not be written.
    bool enviar(const QByteArray &leitura);
    // Writes the readings one per interval, the first after one interval;
    // over and over when `repetir`, else `terminou` one interval after the
    // last (so that a program may quit without cutting it off).
    void tocar(const QList<QByteArray> &leituras, int intervaloMs, bool repetir = false);
    void parar() { relogio_.stop(); }

signals:
    void enviado(const QByteArray &dados);
    void terminou();

private:
    void proxima();

    QByteArray inicio_, fim_;
    std::unique_ptr<ParPty> pty_;
    QSocketNotifier *retorno_ = nullptr;
    QTimer relogio_;
    QList<QByteArray> leituras_;
    qsizetype proxima_ = 0;
    bool repetir_ = false;
};

} // namespace zelta::simuladores

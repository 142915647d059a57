#pragma once
// A CUPS server of the test's own: cupsd started as a child process with
// every file it touches inside a temporary folder, listening on a free
// loopback port. Queues made with criarFila are raw and end in the backend
// "captura", which stores each job's bytes as <pasta>/<fila>/job-<id>. While
// the object lives, libcups in this process (every thread) talks to it, and
// reads no default destination from the machine (client.conf, lpoptions,
// LPDEST, PRINTER) but this server's own.
//
// If cupsd cannot run here, ativo() is false and motivo() says why: tests
// skip with that reason.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace zelta::teste {

class CupsPrivado {
public:
    CupsPrivado();
    ~CupsPrivado();
    CupsPrivado(const CupsPrivado &) = delete;
    CupsPrivado &operator=(const CupsPrivado &) = delete;

    bool ativo() const { return ativo_; }
    QString motivo() const { return motivo_; }
    // "127.0.0.1:<port>", as CUPS_SERVER holds it.
    QString servidor() const;

    // A raw queue whose jobs land in this object's folder; padrao makes it
    // the server's default destination.
    bool criarFila(const QString &nome, bool padrao = false);
    // Removes the server's default destination (the queues stay).
    bool semPadrao();

    // The bytes of the next job of that queue not returned before, once the
    // backend has written it; nothing after limiteMs.
    std::optional<QByteArray> esperarTrabalho(const QString &fila, int limiteMs = 10000);
    // Jobs the server holds for that queue, finished or not.
    int quantidadeTrabalhos(const QString &fila) const;

private:
    bool iniciar();
    bool executar(const QStringList &argumentos, QString *saida = nullptr);
    QString fimDoLog() const;

    QTemporaryDir dir_;
    QProcess cupsd_;
    quint16 porta_ = 0;
    bool ativo_ = false;
    QString motivo_;
    void apontarClientes();
    void restaurarAmbiente();

    // Variables libcups reads, as they were before this server took over.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> ambienteAnterior_;
    QSet<QString> entregues_;
};

} // namespace zelta::teste

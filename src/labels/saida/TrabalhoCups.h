#pragma once
// One job on a CUPS destination, on a connection of its own to the server
// libcups is pointed at (CUPS_SERVER, client.conf, or the local socket).
// Each call is one step of handing a document to the spooler; on failure
// cupsLastError() (per thread) holds CUPS's code. A job created and never
// finished is cancelled when the object goes, so no half-made job waits in
// the queue.
#include <QByteArray>
#include <QString>

typedef struct _http_s http_t;
typedef struct cups_dest_s cups_dest_t;

namespace zelta::etiquetas {

class TrabalhoCups {
public:
    TrabalhoCups() = default;
    TrabalhoCups(const TrabalhoCups &) = delete;
    TrabalhoCups &operator=(const TrabalhoCups &) = delete;
    ~TrabalhoCups();

    // The named destination; an empty name asks for the default one.
    bool localizar(const QString &nome);
    bool criar();
    // formato: a CUPS_FORMAT_* value.
    bool iniciarDocumento(const char *formato);
    bool escrever(const QByteArray &dados);
    bool concluir();
    // Drops the connection and the destination (and cancels an unfinished
    // job, which changes cupsLastError()).
    void encerrar();

    int idTrabalho() const { return idTrabalho_; }
    bool concluido() const { return concluido_; }

private:
    http_t *http_ = nullptr;
    cups_dest_t *destino_ = nullptr;
    int idTrabalho_ = 0;
    bool documentoAberto_ = false;
    bool concluido_ = false;
};

// CUPS's last error in this thread; seNenhum (an ipp_status_t) when libcups
// recorded none, as for a failed connection or an unreadable file, so that a
// failure never reads as 0.
int CodigoErroCups(int seNenhum);

} // namespace zelta::etiquetas

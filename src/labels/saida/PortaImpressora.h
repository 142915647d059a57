#pragma once
// Where a label goes. A port name is one of:
//  - "TSPRN" (and "PRN" where the caller allows it): the system's default
//    printer, as a plain-text job through CUPS;
//  - a network label printer, raw TCP: "host:port", "host:" (port 9100) or
//    "[ipv6]:port". The name has no '/' or '\', and what follows its last ':'
//    is empty or all digits (1..65535). Paths are told apart by that rule:
//    a path with a colon in it must carry a '/' (write "./a:1" for a file);
//  - anything else: a writable path (printer or serial device, file), opened
//    for writing, created or truncated.
// A destination is driven in four steps, each of which may fail on its own:
// open, rewrite (start the job), write, close. The caller decides which steps
// still run after a failure; the destructor silently releases whatever an
// unfinished run left (open descriptor, socket, half-made spooler job).
#include <QByteArray>
#include <QString>
#include <memory>

namespace zelta::etiquetas {

enum class TipoPorta { Arquivo, Rede, ImpressoraPadrao };

struct EnderecoPorta {
    TipoPorta tipo = TipoPorta::Arquivo;
    QString caminho; // Arquivo
    QString host;    // Rede
    quint16 portaTcp = 0;
};

inline constexpr quint16 PortaTcpPadrao = 9100;
// How long a network printer may take to accept, and then to take a job.
inline constexpr int TempoLimiteRedeMs = 5000;

// aceitaPrn: "PRN" names the default printer too (file routines only).
EnderecoPorta InterpretarPorta(const QString &porta, bool aceitaPrn);

class DestinoImpressora {
public:
    virtual ~DestinoImpressora() = default;
    virtual bool abrir() = 0;
    virtual bool reescrever() = 0;
    virtual bool escrever(const QByteArray &dados) = 0;
    virtual bool fechar() = 0;
};

std::unique_ptr<DestinoImpressora> CriarDestino(const EnderecoPorta &endereco);

} // namespace zelta::etiquetas

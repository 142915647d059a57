#pragma once
// Where a label goes. A port name, trimmed of blanks and control characters,
// is one of:
//  - "TSPRN" (and "PRN" where the caller allows it; as written): the system's default
//    printer, as a plain-text job through CUPS;
//  - a network label printer, raw TCP: "host:port", "host:" (port 9100) or
//    "[ipv6]:port". The name has no '/' or '\', and what follows its last ':'
//    is empty or all digits (1..65535);
//  - an absolute path: a printer or serial device, or a file (created or
//    truncated);
//  - "LPT1".."LPT3", "COM1".."COM9" (any case): the device the settings'
//    table names for it; "PRN" where it is no default printer is LPT1;
//  - any other plain name (letters, digits, '.', '-', '_'): a CUPS queue,
//    given the label's bytes as a raw job.
// Anything else (a relative path, a name with blanks inside) names no port:
// it fails, and nothing is written anywhere.
// A destination is driven in four steps, each of which may fail on its own:
// open, rewrite (start the job), write, close. All four together have the
// output deadline: a printer that stops taking bytes fails the step it
// stalls in once the deadline passes. The caller decides which steps still
// run after a failure; the destructor silently releases whatever an
// unfinished run left (open descriptor, socket, half-made spooler job).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <memory>

namespace zelta::etiquetas {

enum class TipoPorta { Arquivo, Rede, ImpressoraPadrao, FilaCups, Invalida };

struct EnderecoPorta {
    TipoPorta tipo = TipoPorta::Invalida;
    QString caminho; // Arquivo; the queue's name for FilaCups
    QString host;    // Rede
    quint16 portaTcp = 0;
    QString motivo;  // Invalida: why, for the operator
    bool soDispositivo = false; // Arquivo from the device table: never created
};

inline constexpr quint16 PortaTcpPadrao = 9100;
inline constexpr int TempoLimiteSaidaPadraoMs = 5000;

// The [impressora] section of the deployment settings (core/Configuracao.h):
// tempo_limite_ms (the output deadline) and the device of each LPTn/COMn key.
// Read again only when the file changes.
struct ConfiguracaoSaida {
    int tempoLimiteMs = TempoLimiteSaidaPadraoMs;
    QString lpt[3]; // default /dev/usb/lp0..2
    QString com[9]; // default /dev/ttyS0..8
};
ConfiguracaoSaida ConfiguracaoSaidaAtual();

// aceitaPrn: "PRN" names the default printer (file routines only).
EnderecoPorta InterpretarPorta(const QString &porta, bool aceitaPrn, const ConfiguracaoSaida &configuracao);
EnderecoPorta InterpretarPorta(const QString &porta, bool aceitaPrn);

class DestinoImpressora {
public:
    virtual ~DestinoImpressora() = default;
    virtual bool abrir() = 0;
    virtual bool reescrever() = 0;
    virtual bool escrever(const QByteArray &dados) = 0;
    virtual bool fechar() = 0;

    // True once a step failed because the deadline passed.
    bool prazoEsgotado() const { return esgotado_; }

protected:
    QDeadlineTimer prazo_;
    bool esgotado_ = false;

private:
    friend std::unique_ptr<DestinoImpressora> CriarDestino(const EnderecoPorta &, int);
};

// prazoMs: the deadline of the whole send, from now.
std::unique_ptr<DestinoImpressora> CriarDestino(const EnderecoPorta &endereco, int prazoMs);

// What the operator reads when a send failed: the port named, and why when
// the name was no port or the printer did not take the label in time; empty
// when there is nothing to add to the routine's own message.
QString DetalheFalha(const QString &porta, const EnderecoPorta &endereco, const DestinoImpressora *destino,
                     int prazoMs);

} // namespace zelta::etiquetas

#pragma once
// Opening, probing and closing the station's peripheral links from the
// workstation's parameters: the scale (serial port or TCP client) and the
// barcode reader (serial port with its packet splitter). The routines keep
// no state; problems are reported through MostrarAviso and leave the device
// closed.
#include "peripherals/Parametrizacao.h"

#include <QObject>
#include <QString>
#include <initializer_list>

namespace zelta::perifericos {

class PortaSerial;
class PacoteDados;
class ClienteTcp;

// Folder of the workstation's local files, one per user: $XDG_RUNTIME_DIR
// when it names a folder, else the user's cache folder (~/.cache), followed
// by KALVORIN/; created private (0700) when missing; ends with a separator.
QString PastaTemporaria();

// Name of the local file that keeps the last serial settings.
inline QString NomeArquivoConfiguracaoPorta() { return QStringLiteral("PORT.INI"); }

// The named serial device exists and can be opened for reading and writing
// by us alone (no other program holds it).
bool PortaExiste(const QString &nome);

// The lock file the serial library keeps for a device path (empty when no
// lock folder may be written).
QString ArquivoTravaPorta(const QString &caminho);
// The device's lock file (under the name given or, through a link, under the
// real device's name) names a live process, ours included (another port
// object). A lock of a dead process, or an unreadable one older than 30 s,
// is stale and removed. Lock files hold the PID as ASCII or as a binary int.
bool PortaTravadaPorOutro(const QString &caminho);

// Quiet gap that ends a reader's packet when its stop text is empty:
// [leitor] fim_por_silencio_ms of the module's settings (0: off).
inline constexpr int kFimPorSilencioLeitorPadraoMs = 100;
int FimPorSilencioLeitorMs();

// Scale: a PortaSerial or a ClienteTcp. True only when a serial port opened.
bool AbrirPortaBalanca(QObject *componente, const TParametrizacaoPeriferico &parametros);
// Reader: a PortaSerial and its splitter. True when the port opened.
bool AbrirPortaLeitor(QObject *porta, PacoteDados *pacote, const TParametrizacaoPeriferico &parametros);
// Closes a serial port (saving its settings when it was open) or a TCP
// client; anything else, or nothing, is left alone.
void FecharPorta(QObject *componente);
// Saves a serial port's settings to pasta + arquivo (blank folder: the
// temporary folder). Errors are ignored.
void GravarConfiguracaoPorta(QObject *porta, const QString &pasta, const QString &arquivo);
// Lets the TCP client settle (about 600 ms, events processed) and tells
// whether its link is up; warns naming host:port when it is not.
bool VerificarConexaoBalanca(ClienteTcp *cliente);
// Opens the port on `nome` and returns what it sends within ~125 ms (empty
// when nothing, or when the port cannot be opened). The port stays open.
QString TestarPortaSerial(PortaSerial *porta, const QString &nome);
// When the item asks for it: finds the serial device the scale answers on
// (its configured port first, then the system's devices in name order, at
// most twenty) and stores a new device as the item's port.
void DetectarPortaSerialBalanca(const TParametrizacaoPeriferico &parametros, PortaSerial *porta);
// Stores the item's serial port on the server. Errors propagate.
void GravarPortaSerialBalanca(const TParametrizacaoPeriferico &parametros, const QString &porta);

// Settings from the parameter values. Values outside a list leave the
// port's setting unchanged.
inline constexpr std::initializer_list<int> kBaudRatesBalanca = {110,   300,   600,   1200,  2400,
                                                                  4800,  9600,  14400, 19200, 38400,
                                                                  56000, 57600, 115200, 128000, 256000};
inline constexpr std::initializer_list<int> kBaudRatesLeitor = {2400, 4800, 9600, 14400, 19200, 38400};
void AplicarBaudRate(PortaSerial &porta, int valor, std::initializer_list<int> aceitos);
void AplicarBitsDados(PortaSerial &porta, int valor);
void AplicarBitsParada(PortaSerial &porta, double valor);
void AplicarParidade(PortaSerial &porta, TParidadePeriferico paridade);
void AplicarControleFluxo(PortaSerial &porta, TControleFluxo controle);

// Number of system devices probed after the configured port.
inline constexpr int kMaximoPortasDeteccao = 20;

} // namespace zelta::perifericos

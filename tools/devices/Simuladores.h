#pragma once
// Pieces of the device simulators, shared by the programs and the tests:
// a pseudo-terminal pair that plays a serial cable, the frame a scale sends
// and the scripted weight sequences.
#include <QByteArray>
#include <QString>
#include <vector>

#include <QCoreApplication>
#include <memory>

namespace zelta::simuladores {

// A pseudo-terminal pair: the device side (a path any serial port opens)
// and our side, where the simulator writes what the device sends. Our side
// keeps the device side open too, so that nothing is lost between the
// station's opens and closes.
class ParPty {
public:
    ParPty(); // raises std::runtime_error when the system refuses
    ~ParPty();
    ParPty(const ParPty &) = delete;
    ParPty &operator=(const ParPty &) = delete;

    const QString &caminhoDispositivo() const { return escravo_; }
    int descritor() const { return mestre_; }

    // Sends bytes to the device side; true when all were taken.
    bool escrever(const QByteArray &dados);
    // What the device side sent (non-blocking; empty when nothing).
    QByteArray ler();
    // Waits up to ms for the device side to have bytes to read (the pair
    // hands written bytes over asynchronously).
    bool dispositivoLegivel(int ms) const;

    // A symbolic link to the device side, removed with the pair.
    bool criarLink(const QString &caminho);

private:
    int mestre_ = -1;
    int escravoFd_ = -1;
    QString escravo_;
    QString link_;
};

// Where and how a scale writes its frame.
struct FormatoQuadro {
    int caracterInicio = 2;  // 0: none
    int caracterFim = 3;     // 0: none
    int tamanho = 16;        // characters between the start and end characters
    int posicaoPeso = 4;     // 1-based
    int tamanhoPeso = 6;
    int decimais = 3;
    int posicaoEstavel = 2;  // 1-based; 0: no stability character
    char estavel = 'S';
    char instavel = 'M';
    // 1-based place of a sign character ('+' or '-'); 0: none, a negative
    // weight then carries its '-' in the first character of the field.
    int posicaoSinal = 0;
};

QByteArray montarQuadro(const FormatoQuadro &f, double peso, bool estavel);
// A frame whose weight field holds overload marks instead of digits.
QByteArray montarQuadroSobrecarga(const FormatoQuadro &f);

// One step of a weight script.
struct Passo {
    enum Tipo {
        Estavel,
        Assentando,
        Instavel,
        Lixo,
        Silencio,
        Fechar,
        Zero,       // stable zero
        Negativo,   // stable, below zero
        Sobrecarga, // weight field without digits
        Dividido,   // one stable frame in two writes
        Multiplos,  // several stable frames in one write
    } tipo = Estavel;
    double peso = 0;
    int quantidade = 1; // frames (or milliseconds for Silencio)
};

// "estavel:12.5:10;assentando:8:5;instavel:3.2:6;lixo:3;silencio:800;fechar;
// zero:4;negativo:1.5:3;sobrecarga:2;dividido:7.25;multiplos:7.25:3".
// Raises std::invalid_argument naming the step that is wrong.
std::vector<Passo> lerRoteiro(const QString &texto);

// What the scale does next: a chunk to send, a pause, or closing the link.
struct Acao {
    enum Tipo { Enviar, Pausar, Fechar } tipo = Enviar;
    QByteArray dados;
    // Pausar: how long. Enviar: how long until the next action when it is
    // not the usual interval (0: the interval).
    int milissegundos = 0;
};

// Between the two writes of a "dividido" frame.
inline constexpr int kPausaQuadroDividido = 5;

// Walks a script, frame by frame; repeats it unless told to stop at its end.
class Roteiro {
public:
    Roteiro(FormatoQuadro formato, std::vector<Passo> passos, bool repetir = true);
    // Next action; false when the script ended.
    bool proxima(Acao &acao);

private:
    FormatoQuadro formato_;
    std::vector<Passo> passos_;
    bool repetir_;
    size_t passo_ = 0;
    int dentro_ = 0;
    unsigned semente_ = 12345;
};

// "\x02", "\r", "\n", "\t", "\\" in command-line texts.
QByteArray decodificarEscapes(const QString &texto);

// Opens the pseudo-terminal pair and, when `link` is not empty, the link
// to its device; says why on stderr and returns null when it cannot.
std::unique_ptr<ParPty> abrirPty(const QString &link);

// SIGTERM and SIGINT end the event loop of `app` cleanly (through a pipe,
// the only safe way out of a signal handler). False when it cannot be set.
bool sairNoSinal(QCoreApplication &app);

} // namespace zelta::simuladores

#pragma once
// The error sound of the standard message, behind a small interface so that
// tests can watch it and so that no sound stack is needed to show a message.
// The default player sends a WAV file to ALSA's default device on a worker
// thread and the system beep goes through the application; whatever fails
// stays silent.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace zelta {

class TocadorSom {
public:
    virtual ~TocadorSom() = default;
    // Starts playing the file and returns at once.
    virtual void tocarArquivo(const QString &arquivo) = 0;
    // The default system beep.
    virtual void bip() = 0;
};

// The player in use (the ALSA one unless replaced) and its replacement;
// a null pointer restores the default.
TocadorSom &tocadorSom();
void definirTocadorSom(std::shared_ptr<TocadorSom> tocador);

// PCM samples of a RIFF/WAVE file (integer PCM, 8 to 32 bits).
struct SomWav {
    int canais = 0;
    int taxa = 0;          // samples per second
    int bitsPorAmostra = 0;
    QByteArray amostras;   // interleaved, little-endian
};
std::optional<SomWav> lerWav(const QByteArray &arquivo);

class TocadorSomAlsa : public TocadorSom {
public:
    TocadorSomAlsa();
    // Stops a sound still playing and waits for its thread, so that no
    // thread outlives the module when the host unloads it.
    ~TocadorSomAlsa() override;

    // Ignored while a previous sound is still playing.
    void tocarArquivo(const QString &arquivo) override;
    void bip() override;

private:
    void tocar(const QString &arquivo);

    std::thread trabalho_;
    std::atomic<bool> tocando_{false};
    std::atomic<bool> parar_{false};
};

} // namespace zelta

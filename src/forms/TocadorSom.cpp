/*
 * Plays the error sound: a process-wide player, chosen lazily under a mutex, is either the ALSA
 * player or one installed by definirTocadorSom. The ALSA player's tocarArquivo starts a worker
 * thread that reads the file, parses it with lerWav and writes the samples to the default device
 * in 50 ms blocks, checking a stop flag between blocks. The atomic flags tocando_ and parar_ let
 * one sound play at a time and let the destructor stop it and join the thread.
 */
#include "forms/TocadorSom.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QtEndian>
#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstring>

namespace zelta {

namespace {

// Guards tocadorAtual across threads for both the lazy creation and any replacement.
QMutex mutexTocador;
std::shared_ptr<TocadorSom> tocadorAtual;

// ALSA reports its own failures on stderr; a station without a sound card
// is normal here, so they are kept quiet.
void alsaSilencioso(const char *, int, const char *, int, const char *, ...) {}

uint32_t le32(const char *p) { return qFromLittleEndian<quint32>(p); }
uint16_t le16(const char *p) { return qFromLittleEndian<quint16>(p); }

} // namespace

TocadorSom &tocadorSom() {
    QMutexLocker trava(&mutexTocador);
    // A null pointer, whether never set or set through definirTocadorSom, is replaced by a new
    // ALSA player on the next call.
    if (!tocadorAtual) tocadorAtual = std::make_shared<TocadorSomAlsa>();
    return *tocadorAtual;
}

void definirTocadorSom(std::shared_ptr<TocadorSom> tocador) {
    QMutexLocker trava(&mutexTocador);
    tocadorAtual = std::move(tocador);
}

std::optional<SomWav> lerWav(const QByteArray &arquivo) {
    const char *d = arquivo.constData();
    const qsizetype n = arquivo.size();
    // A RIFF header holds "RIFF" at offset 0 and "WAVE" at 8, and the chunks begin at 12.
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return std::nullopt;
    SomWav wav;
    bool temFormato = false;
    qsizetype pos = 12;
    // Each chunk has an 8-byte header, a four-letter id and a little-endian size, before its body.
    while (pos + 8 <= n) {
        const uint32_t tamanho = le32(d + pos + 4);
        const qsizetype corpo = pos + 8;
        // Clamps the declared size to the bytes actually present, so a truncated data chunk yields
        // the samples that are there.
        const qsizetype disponivel = std::min<qsizetype>(tamanho, n - corpo);
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            // The fields read below run up to offset 16: format at 0, channels at 2, rate at 4 and
            // bits per sample at 14.
            if (disponivel < 16) return std::nullopt;
            const uint16_t formato = le16(d + corpo);
            wav.canais = le16(d + corpo + 2);
            wav.taxa = int(le32(d + corpo + 4));
            wav.bitsPorAmostra = le16(d + corpo + 14);
            // 1 = integer PCM; 0xFFFE = extensible, whose sub-format we take as PCM.
            if (formato != 1 && formato != 0xFFFE) return std::nullopt;
            temFormato = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            // A data chunk that comes before any fmt chunk is rejected, since its layout would be
            // unknown.
            if (!temFormato) return std::nullopt;
            wav.amostras = arquivo.mid(corpo, disponivel);
            // Accepts only 1 to 8 channels, 1000 to 384000 samples per second and 8, 16, 24 or 32
            // bits.
            const bool valido = wav.canais >= 1 && wav.canais <= 8 && wav.taxa >= 1000 && wav.taxa <= 384000 &&
                                (wav.bitsPorAmostra == 8 || wav.bitsPorAmostra == 16 ||
                                 wav.bitsPorAmostra == 24 || wav.bitsPorAmostra == 32);
            if (!valido) return std::nullopt;
            return wav;
        }
        // A chunk declaring more bytes than remain ends the scan, and no data chunk is returned.
        if (qsizetype(tamanho) > n - corpo) break;
        // An odd size is padded by one byte, so a 5-byte chunk body is followed by the next header
        // 6 bytes later.
        pos = corpo + qsizetype(tamanho) + (tamanho & 1); // chunks are word-aligned
    }
    return std::nullopt;
}

// Installs the handler for the whole ALSA library, not just this player.
TocadorSomAlsa::TocadorSomAlsa() { snd_lib_error_set_handler(&alsaSilencioso); }

TocadorSomAlsa::~TocadorSomAlsa() {
    // The playback loop checks parar_ between blocks, so the join waits at most for one block plus
    // the drop.
    parar_ = true;
    if (trabalho_.joinable()) trabalho_.join();
}

void TocadorSomAlsa::bip() {
    if (qApp) QApplication::beep();
}

void TocadorSomAlsa::tocarArquivo(const QString &arquivo) {
    // exchange returns the previous value, so a call made while a sound is playing does nothing.
    if (tocando_.exchange(true)) return;
    // Assigning a new thread over a joinable std::thread would call std::terminate, so the
    // finished one is joined first.
    if (trabalho_.joinable()) trabalho_.join(); // the previous sound has ended
    parar_ = false;
    try {
        trabalho_ = std::thread([this, arquivo] {
            try {
                tocar(arquivo);
            } catch (...) {
            }
            // Cleared only after tocar returns, so the next call can start a new sound.
            tocando_ = false;
        });
    } catch (...) {
        // If the thread cannot be created, the flag goes back so later sounds are not blocked.
        tocando_ = false;
    }
}

void TocadorSomAlsa::tocar(const QString &arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return;
    const std::optional<SomWav> wav = lerWav(f.readAll());
    if (!wav) return;
    snd_pcm_format_t formato = SND_PCM_FORMAT_S16_LE;
    switch (wav->bitsPorAmostra) {
    case 8: formato = SND_PCM_FORMAT_U8; break;
    case 16: formato = SND_PCM_FORMAT_S16_LE; break;
    // 24-bit WAV samples are packed in 3 bytes each, hence the 3-byte format.
    case 24: formato = SND_PCM_FORMAT_S24_3LE; break;
    case 32: formato = SND_PCM_FORMAT_S32_LE; break;
    }
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    // The last two arguments allow ALSA to resample and ask for about 0.5 s (500000 µs) of
    // latency.
    if (snd_pcm_set_params(pcm, formato, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(wav->canais),
                           unsigned(wav->taxa), 1, 500000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    // Bytes per interleaved frame: 2 channels of 16 bits give 4.
    const int bytesPorQuadro = wav->canais * wav->bitsPorAmostra / 8;
    const snd_pcm_uframes_t total = snd_pcm_uframes_t(wav->amostras.size() / bytesPorQuadro);
    // A block is a twentieth of a second of frames, 2205 at 44100 Hz; the minimum of 1 keeps it
    // non-zero.
    const snd_pcm_uframes_t bloco = snd_pcm_uframes_t(std::max(1, wav->taxa / 20)); // 50 ms
    snd_pcm_uframes_t feitos = 0;
    while (feitos < total && !parar_) {
        const snd_pcm_uframes_t quantos = std::min(bloco, total - feitos);
        snd_pcm_sframes_t r =
            snd_pcm_writei(pcm, wav->amostras.constData() + feitos * bytesPorQuadro, quantos);
        // Recovers from underruns and suspends; a failure still negative ends playback.
        if (r < 0) r = snd_pcm_recover(pcm, int(r), 1);
        if (r < 0) break;
        feitos += snd_pcm_uframes_t(r);
    }
    // When stopping, queued samples are discarded; otherwise playback waits until they have been
    // heard.
    if (parar_) snd_pcm_drop(pcm);
    else snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

} // namespace zelta

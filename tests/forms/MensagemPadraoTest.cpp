/*
 * Checks the standard message dialog, its error sound and the WAV reader and player behind that
 * sound. The fixture installs a fake player through definirTocadorSom and points ZELTA_CONFIG at
 * an ini file in a fresh temporary folder, so each case writes its own sound setting. The dialog
 * is inspected through teste::aoAbrirModal, whose callback receives the window once it opens
 * modally. lerWav is fed WAV files built in memory by wav(), and the ALSA player is run with
 * valid, broken and absent files.
 */
#include "forms/MensagemPadrao.h"
#include "forms/TocadorSom.h"
#include "support/Modais.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace zelta;

namespace {

// Records every file it is handed and counts beeps; with falhar set, both calls throw after
// recording, so a test can see that the call was made and that the exception did not escape
// MostrarMensagemPadrao.
struct TocadorFalso : TocadorSom {
    QStringList arquivos;
    int bips = 0;
    bool falhar = false;
    void tocarArquivo(const QString &arquivo) override {
        arquivos << arquivo;
        if (falhar) throw std::runtime_error("sem dispositivo de som");
    }
    void bip() override {
        ++bips;
        if (falhar) throw std::runtime_error("sem dispositivo de som");
    }
};

// Builds a PCM WAVE file: a 16-byte fmt chunk with format tag 1, an optional LIST chunk, then a
// data chunk of 0x10 bytes. For wav(400) the data is 400*1*16/8 = 800 bytes, the RIFF size is
// 4+8+16+8+800 = 836 and the file has 844 bytes.
QByteArray wav(int amostras, int bits = 16, int canais = 1, int taxa = 8000, bool chunkExtra = false) {
    auto u32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    auto u16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    // Uses integer division, so wav(10, 12) gets 10*12/8 = 15 bytes of data and a block align of
    // 1.
    const QByteArray dados(amostras * canais * bits / 8, '\x10');
    QByteArray fmt = u16(1) + u16(quint16(canais)) + u32(quint32(taxa)) +
                     u32(quint32(taxa * canais * bits / 8)) + u16(quint16(canais * bits / 8)) + u16(quint16(bits));
    QByteArray corpo = QByteArray("WAVE") + "fmt " + u32(16) + fmt;
    // The declared size of 3 plus one pad byte makes a reader round odd chunk sizes up, or it
    // misses the data chunk.
    if (chunkExtra) corpo += QByteArray("LIST") + u32(3) + "abc" + QByteArray(1, 0); // odd size, padded
    corpo += QByteArray("data") + u32(quint32(dados.size())) + dados;
    // The RIFF size field counts everything after itself, starting at "WAVE".
    return QByteArray("RIFF") + u32(quint32(corpo.size())) + corpo;
}

class Mensagem : public ::testing::Test {
protected:
    void SetUp() override {
        // A new QTemporaryDir each time; the loop in ErrorSoundFallsBackToTheBeepAndNeverFails
        // calls SetUp once per case, which deletes the previous folder.
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        ini = dir->filePath(QStringLiteral("modulo.ini"));
        qputenv("ZELTA_CONFIG", ini.toLocal8Bit());
        tocador = std::make_shared<TocadorFalso>();
        definirTocadorSom(tocador);
    }
    void TearDown() override {
        // Clears the global player so later tests do not keep using this fixture's fake.
        definirTocadorSom(nullptr);
        qunsetenv("ZELTA_CONFIG");
    }
    void escreverIni(const QString &conteudo) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo.toUtf8());
    }
    void criarWav(const QString &caminho) {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav(400));
    }
    std::unique_ptr<QTemporaryDir> dir;
    QString ini;
    std::shared_ptr<TocadorFalso> tocador;
};

} // namespace

TEST_F(Mensagem, ShowsTheTrimmedTextInItsSizeAboveEverythingAndIsReleased) {
    QPointer<QWidget> janela;
    bool inspecionada = false;
    teste::aoAbrirModal([&](QWidget *w) {
        auto *m = qobject_cast<TF_MensagemPadrao *>(w);
        ASSERT_NE(m, nullptr);
        inspecionada = true;
        janela = w;
        // The leading blanks, the tab and the trailing CR LF are gone, but the inner newline
        // stays.
        EXPECT_EQ(m->lblMsg->text(), QStringLiteral("Etiqueta não impressa:\nimpressora offline"));
        EXPECT_EQ(m->lblMsg->font().pointSize(), 20);
        EXPECT_TRUE(m->lblMsg->font().bold());
        EXPECT_EQ(m->lblMsg->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(m->lblMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_TRUE(m->btnOk->isVisible());
        EXPECT_FALSE(m->btnSim->isVisible());
        EXPECT_FALSE(m->btnNao->isVisible());
        EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(m->size(), QSize(710, 295));
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Mensagem"));
        EXPECT_FALSE(m->DisparaSomErro);
        // Clicking Ok closes the modal dialog so that MostrarMensagemPadrao can return.
        m->btnOk->click();
    }, false);
    MostrarMensagemPadrao(QStringLiteral(" \t Etiqueta não impressa:\nimpressora offline \r\n"), 20, false);
    EXPECT_TRUE(inspecionada);
    // A QPointer turns null once its widget is deleted, so this shows the dialog was freed and not
    // just hidden.
    EXPECT_TRUE(janela.isNull()); // released after closing
    EXPECT_TRUE(tocador->arquivos.isEmpty());
    EXPECT_EQ(tocador->bips, 0);
}

// The error sound: the configured file, else the beep; a player that fails
// never keeps the message from being shown.
TEST_F(Mensagem, ErrorSoundFallsBackToTheBeepAndNeverFails) {
    struct Caso {
        const char *nome;
        const char *chaveIni;    // value of som/arquivo_erro, null for none
        const char *criarArquivo; // file made in the settings' folder
        bool falhar;
        const char *esperadoTocado; // file handed to the player, null for none
        int esperadoBips;
    };
    // Relative paths are resolved against the settings' folder, an absent file falls back to the
    // beep, and with no key Erro.wav beside the ini is used. When the player throws on a file, no
    // beep follows (0 beeps).
    const Caso casos[] = {
        {"arquivo ausente: bip", "/nao/existe/Erro.wav", nullptr, false, nullptr, 1},
        {"sem ajuste e sem arquivo: bip", nullptr, nullptr, false, nullptr, 1},
        {"arquivo configurado", "som/erro.wav", "som/erro.wav", false, "som/erro.wav", 0},
        {"padrão ao lado do ajuste", nullptr, "Erro.wav", false, "Erro.wav", 0},
        {"tocador falha ao tocar", "erro.wav", "erro.wav", true, "erro.wav", 0},
        {"tocador falha no bip", "ausente.wav", nullptr, true, nullptr, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        // Made in every case so that "som/erro.wav" can be written where a case asks for it.
        QDir(dir->path()).mkpath(QStringLiteral("som"));
        escreverIni(c.chaveIni ? QStringLiteral("[som]\narquivo_erro=%1\n").arg(QString::fromUtf8(c.chaveIni))
                               : QStringLiteral("[formato]\n"));
        if (c.criarArquivo) criarWav(dir->filePath(QString::fromUtf8(c.criarArquivo)));
        tocador->falhar = c.falhar;

        bool mostrada = false;
        teste::aoAbrirModal([&](QWidget *w) { mostrada = qobject_cast<TF_MensagemPadrao *>(w) != nullptr; });
        // The last argument asks for the error sound; EXPECT_NO_THROW covers the cases where the
        // fake player throws.
        EXPECT_NO_THROW(MostrarMensagemPadrao(QStringLiteral("Falha"), 14, true));
        EXPECT_TRUE(mostrada);
        if (c.esperadoTocado)
            EXPECT_EQ(tocador->arquivos, QStringList{dir->filePath(QString::fromUtf8(c.esperadoTocado))});
        else
            EXPECT_TRUE(tocador->arquivos.isEmpty());
        EXPECT_EQ(tocador->bips, c.esperadoBips);
        TearDown();
    }
}

TEST(SomWav, ReadsIntegerPcmAndRefusesTheRest) {
    const QByteArray bom = wav(100, 16, 2, 22050, true);
    const auto w = lerWav(bom);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->canais, 2);
    EXPECT_EQ(w->taxa, 22050);
    EXPECT_EQ(w->bitsPorAmostra, 16);
    // 400 entries, the same as the data's 100 frames * 2 channels * 2 bytes.
    EXPECT_EQ(w->amostras.size(), 400);

    QByteArray flutuante = wav(10);
    // Offset 20 is the low byte of the fmt format tag: 12 bytes of RIFF header plus the 8-byte
    // chunk header.
    flutuante[20] = 3; // IEEE float
    // wav(10) has 64 bytes; keeping 36 ends the file right after the fmt chunk, before the data
    // chunk's header.
    QByteArray semDados = wav(10).left(44 - 8);
    const QByteArray invalidos[] = {QByteArray(), QByteArray("RIFF1234WAVX"), wav(10).left(30), semDados,
                                    flutuante, wav(10, 12)};
    // The size printed on failure tells which invalid input was accepted.
    for (const QByteArray &b : invalidos) EXPECT_FALSE(lerWav(b).has_value()) << b.size();
}

// The real player on a machine without a sound card: nothing escapes, and
// its thread is gone when it is destroyed.
TEST(SomWav, AlsaPlayerStaysSilentWithoutADevice) {
    QTemporaryDir dir;
    const QString bom = dir.filePath(QStringLiteral("bom.wav"));
    const QString ruim = dir.filePath(QStringLiteral("ruim.wav"));
    QFile f(bom);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav(800));
    f.close();
    QFile g(ruim);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("isto não é um wav");
    g.close();
    for (const QString &arquivo : {bom, ruim, dir.filePath(QStringLiteral("ausente.wav"))}) {
        // A new player on each pass, so its destructor also runs with each kind of file.
        TocadorSomAlsa t;
        EXPECT_NO_THROW(t.tocarArquivo(arquivo));
        EXPECT_NO_THROW(t.tocarArquivo(arquivo));
        EXPECT_NO_THROW(t.bip());
    }
}

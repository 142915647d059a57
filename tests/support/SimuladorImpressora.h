#pragma once
// The label printer simulator (tools/printer-sim) as a child process of the
// test: it listens on a free loopback port, keeps every job it receives in a
// temporary folder of ours and draws each label to PNG. Tests send to
// endereco(), wait for the jobs and read them back, bar codes included.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace zelta::teste {

class SimuladorImpressora {
public:
    // Extra flags for the simulator, e.g. {"--dpi", "300"}, {"--lento", "5"},
    // {"--recusar"}. With {"--pty", link} it serves a pseudo-terminal at
    // link instead of a port. Raises std::runtime_error when it does not
    // start. With ZELTA_MANTER_ETIQUETAS set in the environment the folder
    // of jobs and images stays after the test (its path is printed).
    explicit SimuladorImpressora(const QStringList &opcoes = {});
    ~SimuladorImpressora();
    SimuladorImpressora(const SimuladorImpressora &) = delete;
    SimuladorImpressora &operator=(const SimuladorImpressora &) = delete;

    quint16 porta() const { return porta_; }
    // "127.0.0.1:<porta>", a printer port as the label output writes it.
    QString endereco() const;
    // The pseudo-terminal's link (with --pty).
    QString dispositivo() const { return dispositivo_; }
    QString pasta() const { return pasta_.path(); }

    // Waits on the simulator's output (woken by each line it writes) until it has reported n
    // jobs in all; false when ms pass first or the simulator ended.
    bool aguardarTrabalhos(int n, int ms = 15000);

    // Jobs reported so far, in order; index 0 is the first job.
    int quantidadeTrabalhos() const { return int(trabalhos_.size()); }
    // The raw bytes of each reported job.
    std::vector<QByteArray> trabalhos() const;
    // PNGs of trabalhos()[job] (copies included), in label order.
    QStringList imagens(int job) const;
    // What the simulator noted about trabalhos()[job] (ignored commands,
    // a label without ^XZ, a dropped connection...).
    QStringList avisos(int job) const;

    // Waits for a line of the simulator's that starts with prefixo (seen
    // since the last wait) and returns it; empty when ms pass first.
    QString aguardarLinha(const QString &prefixo, int ms = 15000);

    // Everything the simulator printed so far, for a failing test to show.
    QString saida() const { return saida_.join(u'\n'); }
    bool ativo() const { return processo_.state() == QProcess::Running; }

    // Bar codes zbarimg reads in an image, one text each (a code repeated
    // with the same data in one image is read once).
    static QStringList decodificar(const QString &png);

    // The text fields of an image's label as the simulator drew them (its
    // ^FH escapes and code page applied), in field order.
    static QStringList textos(const QString &png);

private:
    struct Trabalho {
        int numero = 0;
        int etiquetas = 0;
        QStringList avisos;
    };
    // Takes the lines the process has written so far.
    void lerLinhas();

    QTemporaryDir pasta_;
    QProcess processo_;
    QByteArray pendente_;
    QStringList saida_;
    QStringList linhasNovas_;
    std::vector<Trabalho> trabalhos_;
    QStringList avisosSoltos_; // notes of a job not reported yet
    quint16 porta_ = 0;
    QString dispositivo_;
};

} // namespace zelta::teste

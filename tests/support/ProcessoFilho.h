#pragma once
// Child processes of a test: a long-lived one (a simulator, a server) that
// is stopped by its own pid when the object goes, and a program run to its
// end. Every wait blocks on the child (its output or its exit) with a
// deadline.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace zelta::teste {

using namespace std::chrono_literals;

class ProcessoFilho {
public:
    // Starts the program; its standard error goes to the test's.
    ProcessoFilho(const QString &programa, const QStringList &argumentos);
    ~ProcessoFilho();
    ProcessoFilho(const ProcessoFilho &) = delete;
    ProcessoFilho &operator=(const ProcessoFilho &) = delete;

    bool iniciado() const { return iniciado_; }

    // Sleeps on the child's output until it writes a whole line that starts
    // with `prefixo`; the line without its end, or "" when the child ended
    // or `limite` passed first. Lines before it are dropped.
    QString aguardarLinha(const QString &prefixo = {}, std::chrono::milliseconds limite = 15s);

    // SIGTERM to our child, SIGKILL if it lingers; waits for its exit.
    void parar();

    QProcess &processo() { return processo_; }

private:
    QProcess processo_;
    bool iniciado_ = false;
};

struct ResultadoPrograma {
    bool terminou = false; // ended by itself before the deadline
    int codigo = -1;       // exit code (when it ended normally)
    QByteArray saida;      // standard output
    QByteArray erros;      // standard error
    bool ok() const { return terminou && codigo == 0; }
};

// Runs a program to its end (waiting on its exit); killed at `limite`.
ResultadoPrograma executarPrograma(const QString &programa, const QStringList &argumentos,
                                   std::chrono::milliseconds limite = 60s);

} // namespace zelta::teste

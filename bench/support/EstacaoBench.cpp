/*
 * Builds the station's run context from the demo database the way the window does, using db::Query
 * reads converted to estacao::Registro rows. It also provides helpers to turn the Qt event loop
 * for a while and to stop a reading thread. Missing data, or a run that does not stop in time,
 * ends the process with status 1.
 */
#include "EstacaoBench.h"

#include "db/Query.h"
#include "station/core/ConsultasJanela.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelta::bench {

namespace {
// Opens sql with its single named parameter param set to valor and returns every row it read.
std::vector<estacao::Registro> ler(const char *sql, const char *param, const Variant &valor) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QString::fromLatin1(param)).setValue(valor);
    q.open();
    return estacao::LerRegistros(q);
}
} // namespace

estacao::ContextoExecucao contextoDemo(int idLinha) {
    estacao::ContextoExecucao c;
    const auto linhas = ler("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :l", "l", Variant(idLinha));
    if (linhas.empty()) {
        std::fprintf(stderr, "bench: linha %d não existe\n", idLinha);
        std::exit(1);
    }
    // Only the first row returned is kept as the line.
    c.linha = linhas.front();
    // Without them a recorded box has no movement type: the window always
    // passes its company's.
    const auto parametros =
        ler(estacao::sql::Q_Parametros, "codigo_empresa", c.linha.valor(QStringLiteral("CODIGO_EMPRESA")));
    if (parametros.empty()) {
        std::fprintf(stderr, "bench: a empresa da linha %d não tem parâmetros de produção\n", idLinha);
        std::exit(1);
    }
    c.parametros = parametros.front();
    // This read is not checked: a line with no processes leaves c.processos empty.
    c.processos = ler(estacao::sql::Q_Processo, "ID_LINHA_PRODUCAO", Variant(idLinha));
    c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
    return c;
}

void rodar(int ms) {
    QEventLoop loop;
    // The single shot quits this local loop after ms, so events posted to this thread in the
    // meantime are processed.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void parar(estacao::TThreadLeitura &t) {
    // The "0" confirmation is written only to a run that has started, has not finished and has a
    // link. Any other run is just waited for.
    if (t.Iniciada() && !t.Finalizada() && t.link()) t.EscreverConfirmacao(QStringLiteral("0"));
    if (!t.PararEAguardar(std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench: a execução não terminou em 30 s\n");
        std::exit(1);
    }
}

} // namespace zelta::bench

#include "station/ciclo/ThreadLeitura.h"

#include "core/ThreadPrincipal.h"
#include "core/ThreadsContadas.h"
#include "db/Database.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/CodigosErro.h"

#include <QEventLoop>
#include <QTimer>

namespace zelta::estacao {

TThreadLeitura::TThreadLeitura(const ContextoExecucao &contexto, PartesExecucao partes)
    : contexto_(contexto), partes_(std::move(partes)) {
    vImprimiEtiquetaErro_ = contexto_.linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();
}

TThreadLeitura::~TThreadLeitura() {
    // A run made and never started still holds its PLC connection.
    if (partes_.link && !iniciada_) partes_.link->Desconectar();
    if (partes_.dispositivos && !iniciada_) partes_.dispositivos->Fechar();
}

void TThreadLeitura::LimparVariaveisCiclo() {
    if (contexto_.campos) {
        contexto_.campos->vRetornoComPortLeitor.definir({});
        contexto_.campos->vRetornoComPortBalanca.definir({});
    }
}

void TThreadLeitura::Iniciar() {
    if (iniciada_.exchange(true)) return;
    auto eu = shared_from_this();
    IniciarThreadContada([eu] { eu->Execute(); });
}

void TThreadLeitura::EscreverConfirmacao(const QString &valor) { partes_.entrada->EscreverConfirmacao(valor); }

void TThreadLeitura::DesconectarThread() {
    if (contexto_.campos) contexto_.campos->pesagemAtiva = false;
    partes_.entrada->DesconectarThread();
}

void TThreadLeitura::Terminar() {
    terminada_ = true;
    parada_.request_stop();
    partes_.entrada->Parar();
}

QString TThreadLeitura::TextoBancoFora(int tentativa, std::chrono::milliseconds proxima) {
    // Whole seconds, or one decimal for the first short pauses ("0,5 s").
    const qint64 ms = proxima.count();
    const QString segundos = ms % 1000 == 0 ? QString::number(ms / 1000)
                                            : QString::number(double(ms) / 1000.0, 'f', 1).replace(u'.', u',');
    return QStringLiteral("Banco de dados fora do ar; nova tentativa em %1 s (tentativa %2)").arg(segundos).arg(tentativa);
}

QString TThreadLeitura::TextoBancoRestabelecido() { return QStringLiteral("Banco de dados restabelecido"); }

bool TThreadLeitura::AguardarBanco() {
    // The window's status line is posted to, never waited for: the main
    // thread may itself be waiting on the database.
    const auto progresso = contexto_.progresso;
    const bool voltou = db::Database::byName(contexto_.nomeBanco)
                            .aguardarDisponivel(parada_.get_token(), [&progresso](const db::TentativaBanco &t) {
                                if (!t.respondeu && progresso) progresso(TextoBancoFora(t.numero, t.proxima));
                            });
    if (voltou && progresso) progresso(TextoBancoRestabelecido());
    return voltou;
}

void TThreadLeitura::Execute() {
    auto postar = [](std::function<void()> f) { PostarNaThreadPrincipal(std::move(f)); };
    if (ConfiguracaoFalhou()) {
        // The set-up's rows are written; the window goes back to stopped.
        if (contexto_.campos) {
            contexto_.campos->vErroThread = true;
            contexto_.campos->vReiniciaThread = false;
            contexto_.campos->motivoFim.definir(partes_.falhaConfiguracao);
        }
    } else {
        ContextoCiclo cc{contexto_, partes_.entrada->LinhaComClp()};
        CicloProducao ciclo(cc, *partes_.entrada, partes_.etapas, postar, vImprimiEtiquetaErro_);
        ciclo.definirEsperaBanco([this] { return AguardarBanco(); });
        auto entrada = partes_.entrada;
        postar([entrada] { entrada->Aguardando(); });
        try {
            // No box and no error only when the input was stopped or its
            // devices released: the run is over.
            while (!terminada_ && ciclo.Executar()) {
            }
        } catch (const std::exception &erro) {
            if (contexto_.campos) {
                contexto_.campos->vErroThread = true;
                contexto_.campos->vReiniciaThread = contexto_.reiniciaThread;
            }
            EstadoCaixa &e = ciclo.estado();
            e.definirErro(9999, MensagemErro(9999) + QStringLiteral(": ") + QString::fromUtf8(erro.what()));
            // The window shows why the run ended in its status line: a
            // dialog would need the database, which may be what failed.
            if (contexto_.campos) contexto_.campos->motivoFim.definir(e.vERRO);
            try {
                GravarLinhaErro(e, contexto_.nomeBanco, LinhaDaExecucao(contexto_));
            } catch (const std::exception &) {
                // The database itself failed: nothing more can be recorded.
            }
            if (contexto_.atualizar) contexto_.atualizar();
        }
    }

    if (contexto_.campos) contexto_.campos->pesagemAtiva = false;
    terminada_ = true;
    // The devices are released on the main thread, after the last posted
    // handshake write; then the window hears of the end.
    auto eu = shared_from_this();
    postar([eu] {
        eu->partes_.entrada->DesconectarThread();
        eu->finalizada_ = true;
        if (eu->aoFinalizar) eu->aoFinalizar(eu.get());
        if (eu->aoFinalizarEspera_) eu->aoFinalizarEspera_();
    });
}

bool TThreadLeitura::PararEAguardar(std::chrono::milliseconds limite) {
    // A run that ended on its own (an error, its set-up) has reported its
    // end already: a wait for aoFinalizar would never return.
    if (finalizada_ || !iniciada_) return true;
    if (!terminada_) {
        DesconectarThread();
        Terminar();
    }
    QEventLoop loop;
    QTimer prazo;
    prazo.setSingleShot(true);
    QObject::connect(&prazo, &QTimer::timeout, &loop, &QEventLoop::quit);
    aoFinalizarEspera_ = [&loop] { loop.quit(); };
    prazo.start(limite);
    if (!finalizada_) loop.exec();
    aoFinalizarEspera_ = nullptr;
    return finalizada_;
}

} // namespace zelta::estacao

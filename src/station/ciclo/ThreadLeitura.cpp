#include "station/ciclo/ThreadLeitura.h"

#include "core/Erro.h"
#include "core/ThreadPrincipal.h"
#include "db/Query.h"
#include "station/ciclo/EntradaPlc.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/RegistroLog.h"
#include "core/ThreadsContadas.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasPlc.h"
#include "station/leitor/PerifericosEstacao.h"

#include <QEventLoop>
#include <QTimer>

namespace zelta::estacao {
namespace {

struct TagsPlc {
    QString TagServer, TagIdent, TagRead, TagWrite;
};

TagsPlc LerTagsPlc(const ContextoExecucao &c) {
    db::Query q(c.nomeBanco);
    q.setSql(QString::fromUtf8(sql::Q_ParametrosPLC));
    q.paramByName(QStringLiteral("codigo_empresa")).setValue(c.linha.valor(QStringLiteral("CODIGO_EMPRESA")));
    q.paramByName(QStringLiteral("estacao")).setText(c.nomeEstacao);
    q.open();
    TagsPlc t; // a workstation without a row has empty names
    if (!q.isEmpty()) {
        t.TagServer = q.fieldByName(QStringLiteral("PLC_TAG_SERVER")).asString();
        t.TagIdent = q.fieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).asString();
        t.TagRead = q.fieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).asString();
        t.TagWrite = q.fieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).asString();
    }
    return t;
}

} // namespace

TThreadLeitura::TThreadLeitura(const ContextoExecucao &contexto, EtapasCiclo etapas)
    : contexto_(contexto), etapas_(std::move(etapas)) {
    vEsteira_ = contexto_.linha.texto(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT"));
    vImprimiEtiquetaErro_ = contexto_.linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();
    if (vEsteira_ == QLatin1String(kEsteiraAsuan)) {
        ConfigurarPlc();
        entrada_ = std::make_shared<EntradaPlc>(link_);
    } else {
        ConfigurarPerifericos();
    }
}

void TThreadLeitura::ConfigurarPerifericos() {
    // The silent abort of the set-up (no scale, no serial port) and database
    // errors leave here: no run is made.
    if (!contexto_.campos) contexto_.campos = std::make_shared<CamposCompartilhados>();
    perifericos_ = CriarPerifericosEstacao(contexto_.campos, contexto_.nomeBanco);
    perifericos_->VerificarPerifericos(contexto_.linha, contexto_.parametros, contexto_.nomeEstacao);
    EntradaLeitor::Ligacoes l;
    l.campos = contexto_.campos;
    l.dispositivos = perifericos_;
    l.postar = [](std::function<void()> f) { PostarNaThreadPrincipal(std::move(f)); };
    l.progresso = contexto_.progresso;
    if (contexto_.erro)
        l.erro = [mostrar = contexto_.erro](const QString &texto) {
            ExecutarNaThreadPrincipal([&] { mostrar(texto); });
        };
    entrada_ = std::make_shared<EntradaLeitor>(std::move(l), perifericos_->parametroPeriferico(),
                                               perifericos_->objBalanca());
}

TThreadLeitura::~TThreadLeitura() {
    // A run made and never started still holds its PLC connection.
    if (link_ && !iniciada_) link_->Desconectar();
    if (perifericos_ && !iniciada_) perifericos_->Fechar();
}

void TThreadLeitura::RegistrarFalhaConfiguracao(int codigo, const Variant &linhaLog, bool gravarLinha) {
    vERROConfiguracao_ = MensagemErro(codigo);
    configuracaoFalhou_ = true;
    if (contexto_.campos) {
        contexto_.campos->vErroThread = true;
        contexto_.campos->vReiniciaThread = false;
    }
    if (gravarLinha) GravarLinhaErroConfiguracao(vERROConfiguracao_, linhaLog, contexto_.nomeBanco);
}

void TThreadLeitura::ConfigurarPlc() {
    const BibliotecaOpc *lib = nullptr;
    bool falhou9994 = false;
    try {
        lib = &BibliotecaOpc::Carregar(contexto_.pastaBibliotecaOpc);
    } catch (const std::exception &) {
        falhou9994 = true; // the failure's own text is not kept
    }
    link_ = std::make_shared<LinkPlc>(lib);

    TagsPlc tags;
    try {
        tags = LerTagsPlc(contexto_);
    } catch (const std::exception &) {
        falhou9994 = true;
    }
    if (falhou9994)
        RegistrarFalhaConfiguracao(9994, contexto_.linha.valor(QStringLiteral("ID_LINHA_PRODUCAO")), true);

    if (!link_->ConectarServidorOPC(tags.TagServer)) {
        if (contexto_.advertencia) contexto_.advertencia(MensagemErro(9995));
        if (contexto_.pararProcesso) contexto_.pararProcesso();
        RegistrarFalhaConfiguracao(9995, {}, false);
        // Without a connection there is nothing to add items to: one row per
        // item would only blame the names for the server's failure.
        return;
    }

    auto adicionar = [this](const QString &tag, int canal) {
        if (!link_->AdicionarTagOPC(tag, canal)) RegistrarFalhaConfiguracao(9996, Variant(0), true);
    };
    adicionar(tags.TagWrite, LinkPlc::kCanalConfirmacao);
    adicionar(tags.TagIdent, LinkPlc::kCanalIdentificador);
    for (int i = 0; i <= LinkPlc::kQtdeTagLeitura; ++i)
        adicionar(tags.TagRead + u'[' + QString::number(i) + u']', i);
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

void TThreadLeitura::EscreverConfirmacao(const QString &valor) { entrada_->EscreverConfirmacao(valor); }

void TThreadLeitura::DesconectarThread() {
    if (contexto_.campos) contexto_.campos->pesagemAtiva = false;
    entrada_->DesconectarThread();
}

void TThreadLeitura::Terminar() {
    terminada_ = true;
    entrada_->Parar();
}

void TThreadLeitura::Execute() {
    auto postar = [](std::function<void()> f) { PostarNaThreadPrincipal(std::move(f)); };
    std::unique_ptr<ConsultasThread> consultas;
    try {
        consultas = CriarConsultas(contexto_.nomeBanco);
    } catch (const std::exception &) {
    }

    if (configuracaoFalhou_ || !consultas) {
        // The set-up's rows are written; the window goes back to stopped.
        if (contexto_.campos) {
            contexto_.campos->vErroThread = true;
            contexto_.campos->vReiniciaThread = false;
        }
    } else {
        ContextoCiclo cc{*consultas, contexto_, entrada_->LinhaComClp()};
        CicloProducao ciclo(cc, *entrada_, etapas_, postar, vImprimiEtiquetaErro_);
        auto entrada = entrada_;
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
            if (!e.temErro())
                e.vERRO = MensagemErro(9999) + QStringLiteral(": ") + QString::fromUtf8(erro.what());
            try {
                GravarLinhaErro(e, *consultas, LinhaDaExecucao(contexto_));
            } catch (const std::exception &) {
                // The database itself failed: nothing more can be recorded.
            }
            if (contexto_.atualizar) contexto_.atualizar();
        }
    }

    if (contexto_.campos) contexto_.campos->pesagemAtiva = false;
    LiberarConsultas(consultas);
    terminada_ = true;
    // The devices are released on the main thread, after the last posted
    // handshake write; then the window hears of the end.
    auto eu = shared_from_this();
    postar([eu] {
        eu->entrada_->DesconectarThread();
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

FabricaExecucao FabricaThreadLeitura(EtapasCiclo etapas) {
    return [etapas](const ContextoExecucao &contexto) -> std::shared_ptr<ExecucaoAutomacao> {
        return std::make_shared<TThreadLeitura>(contexto, etapas);
    };
}

} // namespace zelta::estacao

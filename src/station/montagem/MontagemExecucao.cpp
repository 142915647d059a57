#include "station/montagem/MontagemExecucao.h"

#include "core/ThreadPrincipal.h"
#include "db/Query.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/EntradaPlc.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasPlc.h"
#include "station/core/TipoLinha.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/leitor/PerifericosEstacao.h"
#include "station/plc/BibliotecaOpc.h"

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

// A failed set-up: the window is told (error, no restart); the first failure
// is the run's; 9994 and 9996 leave a log row.
void RegistrarFalhaConfiguracao(PartesExecucao &p, const ContextoExecucao &c, int codigo, const Variant &linhaLog,
                                bool gravarLinha) {
    const QString mensagem = MensagemErro(codigo);
    p.falhaConfiguracao = mensagem;
    if (c.campos) {
        c.campos->vErroThread = true;
        c.campos->vReiniciaThread = false;
    }
    if (gravarLinha) GravarLinhaErroConfiguracao(mensagem, linhaLog, c.nomeBanco);
}

void ConfigurarPlc(PartesExecucao &p, const ContextoExecucao &c) {
    const BibliotecaOpc *lib = nullptr;
    bool falhou9994 = false;
    try {
        lib = &BibliotecaOpc::Carregar(c.pastaBibliotecaOpc);
    } catch (const std::exception &) {
        falhou9994 = true; // the failure's own text is not kept
    }
    p.link = std::make_shared<LinkPlc>(lib);
    p.entrada = std::make_shared<EntradaPlc>(p.link);

    TagsPlc tags;
    try {
        tags = LerTagsPlc(c);
    } catch (const std::exception &) {
        falhou9994 = true;
    }
    if (falhou9994) RegistrarFalhaConfiguracao(p, c, 9994, c.linha.valor(QStringLiteral("ID_LINHA_PRODUCAO")), true);

    if (!p.link->ConectarServidorOPC(tags.TagServer)) {
        if (c.advertencia) c.advertencia(MensagemErro(9995));
        if (c.pararProcesso) c.pararProcesso();
        RegistrarFalhaConfiguracao(p, c, 9995, {}, false);
        // Without a connection there is nothing to add items to: one row per
        // item would only blame the names for the server's failure.
        return;
    }

    auto adicionar = [&](const QString &tag, int canal) {
        if (!p.link->AdicionarTagOPC(tag, canal)) RegistrarFalhaConfiguracao(p, c, 9996, Variant(0), true);
    };
    adicionar(tags.TagWrite, LinkPlc::kCanalConfirmacao);
    adicionar(tags.TagIdent, LinkPlc::kCanalIdentificador);
    for (int i = 0; i <= LinkPlc::kQtdeTagLeitura; ++i)
        adicionar(tags.TagRead + u'[' + QString::number(i) + u']', i);
}

// The silent abort of the set-up (no scale, no serial port) and database
// errors leave here: no run is made.
void ConfigurarPerifericos(PartesExecucao &p, const ContextoExecucao &c) {
    auto perifericos = CriarPerifericosEstacao(c.campos, c.nomeBanco);
    perifericos->VerificarPerifericos(c.linha, c.parametros, c.nomeEstacao);
    EntradaLeitor::Ligacoes l;
    l.campos = c.campos;
    l.nomeBanco = c.nomeBanco;
    l.dispositivos = perifericos;
    l.postar = [](std::function<void()> f) { PostarNaThreadPrincipal(std::move(f)); };
    l.progresso = c.progresso;
    if (c.erro)
        l.erro = [mostrar = c.erro](const QString &texto) { ExecutarNaThreadPrincipal([&] { mostrar(texto); }); };
    p.entrada = std::make_shared<EntradaLeitor>(std::move(l), perifericos->parametroPeriferico(),
                                                perifericos->objBalanca());
    p.dispositivos = perifericos;
}

} // namespace

std::shared_ptr<TThreadLeitura> MontarThreadLeitura(const ContextoExecucao &contexto, std::shared_ptr<EtapasCaixa> etapas) {
    ContextoExecucao c = contexto;
    if (!c.campos) c.campos = std::make_shared<CamposCompartilhados>();
    PartesExecucao p;
    p.etapas = std::move(etapas);
    if (LinhaComClp(c.linha))
        ConfigurarPlc(p, c);
    else
        ConfigurarPerifericos(p, c);
    return std::make_shared<TThreadLeitura>(c, std::move(p));
}

PerifericosEstacao *PerifericosDe(const TThreadLeitura &execucao) {
    return dynamic_cast<PerifericosEstacao *>(execucao.dispositivos().get());
}

FabricaExecucao FabricaThreadLeitura() { return FabricaThreadLeitura(EtapasPadrao()); }

FabricaExecucao FabricaThreadLeitura(std::shared_ptr<EtapasCaixa> etapas) {
    return [etapas](const ContextoExecucao &contexto) -> std::shared_ptr<ExecucaoAutomacao> {
        return MontarThreadLeitura(contexto, etapas);
    };
}

} // namespace zelta::estacao

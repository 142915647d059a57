#include "station/etapas/EtiquetasEstacao.h"

#include "core/Erro.h"
#include "rotinas/RotinasBanco.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasEtiqueta.h"
#include "station/core/Registro.h"

#include <chrono>

namespace zelta::estacao {
namespace {

QString col(const char *nome) { return QString::fromLatin1(nome); }

// The station waits for its label run, however long the operator takes with
// a message of the label thread; the run's handle outlives the thread.
void aguardarFim(const std::shared_ptr<etiquetas::ExecucaoEtiquetas> &execucao) {
    while (!execucao->aguardar(std::chrono::milliseconds(100))) {
    }
}

double numeroOuZero(const QString &texto) {
    bool ok = false;
    const double v = texto.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

CriadorEtiqueta CriadorEtiquetaPadrao(const ContextoExecucao &execucao) {
    etiquetas::TGeraEtiquetaTesteira::Ligacoes ligacoes;
    ligacoes.mostrarMensagem = execucao.mensagemPadrao;
    return [ligacoes](const etiquetas::TEtiqueta &etq) {
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, ligacoes);
    };
}

double BuscarLayoutEtiqueta(const EstadoCaixa &e, ContextoCiclo &contexto) {
    const Registro &d = e.detalhesProduto;
    db::Query ordem = contexto.consulta(sql::Q_Layout_Ordem);
    if (e.Operacao != u"RE") {
        const bool reprocesso =
            contexto.execucao.parametros.valor(col("INFORMAR_LAYOUT_REPROCESSO")).toDouble() == 1 && e.Operacao == u"RP";
        ordem.paramByName(col("layout_reprocesso")).setText(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        ordem.paramByName(col("codigo_produto")).setValue(d.valor(col("CODIGO_PRODUTO")));
        ordem.paramByName(col("id_tabela_pcp")).setValue(d.valor(col("ID_TABELA_PCP")));
        ordem.open();
    }
    if (ordem.active() && !ordem.isEmpty()) return ordem.fieldByName(col("ID_LAYOUT_EXP")).value().toDouble();

    db::Query l = contexto.consulta(sql::Q_Layout);
    l.paramByName(col("CODIGO_PRODUTO")).setValue(d.valor(col("CODIGO_PRODUTO")));
    l.open();
    if (l.isEmpty() || l.fieldByName(col("ATIVO")).value().toDouble() == 0) return 0;
    return l.fieldByName(col("ID_LAYOUT_EXP")).value().toDouble();
}

void ImprimirEtiquetaProducao(EstadoCaixa &e, ContextoCiclo &contexto, int copias, const QString &numeroCaixa,
                              const CriadorEtiqueta &criar) {
    if (e.FCodigoProduto.trimmed().isEmpty()) return;
    try {
        const Registro &d = e.detalhesProduto;
        etiquetas::TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.qtdEtiquetas = copias;
        etq.numeroCaixa = numeroCaixa;
        etq.usaSpoolImpressora = false;
        etq.portaImpressora = contexto.execucao.portaImpressora;
        etq.idLayoutImpressao = BuscarLayoutEtiqueta(e, contexto);
        etq.idIdioma = Variant(e.idioma_padrao);
        etq.codigoFabricaCodBar = contexto.ultimaLinhaProducao.valor(col("CODIGO_FABRICA")).toString();
        etq.codigoProduto = d.valor(col("CODIGO_PRODUTO")).toString();
        etq.sequencialProduto = d.valor(col("SEQUENCIAL_PRODUTO")).toDouble();
        etq.idTabelaPcp = d.valor(col("ID_TABELA_PCP"));
        etq.idItemTabelaPcp = d.valor(col("ID_ITEM_TABELA_PCP"));
        etq.idLinhaProducao = e.vLinhaProducao;
        etq.dataProducao = e.data_producao;
        etq.dataImpressa = Variant(DateTime{e.p_data});
        // The entry's own validity date: the same rule, already applied.
        if (e.data_Validade.isNull()) throw Erro(QStringLiteral("Caixa sem data de validade"));
        etq.dataValidade = e.data_Validade;
        const Variant abate = d.valor(col("DATA_ABATE"));
        if (e.Operacao != u"RE" && e.Origem != u"T" && !abate.isNull()) etq.dataAbate = abate;
        etq.numeroLote = numeroOuZero(e.numero_lote);
        etq.pesoLiquido = e.Peso_Gravar;
        etq.pesoBruto = e.Peso_Gravar + e.taraAgregada;
        etq.taraEmbalagem = e.tara_embalagem;
        etq.taraCaixa = e.peso_embalagem_externa;
        etq.qtdPC = 0;
        aguardarFim(criar(etq));
    } catch (...) {
        // The box is recorded; only its label request failed.
        e.definirErro(9992);
        GravarLinhaErro(e, contexto.execucao.nomeBanco);
    }
}

bool ImpressaoErro(int qtd, double idioma, const QString &NumeroCaixa, ContextoCiclo &contexto,
                   const CriadorEtiqueta &criar) {
    try {
        etiquetas::TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.qtdEtiquetas = qtd;
        etq.numeroCaixa = NumeroCaixa;
        etq.usaSpoolImpressora = true;
        etq.portaImpressora = contexto.execucao.portaImpressora.trimmed();
        etq.idLayoutImpressao =
            contexto.ultimaLinhaProducao.valor(col("ID_LAYOUT_PRE_ETQ_ERRO")).toDouble();
        etq.idIdioma = Variant(idioma != 0 ? idioma : 14.0);
        etq.codigoEmpresa = EmpresaAtual();
        etq.dataBaseName = QStringLiteral("data_base");
        aguardarFim(criar(etq));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace zelta::estacao

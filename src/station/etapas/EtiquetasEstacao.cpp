#include "station/etapas/EtiquetasEstacao.h"

#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "rotinas/RotinasBanco.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasEtiqueta.h"
#include "station/core/Registro.h"

#include <chrono>

namespace zelta::estacao {
namespace {

QString col(const char *nome) { return QString::fromLatin1(nome); }

// The station waits for its label run as long as the run's output and
// statements may take, not for the operator: a run still going then (a
// message on screen, a printer that never answered) is left to end on its
// own, and the box fails. The run's handle outlives the thread.
void aguardarFim(const std::shared_ptr<etiquetas::ExecucaoEtiquetas> &execucao, int etiquetas) {
    if (!execucao->aguardar(etiquetas::PrazoExecucaoEtiquetas(etiquetas)))
        throw Erro(QStringLiteral("A impressão da etiqueta não terminou no prazo"));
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
    // The label went out: a box never waits for its archive, the status
    // line says the archive missed it.
    ligacoes.arquivoFalhou = [progresso = execucao.progresso](const QString &motivo) {
        if (progresso) progresso(QStringLiteral("Etiqueta impressa, mas não arquivada: ") + motivo);
    };
    return [ligacoes](const etiquetas::TEtiqueta &etq) {
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, ligacoes);
    };
}

double BuscarLayoutEtiqueta(const OrdemProduto &o, const ProcessoCaixa &processo, ContextoCiclo &contexto) {
    const Registro &d = o.detalhesProduto;
    db::Query ordem = contexto.consulta(sql::Q_Layout_Ordem);
    if (processo.Operacao != u"RE") {
        const bool reprocesso = o.parametros.valor(col("INFORMAR_LAYOUT_REPROCESSO")).toDouble() == 1 &&
                                processo.Operacao == u"RP";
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

ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &c, const RegistroCaixa &r, ContextoCiclo &contexto,
                                   int copias, const CriadorEtiqueta &criar) {
    if (c.FCodigoProduto.trimmed().isEmpty()) return {};
    const OrdemProduto &o = c.ordem;
    try {
        const Registro &d = o.detalhesProduto;
        etiquetas::TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.qtdEtiquetas = copias;
        etq.numeroCaixa = r.numeroCaixa;
        etq.usaSpoolImpressora = false;
        etq.portaImpressora = contexto.execucao.portaImpressora;
        etq.idLayoutImpressao = BuscarLayoutEtiqueta(o, c.processo, contexto);
        etq.idIdioma = Variant(o.idioma_padrao);
        etq.codigoFabricaCodBar = contexto.ultimaLinhaProducao.valor(col("CODIGO_FABRICA")).toString();
        etq.codigoProduto = d.valor(col("CODIGO_PRODUTO")).toString();
        etq.sequencialProduto = d.valor(col("SEQUENCIAL_PRODUTO")).toDouble();
        etq.idTabelaPcp = d.valor(col("ID_TABELA_PCP"));
        etq.idItemTabelaPcp = d.valor(col("ID_ITEM_TABELA_PCP"));
        etq.idLinhaProducao = c.preEtiqueta.vLinhaProducao;
        etq.dataProducao = o.data_producao;
        etq.dataImpressa = Variant(DateTime{o.p_data});
        // The entry's own validity date: the same rule, already applied.
        if (o.data_Validade.isNull()) throw Erro(QStringLiteral("Caixa sem data de validade"));
        etq.dataValidade = o.data_Validade;
        const Variant abate = d.valor(col("DATA_ABATE"));
        if (c.processo.Operacao != u"RE" && c.processo.Origem != u"T" && !abate.isNull()) etq.dataAbate = abate;
        etq.numeroLote = numeroOuZero(o.numero_lote);
        etq.pesoLiquido = c.pesos.Peso_Gravar;
        etq.pesoBruto = c.pesos.Peso_Gravar + c.pesos.tara.taraAgregada;
        etq.taraEmbalagem = c.pesos.tara.tara_embalagem;
        etq.taraCaixa = c.pesos.tara.peso_embalagem_externa;
        etq.qtdPC = 0;
        etq.arquivar = true;
        etq.arquivoIdLoteEntrada = r.vIdLoteEntrada != 0 ? Variant(r.vIdLoteEntrada) : Variant();
        aguardarFim(criar(etq), etq.qtdEtiquetas);
        return {};
    } catch (...) {
        // A lost database is not the label's fault: the cycle waits for it
        // and prints this label then.
        if (db::conexaoPerdida(std::current_exception())) throw;
        // The box is recorded; only its label request failed.
        EstadoCaixa log = c.paraLog(r.vIdLoteEntrada);
        log.definirErro(9992);
        GravarLinhaErro(log, contexto.execucao.nomeBanco);
        return ErroCaixa::De(9992);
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
        // A box that never got a line row (refused before its pre-label was
        // read, or its line not active) prints on the layout of the line
        // the station runs, not on none.
        const Registro &linha =
            contexto.ultimaLinhaProducao.vazio() ? contexto.execucao.linha : contexto.ultimaLinhaProducao;
        etq.idLayoutImpressao = linha.valor(col("ID_LAYOUT_PRE_ETQ_ERRO")).toDouble();
        etq.idIdioma = Variant(idioma != 0 ? idioma : 14.0);
        etq.codigoEmpresa = EmpresaAtual();
        etq.dataBaseName = QStringLiteral("data_base");
        // The error label is kept under its log row (the number it prints).
        bool ehLinhaLog = false;
        const double idLog = NumeroCaixa.toDouble(&ehLinhaLog);
        etq.arquivar = true;
        if (ehLinhaLog) etq.arquivoIdLog = Variant(idLog);
        aguardarFim(criar(etq), etq.qtdEtiquetas);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace zelta::estacao

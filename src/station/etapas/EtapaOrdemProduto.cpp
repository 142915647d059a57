#include "station/etapas/EtapaOrdemProduto.h"

#include "db/Query.h"
#include "rotinas/RotinasBanco.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ConsultasOrdem.h"

#include <algorithm>
#include <vector>

namespace zelta::estacao {
namespace {

QString col(const char *nome) { return QString::fromLatin1(nome); }

Variant primeiraColuna(const db::Query &q, const char *nome) {
    return q.isEmpty() ? Variant() : q.fieldByName(col(nome)).value();
}

// The order ids of every row (text with leading zeros in the statements).
void coletarOrdens(db::Query &q, std::vector<double> &ordens) {
    for (q.first(); !q.eof(); q.next()) {
        const Variant id = q.fieldByName(col("ID_TABELA_PCP")).value();
        if (!id.isNull()) ordens.push_back(id.toDouble());
    }
    q.first();
}

void DefinirDatas(OrdemProduto &o, const DateTime &agora) {
    const Registro &parametros = o.parametros;
    const Registro &d = o.detalhesProduto;
    o.tipo_movimento = parametros.valor(col("PRODUCAO")).toDouble();

    o.data_producao = DateTime::fromDate(DiaProducao(agora, parametros.texto(col("HORA_INICIO_DIA"))));
    const Variant producaoItem = d.valor(col("DATA_PRODUCAO"));
    if (!producaoItem.isNull()) o.data_producao = producaoItem;

    const Variant abate = d.valor(col("DATA_ABATE"));
    o.data_abate = abate.isNull() ? Variant(agora) : abate;

    const Variant etiqueta = d.valor(col("DATA_ETIQUETA"));
    o.data_impressa = !etiqueta.isNull() ? etiqueta : !producaoItem.isNull() ? producaoItem : o.data_producao;
    o.p_data = o.data_producao.toDateTime().dias;
}

void DefinirValidade(OrdemProduto &o, const ProcessoCaixa &processo, const QString &codigo) {
    const Registro &d = o.detalhesProduto;
    const double dias = d.valor(col("DIAS_VALIDADE")).toDouble();
    auto somar = [&](double n) { return Variant(DateTime{o.p_data + n}); };
    if (processo.Operacao == u"RE" || processo.Origem == u"T") {
        o.data_Validade = somar(dias);
        return;
    }
    const Variant doItem = d.valor(col("DATA_VALIDADE"));
    if (!doItem.isNull()) {
        o.data_Validade = doItem;
    } else if (dias > 0) {
        o.data_Validade = somar(dias);
    } else {
        const Variant doProduto = BuscaCampo(QStringLiteral("ZELTA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                             QStringLiteral("CODIGO_PRODUTO"), QString(), Variant(codigo));
        // No validity at all stays null: the entry refuses it later.
        o.data_Validade = doProduto.isNull() ? Variant() : somar(doProduto.toDouble());
    }
}

// Pieces are checked against the raw material when the destination of the
// item's sales order (or the domestic market's default one) asks for it and
// the line does not switch it off. Q_DetalhesProduto reads the destination's
// setting; none means no check.
bool ControlePecas(const OrdemProduto &o, const Registro &linhaProducao) {
    const Registro &d = o.detalhesProduto;
    if (d.texto(col("OPERACAO")) != u"P") return false;
    return d.valor(col("UTILIZA_CONTROLE_PECA")).toDouble() == 1 &&
           linhaProducao.valor(col("DESATIVAR_CONTROLE_PC_PRODUZ")).toDouble() == 0;
}

// The last choice of the box's storage location: the order item's, when
// neither the line's first process nor the line itself names one.
double Almoxarifado(const OrdemProduto &o, const ProcessoCaixa &processo, const Registro &linhaProducao,
                    const ContextoCiclo &contexto) {
    const auto &processos = contexto.execucao.processos;
    if (!processos.empty() && processos.front().valor(col("CODIGO_ALMOXARIFADO")).toDouble() > 0)
        return processo.codigo_almoxarifado;
    if (!linhaProducao.valor(col("CODIGO_ALMOXARIFADO_PRODUCAO")).isNull()) return processo.codigo_almoxarifado;
    return o.ordemProducao.valor(col("CODIGO_ALMOXARIFADO")).toDouble();
}

} // namespace

QDate DiaProducao(const DateTime &agora, const QString &horaInicioDia) {
    const QDate hoje = agora.date();
    // Both sides are "HH:MM", so the text order is the time order.
    if (!horaInicioDia.isEmpty() && agora.time().toString(QStringLiteral("HH:mm")) < horaInicioDia)
        return hoje.addDays(-1);
    return hoje;
}

EtapaOrdemProduto::EtapaOrdemProduto(Relogio relogio) : relogio_(std::move(relogio)) {}

Resultado<OrdemProduto> EtapaOrdemProduto::Executar(const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                                    const ProcessoCaixa &processo, ContextoCiclo &contexto) const {
    if (codigo.isEmpty() || codigo == u"0") return {};
    OrdemProduto o;
    // The clock comes with the parameters: one reading serves the order
    // search and the dates, so a box at the turn of the day is not split
    // between two days.
    DateTime agora;
    o.parametros = ParametrosDaEmpresa(contexto, agora);
    if (relogio_) agora = relogio_();
    return CarregarItem(BuscarOrdemProducao(std::move(o), codigo, preEtiqueta, processo, contexto, agora), codigo,
                        preEtiqueta, processo, contexto, agora);
}

Registro ParametrosDaEmpresa(ContextoCiclo &contexto, DateTime &agora) {
    db::Query q = contexto.consulta(sql::Q_Parametros);
    q.paramByName(col("codigo_empresa")).setValue(contexto.execucao.linha.valor(col("CODIGO_EMPRESA")));
    q.open();
    auto linhas = LerRegistros(q);
    // A company without parameters has no start of day, tares or SIF; its
    // clock is still read.
    if (linhas.empty()) {
        db::Query relogio = contexto.consulta("SELECT zelta.sysdate() AS agora");
        relogio.open();
        agora = relogio.fieldByName(col("AGORA")).asDateTime();
        return {};
    }
    agora = linhas.front().valor(col("AGORA")).toDateTime();
    return std::move(linhas.front());
}

Resultado<OrdemProduto> EtapaOrdemProduto::BuscarOrdemProducao(OrdemProduto o, const QString &codigo,
                                                               const PreEtiquetaCaixa &preEtiqueta,
                                                               const ProcessoCaixa &processo,
                                                               ContextoCiclo &contexto, const DateTime &agora) const {
    // Re-entry lines search no order: the box then has none (ERROR_0006
    // when its item is loaded), never an earlier box's.
    if (processo.Operacao == u"RE") return {o};
    o.vIdTabelaPcP = -1;

    const ContextoExecucao &execucao = contexto.execucao;
    const QDate dia = DiaProducao(agora, o.parametros.texto(col("HORA_INICIO_DIA")));
    const double processoLinha =
        execucao.processos.empty() ? 0 : execucao.processos.front().valor(col("ID_PROCESSO")).toDouble();
    const QString produto = codigo.isEmpty() ? QStringLiteral("0") : codigo;

    std::vector<double> ordens;
    db::Query padrao = contexto.consulta(sql::Q_OrdemProducaoDefault);
    padrao.paramByName(col("codigo_empresa")).setFloat(execucao.linha.valor(col("CODIGO_EMPRESA")).toDouble());
    padrao.paramByName(col("codigo_produto")).setText(produto);
    padrao.paramByName(col("id_linha_producao")).setInteger(preEtiqueta.vLinhaProducao);
    padrao.paramByName(col("id_processo")).setFloat(processoLinha);
    padrao.paramByName(col("data")).setDateTime(DateTime::fromDate(dia));
    padrao.open();
    const Variant primeiraPadrao = primeiraColuna(padrao, "ID_TABELA_PCP");
    // Industrialised lines take their order by priority, never the
    // company's default one.
    if (!primeiraPadrao.isNull() && processo.Operacao != u"I") {
        o.vIdTabelaPcP = primeiraPadrao.toDouble();
        coletarOrdens(padrao, ordens);
    } else {
        db::Query prioridade = contexto.consulta(sql::Q_Prioridade_OP);
        prioridade.paramByName(col("codigo_produto")).setText(codigo);
        prioridade.paramByName(col("id_linha_producao")).setInteger(preEtiqueta.vLinhaProducao);
        prioridade.paramByName(col("id_processo")).setFloat(processoLinha);
        prioridade.open();
        const Variant primeira = primeiraColuna(prioridade, "ID_TABELA_PCP");
        if (!primeira.isNull()) o.vIdTabelaPcP = primeira.toDouble();
        coletarOrdens(prioridade, ordens);
    }
    std::sort(ordens.begin(), ordens.end());
    ordens.erase(std::unique(ordens.begin(), ordens.end()), ordens.end());

    std::vector<Registro> linhas;
    {
        // The candidates travel as one array: no value list, so no write
        // transaction (and no commit to wait for) to read them.
        db::Query q = contexto.consulta(sql::Q_OrdemProducao);
        q.paramByName(col("ordens")).setNumeros(ordens);
        q.paramByName(col("codigo_produto")).setText(codigo);
        q.open();
        linhas = LerRegistros(q);
    }
    o.ordemProducao = linhas.empty() ? Registro{} : linhas.front();
    if (o.ordemProducao.valor(col("ID_TABELA_PCP")).toDouble() == 0)
        return Resultado<OrdemProduto>::Falha(ErroCaixa::De(6), std::move(o));
    return {std::move(o)};
}

Resultado<OrdemProduto> EtapaOrdemProduto::CarregarItem(Resultado<OrdemProduto> encontrada, const QString &codigo,
                                                        const PreEtiquetaCaixa &preEtiqueta,
                                                        const ProcessoCaixa &processo, ContextoCiclo &contexto,
                                                        const DateTime &agora) const {
    if (!encontrada.ok()) return encontrada;
    OrdemProduto o = std::move(encontrada.valor);
    const Variant ordem = o.ordemProducao.valor(col("ID_TABELA_PCP"));
    if (ordem.toDouble() == 0) return Resultado<OrdemProduto>::Falha(ErroCaixa::De(6), std::move(o));
    o.numero_op = ordem.toString();
    o.codigo_almoxarifado = Almoxarifado(o, processo, preEtiqueta.linhaProducao, contexto);

    {
        db::Query q = contexto.consulta(sql::Q_DetalhesProduto);
        q.paramByName(col("ordem_producao")).setFloat(ordem.toDouble());
        q.paramByName(col("id_item_tabela_pcp")).setValue(o.ordemProducao.valor(col("ID_ITEM_TABELA_PCP")));
        q.paramByName(col("codigo_produto")).setText(codigo);
        q.paramByName(col("origem")).setText(processo.Origem);
        q.open();
        const auto linhas = LerRegistros(q);
        o.detalhesProduto = linhas.empty() ? Registro{} : linhas.front();
    }
    const Registro &d = o.detalhesProduto;

    // The item may have been closed since the orders were listed (by
    // another station's last box).
    {
        db::Query q(contexto.execucao.nomeBanco);
        q.setSql(QString::fromUtf8(sql::Q_SituacaoItem));
        q.paramByName(col("id_item_tabela_pcp")).setInteger(d.valor(col("ID_ITEM_TABELA_PCP")).toInt64());
        q.open();
        if (primeiraColuna(q, "SITUACAO").toString() == u"C")
            return Resultado<OrdemProduto>::Falha(ErroCaixa::De(16), std::move(o));
        o.vIdProcesso = primeiraColuna(q, "ID_PROCESSO").toDouble();
    }
    o.idioma_padrao = d.valor(col("ID_IDIOMA")).toDouble();
    o.itemResolvido = true;
    o.FSequencialProduto = d.texto(col("SEQUENCIAL_PRODUTO"));

    // Without a product row (an origin that matches neither the order nor
    // the product's line) the box keeps cleared limits, lot and dates.
    if (!d.vazio()) {
        const Variant parametroLote = d.valor(col("ID_PARAMETRO_LOTE"));
        if (processo.Operacao != u"RE" && processo.v_origem != u"T" && !parametroLote.isNull()) {
            o.parametro_lote = parametroLote;
            o.numero_lote = d.texto(col("NUMERO_LOTE"));
        }
        // The item's limits, else 70 % and 170 % of the product's gross
        // weight (whatever the origin).
        const double pesoBruto = d.valor(col("PESO_BRUTO")).toDouble();
        const double maximo = d.valor(col("LIMITE_MAXIMO_PESO")).toDouble();
        const double minimo = d.valor(col("LIMITE_MINIMO_PESO")).toDouble();
        o.peso_maximo = maximo > 0 ? maximo : pesoBruto * 1.7;
        o.peso_minimo = minimo > 0 ? minimo : pesoBruto * 0.7;
        o.peca_minima = d.valor(col("QTD_MINIMA_PECAS")).toDouble();
        o.peca_maxima = d.valor(col("QTD_MAXIMA_PECAS")).toDouble();
        DefinirDatas(o, agora);
        DefinirValidade(o, processo, codigo);
        o.sexo = d.texto(col("SEXO"));
    }

    o.utilizaControlePC = ControlePecas(o, preEtiqueta.linhaProducao);
    return {std::move(o)};
}

void VerificaQuantidadeProduzida(const QString &codigo, const OrdemProduto &ordem, ContextoCiclo &contexto) {
    const Registro &d = ordem.detalhesProduto;
    const Variant item = d.valor(col("ID_ITEM_TABELA_PCP"));
    if (item.isNull()) return;
    db::Query q(contexto.execucao.nomeBanco);
    q.setSql(QString::fromUtf8(sql::Q_QuantidadeProduzida));
    q.paramByName(col("tipo_unidade_medida")).setText(d.texto(col("TIPO_UNIDADE_MEDIDA")));
    q.paramByName(col("id_item_tabela_pcp")).setFloat(item.toDouble());
    q.paramByName(col("codigo_produto")).setText(codigo);
    q.open();
    if (q.isEmpty()) return;
    const double produzida = q.fieldByName(col("QUANTIDADE_PRODUZIDA")).asFloat();
    const double planejada = q.fieldByName(col("QUANTIDADE_PRODUZIR")).asFloat();
    if (planejada > produzida) return;

    q.setSql(QString::fromUtf8(sql::Q_ConcluiItem));
    q.paramByName(col("id_item_tabela_pcp")).setFloat(item.toDouble());
    q.paramByName(col("sequencial_produto")).setFloat(d.valor(col("SEQUENCIAL_PRODUTO")).toDouble());
    q.execSql();
}

} // namespace zelta::estacao

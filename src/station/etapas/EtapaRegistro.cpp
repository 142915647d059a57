#include "station/etapas/EtapaRegistro.h"

#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Transacao.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasRegistro.h"

namespace zelta::estacao {
namespace {

Variant campo(const db::Query &q, const char *nome) {
    return q.eof() ? Variant() : q.fieldByName(QString::fromLatin1(nome)).value();
}

void ligar(db::Query &q, const char *nome, const Variant &v) { q.paramByName(QString::fromLatin1(nome)).setValue(v); }

double numeroDeTexto(const QString &t) {
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// A whole number kept as text (the order), null when empty.
Variant numeroOuNulo(const QString &t) {
    bool ok = false;
    const qlonglong v = t.trimmed().toLongLong(&ok);
    return ok ? Variant(int64_t(v)) : Variant();
}

// Locks the box's item for the rest of the transaction; true when it was
// closed meanwhile (by another station's last box, or by the office). The
// order step saw it open, but that was before this box's turn.
bool itemConcluido(const OrdemProduto &o, ContextoCiclo &contexto) {
    const Variant item = o.detalhesProduto.valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
    if (item.isNull()) return false;
    db::Query q = contexto.consulta(sql::Q_TravaItem);
    ligar(q, "id_item_tabela_pcp", item);
    q.open();
    return campo(q, "SITUACAO").toString() == QLatin1String("C");
}

bool preEtiquetaTemEntrada(const ContextoCiclo &contexto, const Variant &preEtiqueta) {
    db::Query q = contexto.consulta(sql::Q_PreEtiquetaComEntrada);
    ligar(q, "id_pre_etiqueta", preEtiqueta);
    q.open();
    return campo(q, "ENTRADAS").toDouble() > 0;
}

// The entry takes its id, the label's date and the movement's species in
// its own INSERT, and returns the id and the species.
void inserirLoteEntrada(const CaixaVerificada &c, RegistroCaixa &r, ContextoCiclo &contexto, double tipoMovimento) {
    const OrdemProduto &o = c.ordem;
    db::Query q = contexto.consulta(sql::Q_InsereLoteEntrada);
    ligar(q, "id_lote_entrada", Variant());
    ligar(q, "numero_caixa", r.numeroCaixa); // empty text binds as null
    ligar(q, "data_producao", o.data_producao);
    ligar(q, "sequencial_produto", o.FSequencialProduto);
    ligar(q, "peso", c.pesos.Peso_Gravar);
    ligar(q, "tipo_movimento", tipoMovimento);
    ligar(q, "especie_movimento", Variant());
    ligar(q, "data_validade", o.data_Validade);
    ligar(q, "quantidade", numeroDeTexto(c.lido.FPecas));
    ligar(q, "tipo_embalagem", "1");
    ligar(q, "tara_total", c.pesos.tara.p_tara);
    ligar(q, "reprocessamento", c.processo.reprocessa ? 1 : 0);
    ligar(q, "reimpressao", c.processo.reimpressao ? 1 : 0);
    ligar(q, "codigo_almoxarifado", o.codigo_almoxarifado);
    ligar(q, "tara_embalagem", c.pesos.tara.tara_embalagem);
    ligar(q, "tara_caixa", c.pesos.tara.peso_embalagem_externa);
    ligar(q, "data_etiqueta", Variant());
    ligar(q, "id_idioma", o.idioma_padrao);
    ligar(q, "data_impressa", o.data_impressa);
    ligar(q, "sexo", o.sexo);
    ligar(q, "origem", c.processo.Origem);
    ligar(q, "nome_terminal", contexto.execucao.nomeEstacao);
    ligar(q, "id_tabela_pcp", numeroOuNulo(o.numero_op));
    ligar(q, "id_item_tabela_pcp", o.detalhesProduto.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
    // The box's own item's lot parameter: null when it has none.
    ligar(q, "id_parametro_lote", o.parametro_lote);
    ligar(q, "id_linha_producao", c.preEtiqueta.vLinhaProducao);
    ligar(q, "codigo_sif", o.parametros.valor(QStringLiteral("SIF")));
    ligar(q, "id_ordem_venda", o.detalhesProduto.valor(QStringLiteral("ID_ORDEM_VENDA")));
    ligar(q, "data_abate", o.data_abate);
    ligar(q, "peso_padrao_real", c.pesos.vPesoPadraoReal);
    ligar(q, "id_processo", o.vIdProcesso);
    ligar(q, "id_pre_etiqueta", numeroOuNulo(c.FNumeroCaixa));
    q.open();
    r.vIdLoteEntrada = campo(q, "ID_LOTE_ENTRADA").toDouble();
    r.v_especieMovimento = campo(q, "ESPECIE_MOVIMENTO").toString();
}

} // namespace

Resultado<RegistroCaixa> EtapaRegistro::Executar(const CaixaVerificada &c, LoteCaixa lote, ContextoCiclo &contexto) {
    const OrdemProduto &o = c.ordem;
    // The lot step's transaction when the box joined a lot, else our own.
    // Nothing of the box stays when it is not recorded: not its lot, and
    // not an entry id its log row would name (a log row with an entry id
    // marks its pre-label as used).
    std::shared_ptr<db::Transacao> transacao = std::move(lote.transacaoRegistro);
    if (!transacao) transacao = std::make_shared<db::Transacao>(contexto.execucao.nomeBanco);

    RegistroCaixa r;
    try {
        // Neither the order item nor the product gives a shelf life: such a
        // box cannot be recorded, and the run stops so that someone sets it.
        if (o.data_Validade.isNull())
            throw Erro(QStringLiteral("Caixa sem data de validade: o item da O.P %1 e o produto %2 não têm dias de "
                                      "validade; a caixa não foi registrada")
                           .arg(o.numero_op, c.FCodigoProduto));

        if (itemConcluido(o, contexto)) {
            transacao.reset();
            return Resultado<RegistroCaixa>::Falha(ErroCaixa::De(16));
        }
        // The draw swallows its own errors, also in the server (a failed
        // statement would abort the transaction): a box without a number is
        // still recorded.
        r.numeroCaixa = GerarNumeroCaixa(c, contexto);
        inserirLoteEntrada(c, r, contexto, o.tipo_movimento);
        if (!contexto.linhaComClp) VerificaQuantidadeProduzida(c, contexto);
        GravarLinhaSucesso(c.paraLog(r.vIdLoteEntrada), contexto.execucao.nomeBanco);
        transacao->commit();
        transacao.reset();
    } catch (const db::DatabaseError &erro) {
        transacao.reset();
        // Lost the race for the pre-label (another station, the PLC sending
        // the box again): the box was recorded once, by the other.
        if (erro.sqlstate() == QLatin1String("23505") && preEtiquetaTemEntrada(contexto, numeroOuNulo(c.FNumeroCaixa)))
            return Resultado<RegistroCaixa>::Falha(ErroCaixa::De(5));
        throw;
    }

    // Step 7, outside the transaction: the label waits for its thread and
    // may ask the operator, which must not hold the connection.
    ErroCaixa etiqueta = ImprimirEtiquetaProducao(c, r, contexto);
    if (etiqueta.existe()) return Resultado<RegistroCaixa>::Falha(std::move(etiqueta), std::move(r));
    return {std::move(r)};
}

} // namespace zelta::estacao

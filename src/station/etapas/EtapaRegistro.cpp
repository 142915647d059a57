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

// The box number is drawn inside the box's transaction, and its draw
// swallows its own errors (a box without a number is still recorded). A
// failed statement would leave the transaction aborted and fail the entry's
// INSERT, so the draw runs under a savepoint that is rolled back when it
// gave no number (the commit ends it otherwise: no RELEASE round trip).
QString numeroCaixaNaTransacao(const QString &banco, const std::function<QString()> &gerar) {
    auto executarSql = [&banco](const char *sql) {
        db::Query q(banco);
        q.setSql(QString::fromLatin1(sql));
        q.execSql();
    };
    executarSql("SAVEPOINT numero_caixa");
    const QString numero = gerar();
    if (numero.isEmpty()) executarSql("ROLLBACK TO SAVEPOINT numero_caixa");
    return numero;
}

bool preEtiquetaTemEntrada(const ContextoCiclo &contexto, const Variant &preEtiqueta) {
    db::Query q = contexto.consulta(sql::Q_PreEtiquetaComEntrada);
    ligar(q, "id_pre_etiqueta", preEtiqueta);
    q.open();
    return campo(q, "ENTRADAS").toDouble() > 0;
}

void inserirLoteEntrada(EstadoCaixa &e, ContextoCiclo &contexto, const QString &numeroCaixa,
                        const Variant &dataEtiqueta) {
    db::Query q = contexto.consulta(sql::Q_InsereLoteEntrada);
    ligar(q, "id_lote_entrada", e.vIdLoteEntrada);
    ligar(q, "numero_caixa", numeroCaixa); // empty text binds as null
    ligar(q, "data_producao", e.data_producao);
    ligar(q, "sequencial_produto", e.FSequencialProduto);
    ligar(q, "peso", e.Peso_Gravar);
    ligar(q, "tipo_movimento", e.tipo_movimento);
    ligar(q, "especie_movimento", e.v_especieMovimento);
    ligar(q, "data_validade", e.data_Validade);
    ligar(q, "quantidade", numeroDeTexto(e.FPecas));
    ligar(q, "tipo_embalagem", "1");
    ligar(q, "tara_total", e.p_tara);
    ligar(q, "reprocessamento", e.reprocessa ? 1 : 0);
    ligar(q, "reimpressao", e.reimpressao ? 1 : 0);
    ligar(q, "codigo_almoxarifado", e.codigo_almoxarifado);
    ligar(q, "tara_embalagem", e.tara_embalagem);
    ligar(q, "tara_caixa", e.peso_embalagem_externa);
    ligar(q, "data_etiqueta", dataEtiqueta);
    ligar(q, "id_idioma", e.idioma_padrao);
    ligar(q, "data_impressa", e.data_impressa);
    ligar(q, "sexo", e.sexo);
    ligar(q, "origem", e.Origem);
    ligar(q, "nome_terminal", contexto.execucao.nomeEstacao);
    ligar(q, "id_tabela_pcp", numeroOuNulo(e.numero_op));
    ligar(q, "id_item_tabela_pcp", e.detalhesProduto.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
    // The box's own item's lot parameter: null when it has none.
    ligar(q, "id_parametro_lote", e.parametro_lote);
    ligar(q, "id_linha_producao", e.vLinhaProducao);
    ligar(q, "codigo_sif", contexto.execucao.parametros.valor(QStringLiteral("SIF")));
    ligar(q, "id_ordem_venda", e.detalhesProduto.valor(QStringLiteral("ID_ORDEM_VENDA")));
    ligar(q, "data_abate", e.data_abate);
    ligar(q, "peso_padrao_real", e.vPesoPadraoReal);
    ligar(q, "id_processo", e.vIdProcesso);
    ligar(q, "id_pre_etiqueta", numeroOuNulo(e.FNumeroCaixa));
    q.execSql();
}

} // namespace

void EtapaRegistro::Executar(EstadoCaixa &e, ContextoCiclo &contexto) {
    // The lot step's transaction when the box joined a lot, else our own.
    std::shared_ptr<db::Transacao> transacao = std::move(e.transacaoRegistro);
    e.transacaoRegistro.reset();
    if (!transacao) transacao = std::make_shared<db::Transacao>(contexto.execucao.nomeBanco);

    // Nothing of the box stays when it is not recorded: not its lot, and
    // not an entry id its log row would name (a log row with an entry id
    // marks its pre-label as used).
    const auto desfazer = [&] {
        transacao.reset();
        e.vIdLoteEntrada = 0;
        e.idLoteSeparacao = 0;
        e.caixaAmostra = false;
    };

    QString numeroCaixa;
    try {
        db::Query aux = contexto.consulta(sql::Q_DadosLoteEntrada);
        ligar(aux, "producao", e.tipo_movimento);
        aux.open();
        e.vIdLoteEntrada = campo(aux, "ID_LOTE_ENTRADA").toDouble();
        const Variant dataEtiqueta = campo(aux, "DATA_ETIQUETA");
        e.v_especieMovimento = campo(aux, "ESPECIE_MOVIMENTO").toString();

        // Neither the order item nor the product gives a shelf life: such a
        // box cannot be recorded, and the run stops so that someone sets it.
        if (e.data_Validade.isNull())
            throw Erro(QStringLiteral("Caixa sem data de validade: o item da O.P %1 e o produto %2 não têm dias de "
                                      "validade; a caixa não foi registrada")
                           .arg(e.numero_op, e.FCodigoProduto));

        if (passos_.gerarNumeroCaixa)
            numeroCaixa = numeroCaixaNaTransacao(contexto.execucao.nomeBanco,
                                                 [&] { return passos_.gerarNumeroCaixa(e, contexto); });
        inserirLoteEntrada(e, contexto, numeroCaixa, dataEtiqueta);
        if (!contexto.linhaComClp && passos_.verificaQuantidadeProduzida)
            passos_.verificaQuantidadeProduzida(e, contexto);
        GravarLinhaSucesso(e, contexto.execucao.nomeBanco);
        transacao->commit();
        transacao.reset();
    } catch (const db::DatabaseError &erro) {
        desfazer();
        // Lost the race for the pre-label (another station, the PLC sending
        // the box again): the box was recorded once, by the other.
        if (erro.sqlstate() == QLatin1String("23505") && preEtiquetaTemEntrada(contexto, numeroOuNulo(e.FNumeroCaixa))) {
            e.definirErro(5);
            return;
        }
        throw;
    } catch (...) {
        desfazer();
        throw;
    }

    // Step 7, outside the transaction: the label waits for its thread and
    // may ask the operator, which must not hold the connection.
    if (passos_.imprimirEtiquetaProducao) passos_.imprimirEtiquetaProducao(e, contexto, numeroCaixa);
}

} // namespace zelta::estacao

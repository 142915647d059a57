#include "station/etapas/EtapaLote.h"

#include "core/FormatoNumero.h"
#include "db/Transacao.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasLote.h"

#include <cmath>
#include <limits>

namespace zelta::estacao {
namespace {

Variant campo(const db::Query &q, const char *nome) {
    return q.eof() ? Variant() : q.fieldByName(QString::fromLatin1(nome)).value();
}
double numero(const db::Query &q, const char *nome) { return campo(q, nome).toDouble(); }

void ligar(db::Query &q, const char *nome, const Variant &v) { q.paramByName(QString::fromLatin1(nome)).setValue(v); }

void preparar(db::Query &q, const char *texto) { q.setSql(QString::fromUtf8(texto)); }

double numeroDeTexto(const QString &t) {
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// Weights are compared in whole grams: kilograms summed as doubles would
// otherwise make 95 + 5 a hair more than a limit of 100.
qint64 g(double kg) { return qRound64(kg * 1000.0); }

// The box's production day, without its time.
Variant diaDe(const Variant &data) {
    if (data.isNull()) return {};
    return Variant(DateTime::fromDate(data.toDateTime().date()));
}

// Lot and sample rules of the box's destination (Q_DestinoOP).
struct Destino {
    double id = 0, maximaKg = 0, tempoParada = 0, quantidadeProduzir = 0;
    double primeira = 0, ultima = 0, aleatoria = 0, qtdeColeta = 0;
    bool usaColeta = false, controlePorOp = false;
};

struct Lote {
    double id = 0, limite = 0, produzido = 0, totalAmostras = 0;
};

QString mensagemOutraOrdem(double ordem, double restante) {
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( %1 ), falta pesar %2 Kg, é necessário "
                          "concluir a mesma!")
        .arg(QString::number(qint64(ordem)), FormatarNumero(restante, 2, true));
}

} // namespace

Resultado<LoteCaixa> EtapaLote::Executar(const CaixaVerificada &c, ContextoCiclo &contexto) const {
    using R = Resultado<LoteCaixa>;
    const double ordem = numeroDeTexto(c.ordem.numero_op);
    const double produto = numeroDeTexto(c.ordem.FSequencialProduto);
    const double preEtiqueta = numeroDeTexto(c.FNumeroCaixa);
    const Variant dia = diaDe(c.ordem.data_producao);
    const double peso = c.pesos.Peso_Gravar;

    db::Query qd = contexto.consulta(sql::Q_DestinoOP);
    ligar(qd, "id_tabela_pcp", ordem);
    ligar(qd, "sequencial_produto", produto);
    qd.open();
    if (qd.isEmpty() || numero(qd, "UTILIZA_SEPARACAO_LOTE") != 1) return {};
    Destino d;
    d.id = numero(qd, "ID_DESTINO_ABATE");
    d.maximaKg = numero(qd, "QTDE_MAXIMA_KG_LOTE");
    d.tempoParada = numero(qd, "TEMPO_PARADA_LOTE");
    d.quantidadeProduzir = numero(qd, "QUANTIDADE_PRODUZIR");
    d.primeira = numero(qd, "COLETA_PRIMEIRA_CAIXA_LOTE");
    d.ultima = numero(qd, "COLETA_ULTIMA_CAIXA_LOTE");
    d.aleatoria = numero(qd, "COLETA_ALEATORIA_CAIXA_LOTE");
    d.qtdeColeta = numero(qd, "QTDE_CAIXA_COLETA_LOTE");
    d.usaColeta = numero(qd, "UTILIZA_COLETA_LOTE") == 1;
    d.controlePorOp = numero(qd, "CONTROLE_LOTE_POR_OP") == 1;

    // Everything below is one transaction; a return without commit (or an
    // exception) rolls it back and releases the locks.
    auto transacao = std::make_shared<db::Transacao>(contexto.execucao.nomeBanco);
    db::Query aux(contexto.execucao.nomeBanco);

    // The product's lock and all the decision reads, as they stand once it
    // is held, in one round trip: other stations on this product wait for
    // every round trip made under the lock.
    db::Query qt = contexto.consulta(sql::Q_LoteCaixaTravada);
    ligar(qt, "sequencial_produto", produto);
    ligar(qt, "data_producao", dia);
    ligar(qt, "id_pre_etiqueta", preEtiqueta);
    ligar(qt, "id_tabela_pcp", ordem);
    qt.open();
    const Variant agora = campo(qt, "AGORA");

    // Another station (or the PLC sending the box again) may have taken this
    // box while this one waited for the lock: it is then not weighed twice.
    if (campo(qt, "PRODUZIDA").toBool()) {
        return R::Falha(ErroCaixa::De(5));
    }
    if (campo(qt, "AMOSTRA").toString() == QLatin1String("S") && campo(qt, "DATA_COLETA_AMOSTRA").isNull()) {
        return R::Falha(ErroCaixa::De(18));
    }
    Variant amostraAutomatica = campo(qt, "AMOSTRA_AUTOMATICA");
    Variant dataSeparacao = campo(qt, "DATA_SEPARACAO_AMOSTRA");
    Variant usuarioSeparacao = campo(qt, "USER_SEPARACAO_AMOSTRA");
    const Variant usuario = campo(qt, "USUARIO");

    // The current lot of the product and day, and this order's boxes in it.
    Lote lote;
    lote.id = numero(qt, "ID_LOTE_SEPARACAO");
    lote.limite = numero(qt, "PESO_LIMITE_LOTE");
    lote.produzido = numero(qt, "PESO_PRODUZIDO");
    lote.totalAmostras = numero(qt, "TOTAL_AMOSTRAS");
    const double qtdAmostras = numero(qt, "QTD_AMOSTRAS");

    const double total = numero(qt, "TOTAL_PESO_LIQUIDO");
    const double ultimaSequencia = numero(qt, "ULTIMA_SEQUENCIA");
    const double amostrasAutomaticas = numero(qt, "TOTAL_AMOSTRA_AUTOMATICA");
    const double media = numero(qt, "MEDIA_PESO_LIQUIDO");
    const Variant ultimaCriacao = campo(qt, "DATA_CRIACAO");

    // An order is weighed to its planned quantity, and the line's orders of
    // the day one after the other.
    if (d.controlePorOp) {
        if (lote.id != 0 && g(d.quantidadeProduzir) < g(total + peso)) {
            return R::Falha(ErroCaixa::De(21));
        }
        db::Query qb = contexto.consulta(sql::Q_BuscaOPAtiva);
        ligar(qb, "sequencial_produto", produto);
        ligar(qb, "id_linha_producao", c.preEtiqueta.vLinhaProducao);
        ligar(qb, "id_destino_abate", d.id);
        ligar(qb, "data_producao", dia);
        qb.open();
        for (qb.first(); !qb.eof(); qb.next()) {
            if (numero(qb, "ID_TABELA_PCP") == ordem && g(numero(qb, "RESTANTE") - peso) < 0) {
                return R::Falha(ErroCaixa::De(21));
            }
        }
        QString outraOrdem;
        for (qb.first(); !qb.eof(); qb.next()) {
            const double restante = numero(qb, "RESTANTE");
            const double op = numero(qb, "ID_TABELA_PCP");
            if (g(restante - media) > 0 && g(numero(qb, "PESO_LIQUIDO")) > 0 && op != ordem)
                outraOrdem = mensagemOutraOrdem(op, restante);
        }
        if (!outraOrdem.isEmpty()) {
            return R::Falha(ErroCaixa::De(22, outraOrdem));
        }
    }

    // Keep the lot while it has room (or still owes samples) and its newest
    // box of this order is recent enough.
    const bool cabe = !(g(lote.limite) < g(total + peso));
    const bool deveAmostras = lote.totalAmostras != qtdAmostras;
    const double parado = ultimaCriacao.isNull() ? std::numeric_limits<double>::infinity()
                                                 : agora.toDateTime().dias - ultimaCriacao.toDateTime().dias;
    const bool manter = lote.id != 0 && (cabe || deveAmostras) && parado <= d.tempoParada;

    double sequencia = 1, amostrasAteAgora = 0;
    if (manter) {
        // The lot's UPDATE goes with the pre-label's, below.
        sequencia = ultimaSequencia + 1;
        amostrasAteAgora = amostrasAutomaticas;
    } else {
        // Closing the current lot (id 0: none) and the day's numbering lock
        // in one round trip, then the next sequence, the id and the row in
        // another.
        preparar(aux, sql::Q_FechaLoteTravaDia);
        ligar(aux, "ID_LOTE_SEPARACAO", lote.id);
        ligar(aux, "data_lote", dia);
        aux.open();
        Lote novo;
        novo.limite = d.controlePorOp ? d.quantidadeProduzir : d.maximaKg;
        novo.produzido = peso;
        novo.totalAmostras = d.primeira + d.ultima + d.qtdeColeta;

        db::Query qi = contexto.consulta(sql::Q_AbreLoteSeparacao);
        ligar(qi, "CODIGO_EMPRESA", c.preEtiqueta.codigoEmpresaPreEtiqueta);
        ligar(qi, "DATA_LOTE", dia);
        ligar(qi, "SEQUENCIAL_PRODUTO", produto);
        ligar(qi, "PESO_LIMITE_LOTE", novo.limite);
        ligar(qi, "PESO_PRODUZIDO", novo.produzido);
        ligar(qi, "TOTAL_AMOSTRAS", novo.totalAmostras);
        qi.open();
        novo.id = numero(qi, "ID_LOTE_SEPARACAO");
        lote = novo;
    }

    // Sample decision: the first box of a lot, the box that completes it,
    // or spread over its weight.
    bool amostra = false;
    ErroCaixa erro;
    if (d.usaColeta) {
        if (d.primeira == 1 && sequencia == 1) {
            amostra = true;
        } else if (d.ultima == 1 && (g(lote.produzido + media) == g(lote.limite) ||
                                     g(lote.produzido + media) >= g(d.quantidadeProduzir))) {
            amostra = true;
        } else if (d.aleatoria != 1) {
            erro = ErroCaixa::De(18);
        } else {
            const double n = d.primeira + d.ultima + d.qtdeColeta - 1;
            if (n > 0) {
                const double passo = std::floor(lote.limite / n);
                const double k = amostrasAteAgora - d.primeira + 1;
                const double limiar = k > 1 ? passo * k : passo;
                amostra = double(g(lote.produzido) / 1000) >= limiar;
            }
        }
    }
    if (amostra) {
        amostraAutomatica = Variant(1);
        dataSeparacao = agora;
        usuarioSeparacao = usuario;
        erro = ErroCaixa::De(20);
    }
    const bool ultimaEtiqueta =
        qtdAmostras == lote.totalAmostras || g(lote.produzido + media) >= g(d.quantidadeProduzir);

    // A kept lot takes the box's weight in the same statement: added to what
    // is stored, never written from what was read.
    db::Query qu = contexto.consulta(manter ? sql::Q_AlteraPreEtiquetaNoLote : sql::Q_AlteraPreEtiqueta);
    if (manter) {
        ligar(qu, "PESO_CAIXA", peso);
        ligar(qu, "SITUACAO", g(lote.limite) < g(total + peso + media) ? "F" : "A");
    }
    ligar(qu, "peso_liquido", peso);
    ligar(qu, "tara", c.pesos.tara.p_tara);
    ligar(qu, "pecas", numeroDeTexto(c.lido.FPecas));
    ligar(qu, "id_lote_separacao", lote.id);
    ligar(qu, "data_criacao", agora);
    ligar(qu, "sequencia_etiqueta", sequencia);
    ligar(qu, "amostra", amostra ? "S" : "N");
    ligar(qu, "amostra_automatica", amostraAutomatica);
    ligar(qu, "user_separacao_amostra", usuarioSeparacao);
    ligar(qu, "data_separacao_amostra", dataSeparacao);
    ligar(qu, "ultima_etiqueta_lote", ultimaEtiqueta ? 1 : 0);
    ligar(qu, "id_tabela_pcp", ordem);
    ligar(qu, "id_pre_etiqueta", preEtiqueta);
    qu.execSql();

    LoteCaixa resultado;
    resultado.idLoteSeparacao = lote.id;
    resultado.caixaAmostra = amostra;
    // A box that ends here keeps its place in the lot; one that goes on is
    // recorded in the same transaction.
    if (erro.existe()) {
        transacao->commit();
        return R::Falha(std::move(erro), std::move(resultado));
    }
    resultado.transacaoRegistro = std::move(transacao);
    return {std::move(resultado)};
}

} // namespace zelta::estacao

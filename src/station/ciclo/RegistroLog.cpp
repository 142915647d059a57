#include "station/ciclo/RegistroLog.h"

#include "station/ciclo/Consulta.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasRegistro.h"

namespace zelta::estacao {
namespace {

// Column sizes of the log: a longer text is cut, never lost with its row.
constexpr int kTamanhoStringPlc = 100;
constexpr int kTamanhoMensagem = 4000;

struct LinhaLog {
    Variant linha, preEtiqueta, loteEntrada, dataProducao, stringPlc, mensagem, ordem;
};

Variant textoOuNulo(const QString &t, int tamanho) {
    if (t.isEmpty()) return {};
    return Variant(t.left(tamanho));
}

Variant numeroOuNulo(double v) { return v == 0 ? Variant() : Variant(v); }

Variant numeroDeTexto(const QString &t) {
    bool ok = false;
    const qlonglong v = t.trimmed().toLongLong(&ok);
    return ok ? Variant(int64_t(v)) : Variant();
}

// A pre-label of zeros is no pre-label: null, so the row is listed as one
// without (a 0 would match no pre-label and no row of the log grid).
Variant preEtiquetaOuNula(const QString &t) {
    const Variant v = numeroDeTexto(t);
    return !v.isNull() && v.toDouble() == 0 ? Variant() : v;
}

double inserir(const QString &nomeBanco, const LinhaLog &l) {
    db::Query ins = Consulta(nomeBanco, sql::Q_InsereProducao_Automatica);
    auto p = [&ins](const char *nome) -> db::Param & { return ins.paramByName(QString::fromLatin1(nome)); };
    p("id_linha_producao").setValue(l.linha);
    p("id_pre_etiqueta").setValue(l.preEtiqueta);
    p("id_lote_entrada").setValue(l.loteEntrada);
    p("data_producao").setValue(l.dataProducao);
    p("string_plc").setValue(l.stringPlc);
    p("mensagem_erro").setValue(l.mensagem);
    p("id_tabela_pcp").setValue(l.ordem);
    ins.open();
    return ins.fieldByName(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).asFloat();
}

} // namespace

double GravarLinhaErro(const EstadoCaixa &e, const QString &nomeBanco, int linhaDaExecucao) {
    LinhaLog l;
    // A box that never got a line of its own (no or unknown pre-label) is
    // logged under the line the station runs, so the operator sees it there.
    l.linha = numeroOuNulo(e.vLinhaProducao != 0 ? e.vLinhaProducao : linhaDaExecucao);
    if (e.codigoErro != 4) l.preEtiqueta = preEtiquetaOuNula(e.FNumeroCaixa);
    l.loteEntrada = e.vIdLoteEntrada > 0 ? Variant(e.vIdLoteEntrada) : Variant();
    l.dataProducao = e.data_producao;
    l.stringPlc = textoOuNulo(e.FRetorno, kTamanhoStringPlc);
    // A run that ends on an unexpected error before any coded error still
    // says something: the caller puts its reason in vERRO.
    l.mensagem = textoOuNulo(e.vERRO, kTamanhoMensagem);
    l.ordem = numeroDeTexto(e.numero_op);
    return inserir(nomeBanco, l);
}

double GravarLinhaSucesso(const EstadoCaixa &e, const QString &nomeBanco) {
    LinhaLog l;
    l.linha = Variant(e.vLinhaProducao);
    l.preEtiqueta = numeroDeTexto(e.FNumeroCaixa);
    l.loteEntrada = Variant(e.vIdLoteEntrada);
    l.dataProducao = e.data_producao;
    l.stringPlc = textoOuNulo(e.FRetorno, kTamanhoStringPlc);
    l.mensagem = Variant(QString::fromUtf8(kMensagemSucesso));
    l.ordem = numeroDeTexto(e.numero_op);
    return inserir(nomeBanco, l);
}

double GravarLinhaErroConfiguracao(const QString &mensagem, const Variant &linha, const QString &nomeBanco) {
    LinhaLog l;
    l.linha = linha;
    l.mensagem = textoOuNulo(mensagem, kTamanhoMensagem);
    return inserir(nomeBanco, l);
}

} // namespace zelta::estacao

#include "station/etapas/EtapaPesos.h"

#include "db/Query.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasPeso.h"

#include <cmath>

namespace zelta::estacao {
namespace {

// Weights are compared and kept at a millionth of a kilogram: gross minus
// tare in binary floating point lands a hair off the decimal value (8.2 - 1.2
// is not 7), which must not move a box across an inclusive bound.
double arredondar(double kg) { return std::round(kg * 1e6) / 1e6; }

double numero(const Registro &r, const char *coluna) { return r.valor(QString::fromLatin1(coluna)).toDouble(); }

// The box's pieces; the PLC string's field is two digits (or empty).
int pecas(const PesoEPecas &lido) { return lido.FPecas.trimmed().toInt(); }

} // namespace

TaraCaixa CalcularTara(const QString &FPecas, const OrdemProduto &ordem, db::Query &q) {
    const Registro &parametros = ordem.parametros;
    TaraCaixa t;
    const Registro &produto = ordem.detalhesProduto;
    if (!produto.vazio()) {
        // An empty piece field counts as no pieces, never as the last box's.
        const QString p = FPecas.trimmed();
        if (!p.isEmpty() && p != u"0")
            q.paramByName(QStringLiteral("p_qtd_pc")).setInteger(p.toInt());
        else
            q.paramByName(QStringLiteral("p_qtd_pc")).setNull();
        q.paramByName(QStringLiteral("codigo_produto")).setValue(produto.valor(QStringLiteral("CODIGO_PRODUTO")));
        q.paramByName(QStringLiteral("id_item_tabela_pcp"))
            .setValue(produto.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
        q.open();
        const auto linhas = LerRegistros(q);
        q.close();
        // No product row: every part reads as 0, as an empty result would.
        const Registro r = linhas.empty() ? Registro{} : linhas.front();

        t.vUtilizaEmbalagemPlastica = numero(r, "UTILIZA_EMBALAGEM_PLASTICA") == 1;
        t.peso_embalagem_externa = numero(r, "PESO_EMBALAGEM");
        t.tara_embalagem = numero(r, "TARA_EMBALAGEM");
        double diferenca = 0;
        if (t.vUtilizaEmbalagemPlastica) {
            t.peso_embalagem_agregado = numero(r, "PESO_EMBALAGEM_PLASTICA");
            t.taraAgregada = t.peso_embalagem_externa;
            diferenca = t.peso_embalagem_externa - t.peso_embalagem_agregado;
        }
        const double prg = numero(r, "TARA_EMBALAGEM_PRG");
        const double base = prg > 0 ? prg : numero(r, "TARA_TOTAL");
        t.p_tara = base - diferenca;

        if (produto.texto(QStringLiteral("TIPO_CLASSIFICACAO")).trimmed() == u"CCO") {
            const double carretilha = numero(produto, "TARA_CARRETILHA");
            t.p_pesoCarretilha = carretilha > 0 ? carretilha : numero(parametros, "TARA_CARRETILHA");
            if (numero(produto, "UTILIZA_GANCHEIRA") == 1) {
                const double gancheira = numero(produto, "TARA_GANCHEIRA");
                t.p_pesoGancheira = gancheira > 0 ? gancheira : numero(parametros, "TARA_GANCHEIRA");
            }
        }
        t.p_tara = arredondar(t.p_tara + t.p_pesoCarretilha + t.p_pesoGancheira);
    }
    return t;
}

Resultado<PesosCaixa> VerificarPecasEPeso(const QString &FCodigoProduto, const PesoEPecas &lido,
                                          const OrdemProduto &o, const TaraCaixa &tara, db::Query &qValidar) {
    using R = Resultado<PesosCaixa>;
    PesosCaixa p;
    p.tara = tara;
    p.Peso_Gravar = lido.Peso_Gravar;
    const int n = pecas(lido);
    if (n < o.peca_minima) return R::Falha(ErroCaixa::De(11), p);
    // An item without a maximum (0) so takes no box with pieces.
    if (n > o.peca_maxima) return R::Falha(ErroCaixa::De(12), p);

    p.Peso_Gravar = arredondar(lido.Peso_Gravar - tara.p_tara);

    const Registro &produto = o.detalhesProduto;
    if (numero(produto, "PERMITE_PESO_PADRAO") == 1 && produto.texto(QStringLiteral("TIPO_PESO_PADRAO")) == u"V") {
        const double padrao = numero(produto, "PESO_LIQUIDO");
        p.vPesoPadraoReal = p.Peso_Gravar;
        p.pesopadraoMinimo = arredondar(padrao - numero(produto, "VARIACAO_PESO_PADRAO_MINIMO"));
        p.pesopadraoMaximo = arredondar(padrao + numero(produto, "VARIACAO_PESO_PADRAO_MAXIMO"));
        if (p.Peso_Gravar >= p.pesopadraoMinimo && p.Peso_Gravar <= p.pesopadraoMaximo)
            p.Peso_Gravar = padrao;
        else
            return R::Falha(ErroCaixa::De(15), p);
    } else if (p.Peso_Gravar < arredondar(o.peso_minimo)) {
        return R::Falha(ErroCaixa::De(8), p);
    } else if (p.Peso_Gravar > arredondar(o.peso_maximo)) {
        return R::Falha(ErroCaixa::De(9), p);
    }

    const QString codigo = FCodigoProduto.trimmed();
    if (!codigo.isEmpty() && o.utilizaControlePC) {
        qValidar.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
            .setValue(produto.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
        qValidar.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(codigo);
        qValidar.open();
        // No row (the item is not the product's) or no factor: nothing remains.
        const double restante =
            qValidar.isEmpty() ? 0.0 : qValidar.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
        qValidar.close();
        if (n > restante) return R::Falha(ErroCaixa::De(17), p);
    }
    return {p};
}

Resultado<PesosCaixa> EtapaPesos::Executar(const QString &FCodigoProduto, const PesoEPecas &lido,
                                           const OrdemProduto &ordem, ContextoCiclo &contexto) const {
    db::Query tara = contexto.consulta(sql::Q_Tara);
    const TaraCaixa t = CalcularTara(lido.FPecas, ordem, tara);
    db::Query validar = contexto.consulta(sql::Q_ValidarEtiqueta);
    return VerificarPecasEPeso(FCodigoProduto, lido, ordem, t, validar);
}

} // namespace zelta::estacao

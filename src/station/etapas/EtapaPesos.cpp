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
int pecas(const EstadoCaixa &e) { return e.FPecas.trimmed().toInt(); }

} // namespace

TaraCaixa CalcularTara(EstadoCaixa &estado, db::Query &q, const Registro &parametros) {
    TaraCaixa t;
    const Registro &produto = estado.detalhesProduto;
    if (!produto.vazio()) {
        // An empty piece field counts as no pieces, never as the last box's.
        const QString p = estado.FPecas.trimmed();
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
    estado.p_tara = t.p_tara;
    estado.peso_embalagem_externa = t.peso_embalagem_externa;
    estado.tara_embalagem = t.tara_embalagem;
    estado.taraAgregada = t.taraAgregada;
    return t;
}

void VerificarPecasEPeso(EstadoCaixa &e, db::Query &qValidar) {
    if (e.temErro()) return;
    const int n = pecas(e);
    if (n < e.peca_minima) {
        e.definirErro(11);
        return;
    }
    // An item without a maximum (0) so takes no box with pieces.
    if (n > e.peca_maxima) {
        e.definirErro(12);
        return;
    }

    e.Peso_Gravar = arredondar(e.Peso_Gravar - e.p_tara);

    const Registro &produto = e.detalhesProduto;
    if (numero(produto, "PERMITE_PESO_PADRAO") == 1 && produto.texto(QStringLiteral("TIPO_PESO_PADRAO")) == u"V") {
        const double padrao = numero(produto, "PESO_LIQUIDO");
        e.vPesoPadraoReal = e.Peso_Gravar;
        e.pesopadraoMinimo = arredondar(padrao - numero(produto, "VARIACAO_PESO_PADRAO_MINIMO"));
        e.pesopadraoMaximo = arredondar(padrao + numero(produto, "VARIACAO_PESO_PADRAO_MAXIMO"));
        if (e.Peso_Gravar >= e.pesopadraoMinimo && e.Peso_Gravar <= e.pesopadraoMaximo) {
            e.Peso_Gravar = padrao;
        } else {
            e.definirErro(15);
            return;
        }
    } else if (e.Peso_Gravar < arredondar(e.peso_minimo)) {
        e.definirErro(8);
        return;
    } else if (e.Peso_Gravar > arredondar(e.peso_maximo)) {
        e.definirErro(9);
        return;
    }

    const QString codigo = e.FCodigoProduto.trimmed();
    if (!codigo.isEmpty() && e.utilizaControlePC) {
        qValidar.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
            .setValue(produto.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
        qValidar.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(codigo);
        qValidar.open();
        // No row (the item is not the product's) or no factor: nothing remains.
        const double restante =
            qValidar.isEmpty() ? 0.0 : qValidar.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
        qValidar.close();
        if (n > restante) e.definirErro(17);
    }
}

void EtapaPesos::Executar(EstadoCaixa &estado, ContextoCiclo &contexto) {
    if (estado.temErro()) return;
    db::Query tara = contexto.consulta(sql::Q_Tara);
    CalcularTara(estado, tara, contexto.execucao.parametros);
    db::Query validar = contexto.consulta(sql::Q_ValidarEtiqueta);
    VerificarPecasEPeso(estado, validar);
}

} // namespace zelta::estacao

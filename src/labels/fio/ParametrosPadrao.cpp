#include "labels/fio/ParametrosPadrao.h"

#include "db/Query.h"
#include "rotinas/NomeEstacao.h"
#include "rotinas/RotinasBanco.h"

#include <QSet>
#include <functional>

namespace zelta::etiquetas {
namespace {

Variant primeiroValor(const QString &banco, const char *sql, const char *parametro, const Variant &valor) {
    db::Query q(banco);
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QString::fromLatin1(parametro)).setValue(valor);
    q.open();
    return q.isEmpty() ? Variant() : q.field(0).value();
}

// The request's line's company; a request without a line names its own.
Variant empresa(const TEtiqueta &etq, const QString &banco) {
    if (etq.idLinhaProducao == 0) return etq.codigoEmpresa;
    return EmpresaDaLinha(etq.idLinhaProducao, banco);
}

Variant texto(const Variant &v) { return v.isNull() ? Variant() : Variant(v.toString()); }

} // namespace

Variant MaquinaDaEstacao(const QString &banco) {
    return primeiroValor(banco,
                         "SELECT b.id_parametro_balanca FROM zelta_pcp.parametro_balanca b "
                         "WHERE upper(b.estacao) = :estacao ORDER BY b.id_parametro_balanca",
                         "estacao", Variant(MaiusculasLocal(NomeEstacao())));
}

Variant EmpresaDaLinha(double idLinhaProducao, const QString &banco) {
    return primeiroValor(banco,
                         "SELECT l.codigo_empresa FROM zelta_pcp.linha_producao l "
                         "WHERE l.id_linha_producao = :id_linha_producao",
                         "id_linha_producao", Variant(idLinhaProducao));
}

TParametrosEtiquetaList ParametrosPadrao(const TEtiqueta &etq, db::Query &selectDoLayout, const QString &banco) {
    QSet<QString> declarados;
    for (int i = 0; i < selectDoLayout.paramCount(); ++i)
        declarados.insert(MaiusculasLocal(selectDoLayout.param(i).name()));

    TParametrosEtiquetaList lista;
    // Values that need a statement are read only when the layout asks.
    const auto adicionar = [&](const char *nome, uint8_t tipo, const std::function<Variant()> &valor) {
        const QString n = QString::fromLatin1(nome);
        if (declarados.contains(n)) lista.Add(n, valor(), tipo);
    };
    const auto empresaDaLinha = [&] { return empresa(etq, banco); };

    adicionar("ID_LOTE_ENTRADA", kTipoReal, [&] { return etq.idLoteEntrada; });
    adicionar("NUMERO_CAIXA", kTipoTexto, [&] { return Variant(etq.numeroCaixa); });
    adicionar("ID_IDIOMA", kTipoReal, [&] { return etq.idIdioma; });
    adicionar("MAQUINA", kTipoTexto, [&] { return texto(MaquinaDaEstacao(banco)); });
    adicionar("DATA_IMPRESSA", kTipoDataHora, [&] { return etq.dataImpressa; });
    adicionar("DATA_PRODUCAO", kTipoDataHora, [&] { return etq.dataProducao; });
    adicionar("DATA", kTipoDataHora, [&] { return etq.dataProducao; });
    adicionar("PESO", kTipoReal, [&] { return Variant(etq.pesoLiquido); });
    adicionar("NUMERO_LOTE", kTipoReal, [&] { return Variant(etq.numeroLote); });
    adicionar("DATA_VALIDADE", kTipoDataHora, [&] { return etq.dataValidade; });
    adicionar("QUANTIDADE", kTipoReal, [&] { return Variant(int32_t(etq.qtdPC)); });
    adicionar("CODIGO_PRODUTO", kTipoTexto, [&] { return Variant(etq.codigoProduto); });
    adicionar("TARA_CAIXA", kTipoReal, [&] { return Variant(etq.taraCaixa); });
    adicionar("TARA_EMBALAGEM", kTipoReal, [&] { return Variant(etq.taraEmbalagem); });
    adicionar("PESO_BRUTO", kTipoReal, [&] { return Variant(etq.pesoBruto); });
    adicionar("PESO_LIQUIDO", kTipoReal, [&] { return Variant(etq.pesoLiquido); });
    adicionar("SEQUENCIAL_PRODUTO", kTipoReal, [&] { return Variant(etq.sequencialProduto); });
    adicionar("CODIGO_EMPRESA", kTipoReal, empresaDaLinha);
    adicionar("EMPRESA", kTipoReal, empresaDaLinha);
    adicionar("CLIENTE", kTipoReal, [&] { return etq.codigoCliente; });
    adicionar("CODIGO_FABRICA", kTipoTexto, [&] { return Variant(etq.codigoFabricaCodBar); });
    adicionar("PRODUTO_SIMILAR", kTipoTexto, [&] { return texto(etq.codigoProdutoSimilar); });
    adicionar("SEQUENCIAL_PRODUTO_SIMILAR", kTipoReal, [&] { return etq.sequencialProdutoSimilar; });
    adicionar("ID_CARCACA_PESAGEM", kTipoReal, [&] { return etq.idCarcacaPesagem; });
    adicionar("CRACHA", kTipoTexto, [&] { return Variant(etq.cracha); });
    adicionar("DATA_ABATE", kTipoDataHora, [&] { return etq.dataAbate; });
    adicionar("EMPRESA_CONECTADA", kTipoReal, [] { return EmpresaAtual(); });
    adicionar("ID_PALLET", kTipoReal, [&] { return etq.idPallet; });
    adicionar("ID_GANCHEIRA", kTipoReal, [&] { return etq.idGancheira; });
    adicionar("BANDA", kTipoInteiro, [&] { return Variant(int32_t(etq.banda)); });
    adicionar("RASTREABILIDADE", kTipoTexto, [&] { return Variant(etq.rastreabilidade); });
    adicionar("ID_TABELA_PCP", kTipoReal, [&] { return etq.idTabelaPcp; });
    adicionar("ID_ITEM_TABELA_PCP", kTipoReal, [&] { return etq.idItemTabelaPcp; });
    return lista;
}

} // namespace zelta::etiquetas

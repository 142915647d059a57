#include "labels/fio/ParametrosLayoutCampos.h"

#include "db/Query.h"
#include "labels/fio/ParametrosPadrao.h"
#include "rotinas/RotinasBanco.h"

#include <functional>

namespace zelta::etiquetas {
namespace {

using db::FieldType;

Variant texto(const Variant &v) { return v.isNull() ? Variant() : Variant(v.toString()); }
Variant numero(const Variant &v) { return v.isNull() ? Variant() : Variant(v.toDouble()); }

// The line's company when the request has a line and it names one; else the
// request's own (also for a line that does not exist).
Variant empresa(const TEtiqueta &etq, const QString &banco) {
    Variant v;
    if (etq.idLinhaProducao != 0) v = EmpresaDaLinha(etq.idLinhaProducao, banco);
    if (v.toString().isEmpty()) v = etq.codigoEmpresa;
    return v;
}

} // namespace

void VincularParametrosCampos(const TEtiqueta &etq, db::Query &dados, const QString &banco) {
    // Values that need a statement are read only when the layout asks.
    const auto vincular = [&](const char *nome, FieldType tipo, const std::function<Variant()> &valor) {
        db::Param *p = dados.findParam(QString::fromLatin1(nome));
        if (!p) return;
        p->setDataType(tipo);
        p->setValue(valor());
    };
    const auto empresaDaLinha = [&] { return empresa(etq, banco); };
    // Only the day: the validity date is bound without its time.
    const auto dataValidade = [&] {
        return etq.dataValidade.isNull() ? Variant()
                                         : Variant(DateTime::fromDate(etq.dataValidade.toDateTime().date()));
    };

    vincular("ID_LOTE_ENTRADA", FieldType::Float, [&] { return etq.idLoteEntrada; });
    vincular("NUMERO_CAIXA", FieldType::String, [&] { return Variant(etq.numeroCaixa); });
    vincular("ID_IDIOMA", FieldType::Float, [&] { return etq.idIdioma; });
    vincular("MAQUINA", FieldType::String, [&] { return texto(MaquinaDaEstacao(banco)); });
    vincular("DATA_IMPRESSA", FieldType::DateTime, [&] { return etq.dataImpressa; });
    vincular("DATA_PRODUCAO", FieldType::DateTime, [&] { return etq.dataProducao; });
    vincular("PESO", FieldType::Float, [&] { return Variant(etq.pesoLiquido); });
    vincular("NUMERO_LOTE", FieldType::Float, [&] { return Variant(etq.numeroLote); });
    vincular("DATA_VALIDADE", FieldType::DateTime, dataValidade);
    vincular("QUANTIDADE", FieldType::Float, [&] { return Variant(double(etq.qtdPC)); });
    vincular("CODIGO_PRODUTO", FieldType::String, [&] { return Variant(etq.codigoProduto); });
    vincular("TARA_CAIXA", FieldType::Float, [&] { return Variant(etq.taraCaixa); });
    vincular("TARA_EMBALAGEM", FieldType::Float, [&] { return Variant(etq.taraEmbalagem); });
    vincular("PESO_BRUTO", FieldType::Float, [&] { return Variant(etq.pesoBruto); });
    vincular("PESO_LIQUIDO", FieldType::Float, [&] { return Variant(etq.pesoLiquido); });
    vincular("SEQUENCIAL_PRODUTO", FieldType::Float, [&] { return Variant(etq.sequencialProduto); });
    vincular("CODIGO_EMPRESA", FieldType::Float, empresaDaLinha);
    vincular("EMPRESA", FieldType::Float, empresaDaLinha);
    vincular("CLIENTE", FieldType::Float, [&] { return etq.codigoCliente; });
    vincular("CODIGO_FABRICA", FieldType::String, [&] { return Variant(etq.codigoFabricaCodBar); });
    vincular("PRODUTO_SIMILAR", FieldType::String, [&] { return texto(etq.codigoProdutoSimilar); });
    vincular("SEQUENCIAL_PRODUTO_SIMILAR", FieldType::Float, [&] { return numero(etq.sequencialProdutoSimilar); });
    vincular("ID_CARCACA_PESAGEM", FieldType::Float, [&] { return numero(etq.idCarcacaPesagem); });
    vincular("CRACHA", FieldType::String, [&] { return Variant(etq.cracha); });
    vincular("DATA_ABATE", FieldType::DateTime, [&] { return etq.dataAbate; });
    vincular("EMPRESA_CONECTADA", FieldType::Float, [] { return EmpresaAtual(); });
    vincular("ID_PALLET", FieldType::Float, [&] { return etq.idPallet; });
    vincular("ID_GANCHEIRA", FieldType::Float, [&] { return etq.idGancheira; });
    vincular("BANDA", FieldType::Integer, [&] { return Variant(int32_t(etq.banda)); });
}

} // namespace zelta::etiquetas

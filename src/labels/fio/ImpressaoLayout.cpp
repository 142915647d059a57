// The print step of a label: the layout's header, then a ZPL layout printed
// from the request's standard parameters. Layouts of fixed-width fields are
// printed by their own unit.
#include "labels/fio/GeraEtiquetaTesteira.h"

#include "core/Erro.h"
#include "db/Query.h"
#include "labels/fio/ParametrosPadrao.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/zpl/ImpressaoZpl.h"
#include "labels/zpl/ParametrosEtiqueta.h"

#include <cmath>
#include <exception>

namespace zelta::etiquetas {
namespace {

constexpr const char *kCabecalhoLayout = R"SQL(
SELECT l.id_layout_exp, l.descricao, l.prefixo, l.extensao, l.tipo, l.id_idioma, l.sql, l.ativo,
       coalesce(l.novo_layout, 0) AS novo_layout
  FROM zelta_ven.layout_exp l
 WHERE l.id_layout_exp = :ID_LAYOUT
)SQL";

// Layout numbers in messages: 15, not 15.0.
QString numeroCurto(double n) { return QString::number(n, 'g', 15); }

} // namespace

bool TGeraEtiquetaTesteira::ImprimirLayout(bool Secundario) {
    const TEtiqueta &etq = etiqueta_;
    double numero = etq.idLayoutImpressao;
    if (Secundario) {
        // No secondary layout: counts as printed, and changes nothing.
        if (std::trunc(etq.idLayoutImpressaoSecundaria) < 1) return true;
        numero = etq.idLayoutImpressaoSecundaria;
    }

    db::Query cabecalho(dataBaseNameThread_);
    cabecalho.setSql(QString::fromUtf8(kCabecalhoLayout));
    cabecalho.paramByName(QStringLiteral("ID_LAYOUT")).setFloat(numero);
    cabecalho.open();
    if (cabecalho.isEmpty()) {
        MostrarMensagem(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(numeroCurto(numero)),
                        20, true);
        throw FimExecucaoEtiquetas{};
    }

    ColetaEnvios::AnotarLayout(numero);
    if (cabecalho.fieldByName(QStringLiteral("NOVO_LAYOUT")).value().toDouble() != 1) {
        etiquetaImpressa = ImprimirLayoutCampos(cabecalho);
        return etiquetaImpressa;
    }

    bool impresso = false;
    try {
        db::Query dados(dataBaseNameThread_);
        dados.setSql(cabecalho.fieldByName(QStringLiteral("SQL")).value().toString());
        const TParametrosEtiquetaList lista = ParametrosPadrao(etq, dados, dataBaseNameThread_);
        impresso = ImprimirEtiquetaZPL(lista, etq.portaImpressora, etq.sqlFixaImpressao, numero, QString());
    } catch (const Erro &e) {
        MostrarMensagem(e.mensagem(), 20, true);
        impresso = false;
    } catch (const std::exception &e) {
        MostrarMensagem(QString::fromUtf8(e.what()), 20, true);
        impresso = false;
    }
    etiquetaImpressa = impresso;
    return etiquetaImpressa;
}

} // namespace zelta::etiquetas

// Layouts of fixed-width fields (the older kind, not ZPL templates).
#include "labels/fio/GeraEtiquetaTesteira.h"

#include "db/Query.h"

namespace zelta::etiquetas {

// Not printed by this version: the operator is told which layout it was,
// and the label counts as not printed.
bool TGeraEtiquetaTesteira::ImprimirLayoutCampos(const db::Query &cabecalho) {
    const double numero = cabecalho.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).value().toDouble();
    MostrarMensagem(QStringLiteral("O Layout Etiqueta (%1) é de campos fixos e esta versão ainda não o imprime. "
                                   "Use um layout ZPL.")
                        .arg(QString::number(numero, 'g', 15)),
                    20, true);
    return false;
}

} // namespace zelta::etiquetas

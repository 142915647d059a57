#include "labels/zpl/PreenchimentoZpl.h"

#include "rotinas/HexParaTexto.h"

namespace zelta::etiquetas {

QString PreencherEtiquetaZPL(const QString &modelo, const std::vector<ColunaEtiqueta> &colunas, bool &unicode) {
    QString texto = modelo;
    for (const ColunaEtiqueta &c : colunas) {
        // The closing brackets are part of the marker, so <<PESO>> never
        // touches <<PESO_LIQUIDO>>. Found by exact case, replaced in any case:
        // a layout that holds <<PESO>> also gets its <<peso>> filled.
        const QString marca = QStringLiteral("<<") + c.nome + QStringLiteral(">>");
        if (texto.contains(marca, Qt::CaseSensitive))
            texto.replace(marca, c.valor.toString(), Qt::CaseInsensitive);

        const QString marcaUnicode = QStringLiteral("<<UNICODE ") + c.nome + QStringLiteral(">>");
        if (texto.contains(marcaUnicode, Qt::CaseSensitive)) {
            texto.replace(marcaUnicode, HexParaTexto(c.valor.toString().toLatin1()), Qt::CaseInsensitive);
            unicode = true;
        }
    }
    return texto;
}

} // namespace zelta::etiquetas

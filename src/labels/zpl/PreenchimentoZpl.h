#pragma once
// Filling one label's ZPL text from one row of its data SELECT.
#include "core/Variant.h"

#include <QString>
#include <vector>

namespace zelta::etiquetas {

// One result column of the current row, named as the query layer returns it.
struct ColunaEtiqueta {
    QString nome;
    Variant valor;
};

// For each column in order: when the text holds "<<NAME>>" exactly as the
// column is named, every "<<NAME>>" in any case becomes the value as text
// (empty for null); then, when it holds "<<UNICODE NAME>>" likewise, every
// one becomes the value decoded from UTF-16LE hex (HexParaTexto) and
// `unicode` is set. `unicode` is never cleared here: the caller keeps it
// across the rows of one print.
QString PreencherEtiquetaZPL(const QString &modelo, const std::vector<ColunaEtiqueta> &colunas, bool &unicode);

} // namespace zelta::etiquetas

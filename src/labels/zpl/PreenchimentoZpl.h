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
// `unicode` is set; then "<<TEXTO NAME>>" likewise becomes the value as
// data (EscaparTextoZpl with the escape character of the field's ^FH), for
// text that comes from outside the plant's tables (a PLC string, a reading,
// an error message). `unicode` is never cleared here: the caller keeps it
// across the rows of one print. A "<<TEXTO ...>>" in a field without ^FH
// raises zelta::Erro (ConferirMarcasTexto tells it before any row).
QString PreencherEtiquetaZPL(const QString &modelo, const std::vector<ColunaEtiqueta> &colunas, bool &unicode);

// `valor` with ^ and ~ (the command prefixes), the escape character itself
// and < > (so that no value forms a placeholder of a later column) written
// as escape + two hex digits of each UTF-8 byte: under ^FH they print as
// the characters they are.
QString EscaparTextoZpl(const QString &valor, QChar escape = u'_');

// The escape character of the ^FH that the field holding position `pos`
// declares (the field runs from the last ^FS or ^XA before it); null when
// the field declares none.
QChar EscapeDoCampo(const QString &zpl, qsizetype pos);

// Raises zelta::Erro naming the marker and the layout when a "<<TEXTO ...>>"
// of the template stands in a field without ^FH.
void ConferirMarcasTexto(const QString &modelo, const QString &numeroLayout);

} // namespace zelta::etiquetas

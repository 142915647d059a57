#pragma once
// Box numbers: the next value of the shared box-number sequence written with
// the line's company picture, optionally followed by the line's factory code
// as three digits. Both the automation thread (for the entries it records)
// and the label thread (for the boxes it labels) number boxes through this
// one function; they differ only in the database name their statements run
// on and in whether the factory code found is handed back.
#include <QString>

namespace zelta::etiquetas {

// The new box number of line `idLinhaProducao`, or empty text when none could
// be made (the reason is not reported). Never raises. Statements run on
// `nomeBanco` ("Data_Base" for the automation thread, the label thread's own
// name for it). When `codigoFabrica` is given it receives the line's factory
// code (empty when the line has none); it is left as it was when reading the
// line failed.
QString GerarNumeroCaixa(const QString &nomeBanco, double idLinhaProducao, QString *codigoFabrica = nullptr);

// A number written with a numeric picture: "0" a digit always written, "#"
// a digit written only when significant, text in single or double quotes
// copied as it stands, "." the decimal point (the value is rounded to the
// picture's decimals), any other character copied; a value with more digits
// than the picture is written in full, never cut. Only the first of
// ";"-separated sections is used. An empty picture writes the plain number.
QString FormatarPicture(double valor, const QString &picture);

} // namespace zelta::etiquetas

#pragma once
// Printing a ZPL label layout: its data SELECT bound from a parameter list,
// one filled ZPL text per returned row, sent straight to the printer port.
#include "labels/zpl/ParametrosEtiqueta.h"

#include <QString>

namespace zelta::etiquetas {

// Prints layout `IdLayout` (a ZPL layout, novo_layout = 1) on `Porta`, one
// label per row of its data SELECT (`ComandoSQL` when not empty, else the
// layout's own), and records the layout's use once per printed row.
// `Resolucao` is the printer resolution code ("1" 203, "2" 300, "3" 600 dpi);
// empty means the workstation's configured one (no row: "1"). Any other
// code prints empty texts, which send nothing. Every statement runs on
// "Data_Base". Returns true; every failure is raised as zelta::Erro (the
// server's own as db::DatabaseError) with the message for the operator, and
// labels already sent stay printed.
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList &Parametros, const QString &Porta, const QString &ComandoSQL,
                         double IdLayout, QString Resolucao);

// The workstation's printer resolution code for the connected company.
QString ResolucaoImpressora();

} // namespace zelta::etiquetas

#pragma once
// The two kinds of line, told apart by the line's conveyor supplier: the
// supplier whose conveyor has a PLC (reached over OPC), and every other one
// (a barcode reader and a scale on the workstation).
#include "station/core/Registro.h"

#include <QString>

namespace zelta::estacao {

inline constexpr const char *kEsteiraAsuan = "Asuan";

// A row with FORNECEDOR_ESTEIRA_AUTOMAT (Q_Empresa, a line): exact and
// case-sensitive, as the supplier is stored.
inline bool LinhaComClp(const Registro &linha) {
    return linha.texto(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")) == QLatin1String(kEsteiraAsuan);
}

} // namespace zelta::estacao

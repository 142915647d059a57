#pragma once
// The workstation's name, the key of its peripheral and PLC parameters.
// In a remote session "ClientName" names the physical client; otherwise
// the computer's own name is used.
#include <QString>

namespace zelta {

QString NomeEstacao();

// The computer name as the workstation key knows it: the host name up to
// its first dot, at most 15 characters (the classic computer-name limit).
QString NomeComputador();

} // namespace zelta

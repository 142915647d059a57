#pragma once
// (stub: filled by its own change)
#include <QString>

namespace zelta::estacao {

QString GerarNumeroCaixa(const QString &nomeBanco, double idLoteEntrada, int idLinhaProducao);

} // namespace zelta::estacao

#pragma once
// The printed day summary ("Resumo da Produção do Dia") and what the
// station window's summary button does with it.
#include "forms/relatorio/RelatorioBandas.h"
#include "station/core/ResumoDia.h"

#include <QImage>
#include <QString>

class QWidget;

namespace zelta::estacao {

inline const QString kTituloResumoDia = QStringLiteral("Resumo da Produção do Dia");

// A4 portrait: logo and title, the day and the line, the totals with the
// first and last box, then one table each for the products, the refusals
// and the boxes per hour; emission date and page in the footer.
relatorio::RelatorioBandas relatorioResumoDia(const ResumoDia &resumo, const QString &nomeLinha, const QImage &logotipo);

// Reads the summary and shows it in the preview (printing and PDF there),
// as a child of `janela` while it runs. Database errors propagate.
void MostrarResumoDia(QWidget *janela, const QDate &dia, double idLinha, const QString &nomeLinha,
                      const QImage &logotipo);

} // namespace zelta::estacao

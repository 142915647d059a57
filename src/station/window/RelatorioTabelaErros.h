#pragma once
// The printed table of the station's error codes ("Tabela de Erros do PLC /
// ERP") and what the station window's error-table button does with it.
#include "db/Query.h"
#include "forms/relatorio/RelatorioBandas.h"

#include <QImage>
#include <QString>
#include <vector>

class QWidget;

namespace zelta::estacao {

struct LinhaTabelaErros {
    QString codigo;    // "ERROR_0001"
    QString descricao;
    QString label1;    // sample as the scale display shows it; may be empty
    QString label2;    // sample as the PLC string; may be empty
};

// Every row of an open Q_ListError, from its first row on.
std::vector<LinhaTabelaErros> lerTabelaErros(db::Query &Q_ListError);

// The report: A4 portrait, the logo and the title in the header, a grid
// with one row per code (the code with its samples, the description) and
// the emission date and page number in the footer. A null logo leaves its
// place empty.
relatorio::RelatorioBandas relatorioTabelaErros(db::Query &Q_ListError, const QImage &logotipo);

inline const QString kTituloTabelaErros = QStringLiteral("Tabela de Erros do PLC / ERP");

// Owned by the station window: reopens Q_ListError and previews the table
// each time it is asked, loading the company logo only the first time.
class TabelaErrosEstacao {
public:
    explicit TabelaErrosEstacao(QWidget *janela) : janela_(janela) {}

    // btnTabelaErrosClick: the preview is a child of the window while it
    // runs and is released afterwards, also when it fails. Database errors
    // propagate.
    void mostrar();

    // The logo as the report shows it; loaded from the database on the
    // first call, errors ignored (no logo).
    const QImage &logotipo();

    db::Query Q_ListError;

private:
    QWidget *janela_;
    bool logotipoCarregado_ = false;
    QImage logotipo_;
};

} // namespace zelta::estacao

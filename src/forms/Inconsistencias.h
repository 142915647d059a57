#pragma once
// The accounting inconsistencies as the listing shows and prints them,
// apart from the window so that tests read them without one.
#include "core/Variant.h"
#include "forms/relatorio/RelatorioBandas.h"

#include <QString>
#include <vector>

namespace zelta {

namespace db { class Query; }

struct InconsistenciaContabil {
    Variant codigoEmpresa;
    Variant data;
    Variant chave;
    QString especie;
    QString documento;
    QString descricao;     // the first 250 characters (the grid)
    QString descricaoErro; // the whole text (the report)
};

// The listing's statement: every column of the table plus the cut description.
QString sqlInconsistencias();

// Every row of an open query of that statement, from its first row on.
std::vector<InconsistenciaContabil> lerInconsistencias(db::Query &q);

// The grid's footer: "Total:" and the count with thousands separators.
QString textoTotal(int quantidade);

// The printed listing: A4 portrait with the title, the company and the
// period in the header and the emission date and page in the footer.
relatorio::RelatorioBandas relatorioInconsistencias(const std::vector<InconsistenciaContabil> &linhas,
                                                    const QString &empresa, const QString &periodo);

// The product's caption in the footer of the module's reports.
QString legendaProduto();

} // namespace zelta

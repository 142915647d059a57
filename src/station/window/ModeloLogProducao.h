#pragma once
// The station log shown in the grid: the rows of MainTable with the
// columns, captions and number formats the operators read, and each row's
// colour decided once by the code in its message.
#include "station/core/CodigosErro.h"
#include "station/core/Registro.h"

#include <QAbstractTableModel>
#include <vector>

namespace zelta::estacao {

class ModeloLogProducao : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Coluna { Registro_, Serial, Produto, Descricao, PesoBruto, Tara, PesoLiquido, Qtd, OP, Numero,
                  Mensagem, QuantidadeColunas };

    void definirLinhas(std::vector<Registro> linhas);
    // Merges rows read again or added (MainTableDesde): a row already shown
    // (same id) is replaced, a new one goes to its place (newest first).
    void acrescentarLinhas(std::vector<Registro> linhas);
    // The newest creation time shown (null when empty).
    Variant maisRecente() const;
    const Registro &linha(int i) const { return linhas_.at(size_t(i)); }
    CorLinha corDaLinha(int i) const { return cores_.at(size_t(i)); }

    int rowCount(const QModelIndex &pai = {}) const override;
    int columnCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

    // The text a cell shows.
    QString textoCelula(int linha, int coluna) const;

    static QColor cor(CorLinha c);

private:
    CorLinha corDe(const Registro &r) const;
    double idDe(const Registro &r) const;

    std::vector<Registro> linhas_;
    std::vector<CorLinha> cores_;
    std::vector<int> indiceCampo_; // column of each grid column in the rows, -1 when absent
};

} // namespace zelta::estacao

#include "station/core/Registro.h"

namespace zelta::estacao {

const QStringList &Registro::colunas() const {
    static const QStringList nenhuma;
    return colunas_ ? *colunas_ : nenhuma;
}

int Registro::indice(const QString &coluna) const {
    if (!colunas_) return -1;
    for (qsizetype i = 0; i < colunas_->size(); ++i)
        if (colunas_->at(i).compare(coluna, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Variant Registro::valor(const QString &coluna) const {
    const int i = indice(coluna);
    return i < 0 ? Variant() : valores_[size_t(i)];
}

std::vector<Registro> LerRegistros(const db::Query &q) {
    std::vector<Registro> linhas;
    if (!q.active()) return linhas;
    auto colunas = std::make_shared<QStringList>();
    const int n = q.fieldCount();
    for (int c = 0; c < n; ++c) colunas->append(q.columnName(c));
    const int total = q.recordCount();
    linhas.reserve(size_t(total));
    for (int r = 0; r < total; ++r) {
        std::vector<Variant> valores;
        valores.reserve(size_t(n));
        for (int c = 0; c < n; ++c) valores.push_back(q.cell(r, c));
        linhas.emplace_back(colunas, std::move(valores));
    }
    return linhas;
}

} // namespace zelta::estacao

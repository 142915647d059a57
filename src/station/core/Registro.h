#pragma once
// A row of a statement's result kept as a value: the window hands copies of
// its current line and parameters to the automation thread, which then
// reads them without touching the window's queries.
#include "core/Variant.h"
#include "db/Query.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zelta::estacao {

class Registro {
public:
    Registro() = default;
    Registro(std::shared_ptr<const QStringList> colunas, std::vector<Variant> valores)
        : colunas_(std::move(colunas)), valores_(std::move(valores)) {}

    bool vazio() const { return !colunas_; }
    // Value of a column (name without regard to case); null when absent.
    Variant valor(const QString &coluna) const;
    QString texto(const QString &coluna) const { return valor(coluna).toString(); }
    int indice(const QString &coluna) const; // -1 when absent
    const Variant &valor(int indice) const { return valores_.at(size_t(indice)); }
    const QStringList &colunas() const;

private:
    std::shared_ptr<const QStringList> colunas_;
    std::vector<Variant> valores_;
};

// Every row of an opened query (the cursor is left where it was).
std::vector<Registro> LerRegistros(const db::Query &q);

} // namespace zelta::estacao

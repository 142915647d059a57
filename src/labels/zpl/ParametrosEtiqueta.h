#pragma once
// The values a label layout's data SELECT is bound with: one record per
// parameter, named as the SELECT names it (case aside) and typed with the
// query layer's field-type code.
#include "core/Variant.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelta::etiquetas {

// Field-type codes a parameter is bound with (db::FieldType's values).
inline constexpr uint8_t kTipoTexto = 1;
inline constexpr uint8_t kTipoInteiro = 3;
inline constexpr uint8_t kTipoReal = 6;
inline constexpr uint8_t kTipoDataHora = 11;

struct TParametrosEtiqueta {
    QString nome;
    Variant valor;
    uint8_t tipoDados = kTipoTexto;
};

using PParametrosEtiqueta = TParametrosEtiqueta *;

// Parameters in insertion order. The list owns its records; the pointers it
// hands out stay valid while the list lives, whatever is added later.
// Duplicate names are kept; look-ups find the first.
class TParametrosEtiquetaList {
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList &) = delete;
    TParametrosEtiquetaList &operator=(const TParametrosEtiquetaList &) = delete;
    TParametrosEtiquetaList(TParametrosEtiquetaList &&) = default;
    TParametrosEtiquetaList &operator=(TParametrosEtiquetaList &&) = default;

    // Takes the record over; returns its index.
    int Add(std::unique_ptr<TParametrosEtiqueta> valor);
    int Add(const QString &nome, const Variant &valor, uint8_t tipoDados);

    // Zero-based; an index out of range raises zelta::Erro.
    PParametrosEtiqueta Get(int indice) const;
    PParametrosEtiqueta operator[](int indice) const { return Get(indice); }

    // First record whose name equals `nome` once both are upper-cased by the
    // locale's rules; null when there is none.
    PParametrosEtiqueta GetParam(const QString &nome) const;

    int Count() const { return int(itens_.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> itens_;
};

// Upper case by the workstation locale's rules, the form parameter names
// are compared in.
QString MaiusculasLocal(const QString &texto);

} // namespace zelta::etiquetas

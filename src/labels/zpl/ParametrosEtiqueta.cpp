#include "labels/zpl/ParametrosEtiqueta.h"

#include "core/Erro.h"

#include <QLocale>

namespace zelta::etiquetas {

QString MaiusculasLocal(const QString &texto) { return QLocale::system().toUpper(texto); }

int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> valor) {
    if (!valor) throw Erro(QStringLiteral("Parâmetro de etiqueta nulo"));
    itens_.push_back(std::move(valor));
    return int(itens_.size()) - 1;
}

int TParametrosEtiquetaList::Add(const QString &nome, const Variant &valor, uint8_t tipoDados) {
    return Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{nome, valor, tipoDados}));
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int indice) const {
    if (indice < 0 || indice >= Count())
        throw Erro(QStringLiteral("Índice de lista fora dos limites (%1)").arg(indice));
    return itens_[size_t(indice)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString &nome) const {
    const QString procurado = MaiusculasLocal(nome);
    for (const auto &p : itens_)
        if (MaiusculasLocal(p->nome) == procurado) return p.get();
    return nullptr;
}

} // namespace zelta::etiquetas

#pragma once
// Collects what the label routines show the operator, for comparison.
#include "labels/saida/ImpressaoArquivo.h"

#include <QList>
#include <QString>
#include <utility>

namespace zelta::teste {

using Mensagem = std::pair<QString, int>; // text, font size

struct Mensagens {
    QList<Mensagem> recebidas;
    zelta::etiquetas::Mensageiro mensageiro() {
        return [this](const QString &texto, int fonte) { recebidas.append({texto, fonte}); };
    }
};

} // namespace zelta::teste

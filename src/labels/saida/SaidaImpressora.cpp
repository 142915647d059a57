#include "labels/saida/SaidaImpressora.h"

#include "core/Erro.h"
#include "core/Texto.h"
#include "labels/saida/PortaImpressora.h"

namespace zelta::etiquetas {

void EnviarTextoImpressora(const QString &texto, const QString &porta, bool unicode) {
    // The flag only says the text may hold characters beyond the code page;
    // it always goes out as UTF-8, so there is nothing to choose.
    Q_UNUSED(unicode);
    if (Aparar(texto).isEmpty()) return;

    const auto destino = CriarDestino(InterpretarPorta(porta, false));
    bool ok = destino->abrir() && destino->reescrever();
    if (ok) {
        ok = destino->escrever(texto.toUtf8() + "\r\n");
        // Closed also after a failed write; a failed close fails the whole send.
        ok = destino->fechar() && ok;
    }
    if (!ok)
        throw Erro(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                   QStringLiteral(" da impressora !"));
}

} // namespace zelta::etiquetas

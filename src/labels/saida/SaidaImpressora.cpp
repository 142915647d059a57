#include "labels/saida/SaidaImpressora.h"

#include "core/Erro.h"
#include "core/Texto.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/PortaImpressora.h"

namespace zelta::etiquetas {

void EnviarBytesImpressora(const QByteArray &bytes, const QString &porta) {
    const ConfiguracaoSaida cfg = ConfiguracaoSaidaAtual();
    const EnderecoPorta endereco = InterpretarPorta(porta, false, cfg);
    const auto destino = CriarDestino(endereco, cfg.tempoLimiteMs);
    bool ok = destino->abrir() && destino->reescrever();
    if (ok) {
        ok = destino->escrever(bytes);
        // Closed also after a failed write; a failed close fails the whole send.
        ok = destino->fechar() && ok;
    }
    if (!ok) {
        QString texto = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                        QStringLiteral(" da impressora !");
        // A name that is no port, or a printer that stopped taking bytes:
        // the operator is told which.
        const QString detalhe = DetalheFalha(porta, endereco, destino.get(), cfg.tempoLimiteMs);
        if (!detalhe.isEmpty()) texto += u'\r' + detalhe;
        throw Erro(texto);
    }
}

void EnviarTextoImpressora(const QString &texto, const QString &porta, bool unicode) {
    // The flag only says the text may hold characters beyond the code page;
    // it always goes out as UTF-8, so there is nothing to choose.
    Q_UNUSED(unicode);
    if (Aparar(texto).isEmpty()) return;

    const QByteArray bytes = texto.toUtf8() + "\r\n";
    try {
        EnviarBytesImpressora(bytes, porta);
    } catch (const Erro &e) {
        ColetaEnvios::Registrar(bytes, 'Z', QStringLiteral("UTF-8"), porta, false, e.mensagem());
        throw;
    }
    ColetaEnvios::Registrar(bytes, 'Z', QStringLiteral("UTF-8"), porta, true, QString());
}

} // namespace zelta::etiquetas

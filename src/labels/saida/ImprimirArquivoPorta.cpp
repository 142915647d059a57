#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/PaginaCodigo.h"
#include "labels/saida/PortaImpressora.h"

#include <QFile>
#include <QFileInfo>

namespace zelta::etiquetas {

namespace {

constexpr int FonteMensagemPorta = 20;

QString ComAspas(const QString &arquivo) { return QStringLiteral(" \"") + arquivo + QStringLiteral("\"!"); }

// Reads the whole file and drops its line breaks. false: it stopped at a
// read error, and texto holds what came before it.
bool LerSemQuebras(QFile &f, QByteArray &texto) {
    char bloco[64 * 1024];
    for (;;) {
        const qint64 n = f.read(bloco, sizeof bloco);
        if (n < 0) return false;
        if (n == 0) return true;
        for (qint64 i = 0; i < n; ++i)
            if (bloco[i] != '\r' && bloco[i] != '\n') texto += bloco[i];
    }
}

} // namespace

bool ImprimirArquivoPorta(const QString &arquivo, const QString &porta, const Mensageiro &mensagem) {
    bool falhou = false;
    QString primeiraFalha;
    const auto falha = [&](const QString &texto) {
        if (!falhou) primeiraFalha = texto;
        falhou = true;
        mensagem(texto, FonteMensagemPorta);
    };

    const QFileInfo info(arquivo);
    if (!info.exists() || info.isDir()) return true;

    QByteArray texto;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        falha(QStringLiteral("Problemas ao acessar o arquivo de impressão") + ComAspas(arquivo));
    else if (!LerSemQuebras(f, texto))
        falha(QStringLiteral("Problemas ao ler o arquivo de impressão") + ComAspas(arquivo));
    if (texto.isEmpty()) return falhou;

    const ConfiguracaoSaida cfg = ConfiguracaoSaidaAtual();
    const EnderecoPorta endereco = InterpretarPorta(porta, true, cfg);
    // Ports get the file's own bytes; the default printer sets characters on
    // a page, read in the code pages the label's ^CI declares.
    if (endereco.tipo == TipoPorta::ImpressoraPadrao) texto = DecodificarZpl(texto).toUtf8();
    texto += "\r\n";

    // What reached the port, for the label archive (told however it ends).
    struct Registro {
        const QByteArray &texto;
        const QString &porta;
        const bool &falhou;
        const QString &falha;
        bool padrao;
        ~Registro() {
            ColetaEnvios::Registrar(texto, 'A', padrao ? QStringLiteral("UTF-8") : QString(), porta, !falhou, falha);
        }
    } registro{texto, porta, falhou, primeiraFalha, endereco.tipo == TipoPorta::ImpressoraPadrao};

    const auto destino = CriarDestino(endereco, cfg.tempoLimiteMs);
    // A name that is no port, or a printer that stopped taking bytes: the
    // message says which, naming the port.
    const auto comDetalhe = [&](QString texto) {
        const QString detalhe = DetalheFalha(porta, endereco, destino.get(), cfg.tempoLimiteMs);
        if (!detalhe.isEmpty()) texto += u'\r' + detalhe;
        return texto;
    };
    if (!destino->abrir()) {
        falha(comDetalhe(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                         QStringLiteral(" da impressora !")));
        return falhou;
    }
    if (!destino->reescrever()) {
        falha(comDetalhe(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !")));
        return falhou;
    }
    if (!destino->escrever(texto)) falha(comDetalhe(QStringLiteral("Problemas ao enviar dados para a impressora !")));
    // After a write that ran out of time the close is told once.
    const bool esgotadoAntes = destino->prazoEsgotado();
    if (!destino->fechar())
        falha(esgotadoAntes ? QStringLiteral("Problemas ao fechar a conexão com a impressora !")
                            : comDetalhe(QStringLiteral("Problemas ao fechar a conexão com a impressora !")));
    return falhou;
}

} // namespace zelta::etiquetas

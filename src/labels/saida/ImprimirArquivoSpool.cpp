#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/TrabalhoCups.h"

#include <QFile>
#include <cups/cups.h>

namespace zelta::etiquetas {

namespace {

constexpr int FonteMensagemSpool = 9;

QString ComCodigo(const char *texto, int codigo) {
    return QString::fromUtf8(texto) + QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(codigo);
}

struct Copia {
    bool ok = false;
    bool falhaLeitura = false; // the label file, not the spooler
    bool vazio = false;
    QByteArray bytes; // what went into the job, for the label archive
};

Copia CopiarArquivo(const QString &arquivo, TrabalhoCups &trabalho) {
    Copia c;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        c.falhaLeitura = true;
        return c;
    }
    bool primeiro = true;
    for (;;) {
        const QByteArray bloco = f.read(64 * 1024);
        if (bloco.isEmpty()) {
            c.falhaLeitura = f.error() != QFileDevice::NoError;
            c.vazio = primeiro && !c.falhaLeitura;
            c.ok = !c.falhaLeitura;
            return c;
        }
        if (primeiro && !trabalho.iniciarDocumento(CUPS_FORMAT_RAW)) return c;
        primeiro = false;
        c.bytes += bloco;
        if (!trabalho.escrever(bloco)) return c;
    }
}

} // namespace

// The spooler's steps and the CUPS calls that play their part:
//   open printer        cupsGetNamedDest (the named or the default destination)
//   add job             cupsCreateJob
//   copy into the job   cupsStartDocument (raw) + cupsWriteRequestData
//   schedule job        cupsFinishDocument (the job is complete and may print)
//   close printer       cupsFreeDests + httpClose; a job left unscheduled is
//                       cancelled there, so it never waits in the queue.
// A missing default destination is just "not found" here; there is no
// separate platform error for it. CUPS refuses an empty document, so an empty
// file is nothing to print: its job is dropped and the call succeeds.
int ImprimirArquivoSpool(const QString &arquivo, const QString &impressora, const Mensageiro &mensagemOperador) {
    TrabalhoCups trabalho;
    int codigo = 0;
    QString falha;
    const Mensageiro mensagem = [&](const QString &texto, int fonte) {
        falha = texto;
        mensagemOperador(texto, fonte);
    };
    QByteArray enviados;
    if (!trabalho.localizar(impressora)) {
        codigo = CodigoErroCups(IPP_STATUS_ERROR_NOT_FOUND);
        mensagem(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma "
                                "ou use impressão diretamente para porta da Impressora selecionando por exemplo a "
                                "porta \"LPT1\"!"),
                 FonteMensagemSpool);
    } else if (!trabalho.criar()) {
        codigo = CodigoErroCups(IPP_STATUS_ERROR_INTERNAL);
        mensagem(ComCodigo("Problemas ao adicionar a impressão na fila de Impressão!", codigo), FonteMensagemSpool);
    } else if (Copia c = CopiarArquivo(arquivo, trabalho); enviados = std::move(c.bytes), !c.ok) {
        // An unreadable label file is no spooler error: it gets the IPP code that says so.
        codigo = c.falhaLeitura ? int(IPP_STATUS_ERROR_DOCUMENT_ACCESS) : CodigoErroCups(IPP_STATUS_ERROR_INTERNAL);
        mensagem(ComCodigo("Problemas ao transferir dados da impressão para fila de Impressão!", codigo),
                 FonteMensagemSpool);
    } else if (!c.vazio && !trabalho.concluir()) {
        codigo = CodigoErroCups(IPP_STATUS_ERROR_INTERNAL);
        mensagem(ComCodigo("Problemas ao escalonar impressão na fila de Impressão!", codigo), FonteMensagemSpool);
    }
    trabalho.encerrar();
    if (!enviados.isEmpty() || codigo != 0)
        ColetaEnvios::Registrar(enviados, 'S', QString(), impressora, codigo == 0, falha);
    return codigo;
}

} // namespace zelta::etiquetas

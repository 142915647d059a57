#include "labels/saida/TrabalhoCups.h"

#include <cups/cups.h>

namespace zelta::etiquetas {

namespace {
// How long the spooler may take to answer one request.
constexpr int TempoLimiteCupsMs = 10000;
} // namespace

TrabalhoCups::~TrabalhoCups() { encerrar(); }

bool TrabalhoCups::localizar(const QString &nome) {
    if (!http_) {
        http_ =
            httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, TempoLimiteCupsMs, nullptr);
        if (!http_) return false;
    }
    const QByteArray n = nome.toUtf8();
    destino_ = cupsGetNamedDest(http_, n.isEmpty() ? nullptr : n.constData(), nullptr);
    return destino_ != nullptr;
}

bool TrabalhoCups::criar() {
    if (!destino_) return false;
    // No title: the job takes the queue's defaults, as a document of no name.
    idTrabalho_ = cupsCreateJob(http_, destino_->name, nullptr, 0, nullptr);
    return idTrabalho_ > 0;
}

bool TrabalhoCups::iniciarDocumento(const char *formato) {
    if (idTrabalho_ <= 0) return false;
    documentoAberto_ =
        cupsStartDocument(http_, destino_->name, idTrabalho_, nullptr, formato, 1) == HTTP_STATUS_CONTINUE;
    return documentoAberto_;
}

bool TrabalhoCups::escrever(const QByteArray &dados) {
    if (!documentoAberto_) return false;
    if (dados.isEmpty()) return true;
    return cupsWriteRequestData(http_, dados.constData(), size_t(dados.size())) == HTTP_STATUS_CONTINUE;
}

bool TrabalhoCups::concluir() {
    if (!documentoAberto_) return false;
    documentoAberto_ = false;
    concluido_ = cupsFinishDocument(http_, destino_->name) < IPP_STATUS_REDIRECTION_OTHER_SITE;
    return concluido_;
}

void TrabalhoCups::encerrar() {
    if (idTrabalho_ > 0 && !concluido_ && http_ && destino_) {
        // A request cut in the middle leaves the connection unusable: a fresh one cancels.
        httpClose(http_);
        http_ =
            httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, TempoLimiteCupsMs, nullptr);
        // This overwrites cupsLastError(): callers read their code before.
        if (http_) cupsCancelJob2(http_, destino_->name, idTrabalho_, 0);
        idTrabalho_ = 0;
    }
    if (destino_) {
        cupsFreeDests(1, destino_);
        destino_ = nullptr;
    }
    if (http_) {
        httpClose(http_);
        http_ = nullptr;
    }
    documentoAberto_ = false;
}

int CodigoErroCups(int seNenhum) {
    const ipp_status_t s = cupsLastError();
    return s == IPP_STATUS_OK ? seNenhum : int(s);
}

} // namespace zelta::etiquetas

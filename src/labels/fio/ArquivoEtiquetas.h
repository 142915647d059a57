#pragma once
// The label archive: every label a run sends, kept as the bytes that went
// to the printer with what it belongs to, and a kept label sent again.
//
// Writing the archive never stops a box: it runs after the send, in a
// short transaction of its own that waits at most a second for a lock, and
// a failure is only reported.
#include "core/Variant.h"
#include "labels/saida/ColetaEnvios.h"

#include <QString>
#include <optional>
#include <vector>

namespace zelta::etiquetas {

struct DonoEtiqueta {
    Variant idLoteEntrada;        // a production label's entry
    Variant idProducaoAutomatica; // an error label's log row
    QString numeroCaixa;
};

// Stores the sends of one label. Never raises: false, with the reason in
// `erro`, when the archive did not take them.
bool ArquivarEnvios(const QString &banco, const DonoEtiqueta &dono, const std::vector<EnvioEtiqueta> &envios,
                    QString *erro = nullptr);

struct EtiquetaArquivada {
    qint64 id = 0;
    DonoEtiqueta dono;
    EnvioEtiqueta envio;
};

// The last label sent for an entry, or for a log row (an error label);
// reprints are not sources. Empty when none was kept.
std::optional<EtiquetaArquivada> EtiquetaDaEntrada(const QString &banco, double idLoteEntrada);
std::optional<EtiquetaArquivada> EtiquetaDoLog(const QString &banco, double idProducaoAutomatica);

struct Reimpressao {
    bool enviada = false;
    QString mensagem;      // why the send failed
    bool arquivada = false;
    QString erroArquivo;   // why the reprint's record failed
};

// Sends a kept label again, its bytes unchanged, to `porta` (label texts
// and legacy files to a port; spooler jobs to the default destination),
// under the printing lock so it never splits a run's labels, then records
// the reprint. Blocks up to the output deadline: call it off the main
// thread.
Reimpressao ReimprimirEtiqueta(const QString &banco, const EtiquetaArquivada &etiqueta, const QString &porta);

// Removes one batch of kept labels older than the plant's retention
// (zelta.config_zelta.dias_arquivo_etiquetas). Never raises; the number
// removed, or -1 when the clean-up failed (logged).
int LimparArquivoEtiquetas(const QString &banco);

} // namespace zelta::etiquetas

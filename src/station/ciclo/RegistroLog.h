#pragma once
// Rows of the station's log (zelta_pcp.producao_automatica): the success row
// of a recorded box, the error row of a box or of a run that ended on an
// unexpected error, and the row of a failed set-up of the PLC link.
#include "station/ciclo/EstadoCaixa.h"
#include "station/core/ExecucaoAutomacao.h"

namespace zelta::estacao {

inline constexpr const char *kMensagemSucesso = "Gerado Lote Entrada";

// Error row of a box: the line is the box's, else the run's (null when 0);
// the entry id null when 0, the pre-label null when empty, zeros, or when
// the box's pre-label does not exist (ERROR_0004); the order null when
// empty. Returns the row's id.
double GravarLinhaErro(const EstadoCaixa &estado, const QString &nomeBanco, int linhaDaExecucao = 0);

// The line the run was started for (0: every line).
inline int LinhaDaExecucao(const ContextoExecucao &c) {
    return c.linha.valor(QStringLiteral("ID_LINHA_PRODUCAO")).toInt32();
}

// Success row of a recorded box. Returns the row's id.
double GravarLinhaSucesso(const EstadoCaixa &estado, const QString &nomeBanco);

// Row of a failed set-up (ERROR_9994, ERROR_9996): only the line and the
// message. Returns the row's id.
double GravarLinhaErroConfiguracao(const QString &mensagem, const Variant &linha, const QString &nomeBanco);

} // namespace zelta::estacao

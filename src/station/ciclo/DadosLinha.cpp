/*
 * Derives a box's process fields and storage location from its production line record and the
 * line's process list.
 */
#include "station/ciclo/DadosLinha.h"

namespace zelta::estacao {
namespace {

double almoxarifado(const Registro &linhaProducao, const std::vector<Registro> &processos) {
    if (!processos.empty()) {
        // Only the first process is consulted; a value of 0 or below falls through to the line.
        const double doProcesso = processos.front().valor(QStringLiteral("CODIGO_ALMOXARIFADO")).toDouble();
        if (doProcesso > 0) return doProcesso;
    }
    const Variant daLinha = linhaProducao.valor(QStringLiteral("CODIGO_ALMOXARIFADO_PRODUCAO"));
    return daLinha.isNull() ? 0 : daLinha.toDouble();
}

} // namespace

ProcessoCaixa DadosDaLinha(const Registro &linhaProducao, const std::vector<Registro> &processos) {
    ProcessoCaixa p;
    p.Operacao = linhaProducao.texto(QStringLiteral("TIPO_PROCESSO"));
    p.v_origem = p.Operacao;
    if (p.Operacao == u"D")
        p.Origem = QStringLiteral("P");
    else if (p.Operacao == u"E" || p.Operacao == u"M" || p.Operacao == u"I" || p.Operacao == u"T")
        p.Origem = p.Operacao;
    p.codigo_almoxarifado = almoxarifado(linhaProducao, processos);
    return p;
}

} // namespace zelta::estacao

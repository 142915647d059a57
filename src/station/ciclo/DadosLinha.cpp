#include "station/ciclo/DadosLinha.h"

namespace zelta::estacao {

void DefinirProcessoOrigem(EstadoCaixa &estado) {
    estado.Operacao = estado.linhaProducao.texto(QStringLiteral("TIPO_PROCESSO"));
    estado.v_origem = estado.Operacao;
    if (estado.Operacao == u"D")
        estado.Origem = QStringLiteral("P");
    else if (estado.Operacao == u"E" || estado.Operacao == u"M" || estado.Operacao == u"I" ||
             estado.Operacao == u"T")
        estado.Origem = estado.Operacao;
}

void DefinirAlmoxarifado(EstadoCaixa &estado, const std::vector<Registro> &processos) {
    estado.codigo_almoxarifado = 0;
    if (!processos.empty()) {
        const double doProcesso = processos.front().valor(QStringLiteral("CODIGO_ALMOXARIFADO")).toDouble();
        if (doProcesso > 0) {
            estado.codigo_almoxarifado = doProcesso;
            return;
        }
    }
    const Variant daLinha = estado.linhaProducao.valor(QStringLiteral("CODIGO_ALMOXARIFADO_PRODUCAO"));
    if (!daLinha.isNull()) estado.codigo_almoxarifado = daLinha.toDouble();
}

} // namespace zelta::estacao

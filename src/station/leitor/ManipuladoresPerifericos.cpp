#include "station/leitor/ManipuladoresPerifericos.h"

#include "core/Texto.h"

namespace zelta::estacao {

void DataPacketLeitorPacket(CamposCompartilhados &campos, const QString &Str) {
    campos.vRetornoComPortLeitor.definir(Aparar(Str));
}

void DataPacketBalancaPacket(CamposCompartilhados &campos, const QString &Str) {
    campos.vRetornoComPortBalanca.definir(Aparar(Str));
}

void ssClientBalancaRead(CamposCompartilhados &campos, const QString &texto) {
    campos.vRetornossClientBalanca.definir(texto);
}

} // namespace zelta::estacao

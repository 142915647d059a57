#pragma once
// The devices of a reader-and-scale line for one automation run: set up on
// the main thread while the run is made, from the workstation's scale items
// (the default item first), and closed when the run ends. The devices live
// on the main thread; what they receive goes to the shared fields.
#include "peripherals/Balanca.h"
#include "peripherals/Parametrizacao.h"
#include "station/core/CamposCompartilhados.h"
#include "station/core/Registro.h"
#include "station/core/DispositivosLeitor.h"

#include <QObject>
#include <memory>
#include <vector>

namespace zelta::perifericos {
class PortaSerial;
class PacoteDados;
class ClienteTcp;
} // namespace zelta::perifericos

namespace zelta::estacao {

class PerifericosEstacao : public QObject, public DispositivosLeitor {
    Q_OBJECT
public:
    PerifericosEstacao(std::shared_ptr<CamposCompartilhados> campos, QString nomeBanco,
                       QObject *parent = nullptr);
    ~PerifericosEstacao() override;

    // Loads the workstation's scale items and opens the reader and the
    // scale. No item, or a workstation without a serial port: the message,
    // then zelta::Abortar (no run, the station stays stopped). Database
    // errors and a scale index outside the device list propagate.
    void VerificarPerifericos(const Registro &linha, const Registro &parametros, const QString &nomeEstacao);
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();
    // The device at a 0-based index of the list; raises when there is none.
    QObject *BalancaDaLista(int index) const;

    void LimparBuffers() override;
    void Fechar() override;

    const perifericos::TParametrizacaoPeriferico &parametroPeriferico() const { return parametroPeriferico_; }
    // The scale processor as configured; the run takes its own copy.
    const perifericos::TBalanca &objBalanca() const { return objBalanca_; }
    bool vHabilitado_UE() const { return vHabilitado_UE_; }
    bool parametrizado() const { return parametrizado_; }
    const std::vector<Registro> &itensBalanca() const { return Q_Balanca_; }
    const std::vector<QObject *> &FListaDeBalanca() const { return lista_; }

    perifericos::PortaSerial *ComPortLeitor = nullptr;
    perifericos::PacoteDados *DataPacketLeitor = nullptr;
    perifericos::PortaSerial *ComPortBalanca = nullptr;
    perifericos::PacoteDados *DataPacketBalanca = nullptr;
    perifericos::ClienteTcp *ssClientBalanca = nullptr;

private:
    std::shared_ptr<CamposCompartilhados> campos_;
    QString nomeBanco_;
    QString nomeEstacao_;
    Variant codigoEmpresa_;
    std::vector<Registro> Q_Balanca_;
    bool listaCriada_ = false;
    std::vector<QObject *> lista_;
    perifericos::TParametrizacaoPeriferico parametroPeriferico_;
    perifericos::TBalanca objBalanca_;
    bool vHabilitado_UE_ = false;
    bool parametrizado_ = false;
};

// Made on the main thread; released there however the last owner lets go.
std::shared_ptr<PerifericosEstacao> CriarPerifericosEstacao(std::shared_ptr<CamposCompartilhados> campos,
                                                            const QString &nomeBanco);

} // namespace zelta::estacao

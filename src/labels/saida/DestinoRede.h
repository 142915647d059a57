#pragma once
// A network label printer on a raw TCP port. Open connects, write hands
// every byte to the socket, close waits until the printer has acknowledged
// every byte, then closes; all of it within the output deadline. A refused
// connection, the deadline passing or a reset by the printer fails the step
// in which it shows.
#include "labels/saida/PortaImpressora.h"

#include <QTcpSocket>

namespace zelta::etiquetas {

class DestinoRede : public DestinoImpressora {
public:
    DestinoRede(QString host, quint16 porta) : host_(std::move(host)), porta_(porta) {}
    bool abrir() override;
    bool reescrever() override;
    bool escrever(const QByteArray &dados) override;
    bool fechar() override;

private:
    int restanteMs() const;

    QString host_;
    quint16 porta_;
    QTcpSocket socket_;
};

} // namespace zelta::etiquetas

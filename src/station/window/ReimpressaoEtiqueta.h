#pragma once
// Reprinting a box's label from the station window: the log row's kept
// label (its entry's production label, or an error row's error label) sent
// again, unchanged, to the workstation's printer after the operator
// confirms. The send runs on a thread of its own under the printing lock,
// so it waits its turn behind a running line's labels and never blocks the
// window; the result comes back to the status line.
#include "station/core/Registro.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace zelta::estacao {

class ReimpressaoEtiqueta : public QObject {
    Q_OBJECT
public:
    struct Ligacoes {
        std::function<QString()> porta;                   // the workstation's printer port
        std::function<void(const QString &)> status;      // the window's status line
        std::function<void(const QString &)> advertencia; // a warning box
    };
    ReimpressaoEtiqueta(QWidget *janela, Ligacoes ligacoes);

    // Whether the row has a kept label to send again (one look-up).
    bool temEtiqueta(const Registro &linhaLog) const;
    // Asks, then sends. False when there was nothing to send or the
    // operator said no.
    bool reimprimir(const Registro &linhaLog);

    static QString textoAjuda();

signals:
    // The send ended (main thread), whatever its outcome.
    void terminou(bool enviada);

private:
    QPointer<QWidget> janela_;
    Ligacoes ligacoes_;
};

} // namespace zelta::estacao

#pragma once
// Peripheral warnings. Every message of the links goes through MostrarAviso;
// the station window installs a handler that shows it as a modal box, tests
// install one that records it. Without a handler the warning is only logged.
// Callable from any thread: the handler always runs on the main thread, and
// a worker waits for it.
#include <QString>
#include <functional>

namespace zelta::perifericos {

enum class TipoAviso {
    CaixaAdvertencia, // modal box with the warning icon and an OK button
    DialogoAviso,     // warning dialog with an OK button
};

struct Aviso {
    TipoAviso tipo = TipoAviso::CaixaAdvertencia;
    QString titulo;
    QString texto;
};

using ManipuladorAviso = std::function<void(const Aviso &)>;

// Installs the handler (an empty one restores the default); returns the
// previous handler.
ManipuladorAviso DefinirManipuladorAviso(ManipuladorAviso manipulador);

void MostrarAviso(const Aviso &aviso);

// The messages of the links.
QString TituloAdvertencia(); // ".:: Advertência ::."
Aviso AvisoPortaInexistente(const QString &porta);
Aviso AvisoFalhaAberturaTcp(const QString &host, int porta, const QString &erro);
Aviso AvisoDispositivoDesconhecido();
Aviso AvisoBalancaNaoLocalizada();

} // namespace zelta::perifericos

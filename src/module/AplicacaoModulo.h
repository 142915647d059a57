#pragma once
// The application object the module's windows need. A host that has none
// gets one made by the module; a host with a console-only application
// object cannot show windows, which is reported.
class QApplication;

namespace zelta {

QApplication *GarantirAplicacao();

// True when the application object was made by the module.
bool AplicacaoCriadaPeloModulo();

// Closes the windows left open and deletes the application object the
// module made.
void LiberarAplicacao();

} // namespace zelta

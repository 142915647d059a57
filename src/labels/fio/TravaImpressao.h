#pragma once
// The module-wide printing lock: a run of labels that writes to printer
// ports holds it from its first step to its last, so two such runs never
// interleave their labels on one port. Runs through the spooler leave it
// alone (the spooler orders their jobs).
#include <mutex>

namespace zelta::etiquetas {

// One per module, made on first use and never destroyed (a run still
// ending while the module unloads must find it).
std::mutex &TravaImpressao();

} // namespace zelta::etiquetas

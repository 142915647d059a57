// The three entry points the host calls, by position, with C linkage. The
// start-up block runs when the library is loaded.
#include "module/Modulo.h"

#include <libpq-fe.h>

#define ZELTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void aoCarregar() { zelta::IniciarModulo(); }

} // namespace

ZELTA_EXPORT void DBSync(void * /*ignorado*/, PGconn *handle, void * /*ignorado*/) { zelta::DBSync(handle); }

ZELTA_EXPORT void Ex_F_ProducaoAutomatizada(void * /*ignorado*/, unsigned char modal) {
    zelta::Ex_F_ProducaoAutomatizada(modal != 0);
}

ZELTA_EXPORT void LibExit() { zelta::LibExit(); }

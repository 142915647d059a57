#include "labels/fio/TravaImpressao.h"

namespace zelta::etiquetas {
namespace {

// Alone on its cache lines: the lock is taken by threads that otherwise
// share nothing.
struct alignas(128) TFixCriticalSection {
    std::mutex trava;
};

} // namespace

std::mutex &TravaImpressao() {
    static TFixCriticalSection *const unica = new TFixCriticalSection;
    return unica->trava;
}

} // namespace zelta::etiquetas

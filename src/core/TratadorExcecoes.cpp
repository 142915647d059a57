/*
 * Keeps one process-wide error handler behind a mutex; TratarExcecao copies it under the lock,
 * calls the copy outside it, and falls back to stderr when none is set or the handler throws.
 */
#include "core/TratadorExcecoes.h"

#include "core/Erro.h"

#include <cstdio>
#include <mutex>

namespace zelta {
namespace {

std::mutex g_mutex;
TratadorExcecoes &tratador() {
    static TratadorExcecoes t; // usable from the start-up code of the module
    return t;
}

} // namespace

void InstalarTratadorExcecoes(TratadorExcecoes tratador) {
    std::lock_guard lock(g_mutex);
    zelta::tratador() = std::move(tratador);
}

void TratarExcecao(const std::exception &e) {
    // Abortar and its subclasses end silently, reaching neither the handler nor stderr.
    if (dynamic_cast<const Abortar *>(&e)) return;
    TratadorExcecoes t;
    {
        std::lock_guard lock(g_mutex);
        t = zelta::tratador();
    }
    try {
        if (t) {
            t(e);
            return;
        }
    } catch (const std::exception &dentro) {
        // The handler itself failed (e.g. the database is gone): say both.
        std::fprintf(stderr, "zelta: %s (ao tratar: %s)\n", dentro.what(), e.what());
        return;
    } catch (...) {
    }
    // Reached with no handler installed, or when the handler threw a non-standard exception.
    std::fprintf(stderr, "zelta: %s\n", e.what());
}

void ProtegerEvento(const std::function<void()> &acao) {
    try {
        acao();
    } catch (const std::exception &e) {
        TratarExcecao(e);
    } catch (...) {
        TratarExcecao(Erro(QStringLiteral("Erro desconhecido")));
    }
}

} // namespace zelta

#pragma once
// Errors that escape an event handler of the module's windows go to one
// handler (the error dialog, once the host has synchronised the module).
// Qt lets no exception cross its event loop, so every handler of ours runs
// inside ProtegerEvento.
#include <QString>
#include <exception>
#include <functional>

namespace zelta {

// The silent abort: ends an operation without any message.
class Abortar : public std::exception {
public:
    const char *what() const noexcept override { return "Operação abortada"; }
};

using TratadorExcecoes = std::function<void(const std::exception &)>;

// Installs the handler (an empty one restores the default: print to stderr).
void InstalarTratadorExcecoes(TratadorExcecoes tratador);

// Runs `acao`; an error it raises goes to the handler, never further.
void ProtegerEvento(const std::function<void()> &acao);

// Hands an error to the handler (what ProtegerEvento does on a catch).
void TratarExcecao(const std::exception &e);

} // namespace zelta

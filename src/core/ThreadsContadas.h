#pragma once
// The module's own threads (automation runs, label runs), counted and
// joined: the module is unloaded only once none of them can still run its
// code.
#include <functional>

namespace zelta {

// Runs f on a thread of its own. Threads that have ended are joined as new
// ones start, so a station restarted every 25 minutes keeps none around.
// Raises when the thread cannot be made; f is then destroyed unrun.
void IniciarThreadContada(std::function<void()> f);

// Waits until every counted thread has ended and joins them. False on
// timeout (those still running are then let go).
bool AguardarFimDasThreads(int timeoutMs);

} // namespace zelta

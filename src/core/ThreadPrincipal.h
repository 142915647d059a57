#pragma once
// Windows and dialogs live on the main thread. A worker (the automation
// cycle, the label thread) that must show something hands the call to the
// main thread and waits for it, as a synchronous call: the main thread runs
// it from its event loop, and what it raises is raised again in the worker.
//
// The main thread never waits on a worker that may be in here: it would
// never come back to its event loop. A worker never calls this while it
// holds the shared database connection (inside a transaction scope): the
// call's own statements run on the main thread and would wait for it.
#include <functional>

namespace zelta {

// True on the application object's thread, or when there is none.
bool NaThreadPrincipal();

// Runs `f` on the main thread and returns when it is done: directly when
// already there or when there is no application object, otherwise through a
// blocking queued call.
void ExecutarNaThreadPrincipal(const std::function<void()> &f);

// Queues `f` to the main thread and returns at once; calls posted from one
// thread run in posting order. Runs it directly when there is no
// application object. What `f` raises is handled as an event's error.
void PostarNaThreadPrincipal(std::function<void()> f);

} // namespace zelta

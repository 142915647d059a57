#pragma once
// What the automation thread asks of a reader-and-scale line's devices. The
// devices live on the main thread: every call here runs there (the thread
// queues them).
namespace zelta::estacao {

class DispositivosLeitor {
public:
    virtual ~DispositivosLeitor() = default;
    // Discards what waits in the reader's and the scale's serial ports.
    virtual void LimparBuffers() = 0;
    // Closes the reader, the scale port and the network scale.
    virtual void Fechar() = 0;
};

} // namespace zelta::estacao

#pragma once
// A network label printer on loopback for the tests: it accepts one
// connection at a time, keeps each connection's bytes as one job, in
// arrival order, and can stop listening when told (later connections are
// then refused).
#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelta::teste {

class ImpressoraRede {
public:
    ImpressoraRede();
    ~ImpressoraRede();
    ImpressoraRede(const ImpressoraRede &) = delete;
    ImpressoraRede &operator=(const ImpressoraRede &) = delete;

    // The port name the label code is given: "127.0.0.1:<port>".
    QString porta() const;

    // Every job received up to now, and clears them. Sends a closing job of
    // its own first and waits for it: connections are served in the order
    // they were made, so anything sent before the call is in.
    std::vector<QByteArray> recebidos();

    // Waits until `n` jobs are in (or `limite` passes) and returns them,
    // without clearing.
    std::vector<QByteArray> esperar(size_t n, std::chrono::milliseconds limite = std::chrono::seconds(10));

    // Closes the listening socket: further connections are refused.
    void pararDeOuvir();
    // The same as soon as `n` connections have been accepted (before their
    // jobs are read), so the (n+1)th is refused whatever the timing.
    void pararDeOuvirApos(int n);

private:
    void atender();

    int escuta_ = -1;
    int portaTcp_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable chegou_;
    std::vector<QByteArray> trabalhos_;
    bool parado_ = false;
    int limite_ = -1;
    int aceitas_ = 0;
};

} // namespace zelta::teste

#include "station/plc/BibliotecaOpc.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zelta::estacao {

namespace {

std::string pastaDoExecutavel() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    char caminho[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", caminho, sizeof caminho - 1);
    if (n <= 0) return ".";
    std::string s(caminho, size_t(n));
    auto barra = s.rfind('/');
    return barra == std::string::npos ? "." : s.substr(0, barra);
}

template <typename F>
void resolver(void *h, const char *nome, F &destino, bool obrigatoria) {
    destino = reinterpret_cast<F>(dlsym(h, nome));
    if (!destino && obrigatoria)
        throw std::runtime_error(std::string("A biblioteca dinâmica \"") + kArquivoBibliotecaOpc +
                                 "\" não tem a função \"" + nome + "\"!");
}

BibliotecaOpc resolverTudo(void *h) {
    BibliotecaOpc b;
    resolver(h, "ConnectOPC", b.ConnectOPC, true);
    resolver(h, "AddOPCGroup", b.AddOPCGroup, true);
    resolver(h, "AddOPCItem", b.AddOPCItem, true);
    resolver(h, "ReadOPCItem", b.ReadOPCItem, true);
    resolver(h, "WriteOPCItem", b.WriteOPCItem, true);
    resolver(h, "RemoveOPCItem", b.RemoveOPCItem, true);
    resolver(h, "RemoveOPCGroup", b.RemoveOPCGroup, true);
    resolver(h, "DisconnectOPC", b.DisconnectOPC, true);
    resolver(h, "NumberOfOPCItems", b.NumberOfOPCItems, true);
    resolver(h, "GetOPCItemName", b.GetOPCItemName, true);
    resolver(h, "ConvertFileTimeToVBDate", b.ConvertFileTimeToVBDate, true);
    resolver(h, "GetOPCLastError", b.GetOPCLastError, true);
    // Newer entry points: an older library lacks them and the link falls
    // back to sleeping and to its own flags.
    resolver(h, "WaitOPCItemChange", b.WaitOPCItemChange, false);
    resolver(h, "CancelOPCWait", b.CancelOPCWait, false);
    resolver(h, "GetOPCConnectionState", b.GetOPCConnectionState, false);
    resolver(h, "GetOPCItemTimes", b.GetOPCItemTimes, false);
    resolver(h, "ReadOPCItemsDirect", b.ReadOPCItemsDirect, false);
    resolver(h, "WaitOPCItemsChange", b.WaitOPCItemsChange, false);
    resolver(h, "GetOPCReconnectCount", b.GetOPCReconnectCount, false);
    resolver(h, "WaitOPCReconnect", b.WaitOPCReconnect, false);
    return b;
}

} // namespace

const BibliotecaOpc &BibliotecaOpc::Carregar(const QString &pasta) {
    // Not std::call_once: a failed load must be retried by the next call
    // (the library may be installed between two starts of the station).
    static std::mutex m;
    static BibliotecaOpc biblioteca;
    static bool carregada = false;

    std::lock_guard lk(m);
    if (carregada) return biblioteca;

    std::string dir = pasta.isEmpty() ? pastaDoExecutavel() : pasta.toStdString();
    std::string arquivo = dir + "/" + kArquivoBibliotecaOpc;
    if (access(arquivo.c_str(), F_OK) != 0)
        throw std::runtime_error(std::string("Ocorreu uma falha na carga da biblioteca dinâmica \"") +
                                 kArquivoBibliotecaOpc + "\"!");

    void *h = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        throw std::runtime_error(e ? e : arquivo);
    }
    try {
        biblioteca = resolverTudo(h);
    } catch (...) {
        // A wrong file is let go so that the right one, installed later
        // under the same name, is really loaded on the next try.
        dlclose(h);
        throw;
    }
    // Loaded for good: never closed, the entry points live until the end.
    carregada = true;
    return biblioteca;
}

} // namespace zelta::estacao

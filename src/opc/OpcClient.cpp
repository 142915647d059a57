// The exported entry points: the handle table over Link, conversion of
// values to the caller's variant, and error reporting per thread.
#include "OpcClient.h"

#include "OpcLink.h"
#include "OpcValue.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

using namespace zelta::opc;

namespace {

std::mutex g_mu;
std::map<int, std::shared_ptr<Link>> g_links;
int g_nextLink = 1;
ConnectOptions g_options;

// The calling thread's last failure, under a pthread key rather than in a
// thread_local: the station loads this library with dlopen, which puts a
// thread_local in dynamic TLS, and the leak checker of the sanitizer builds
// (GCC 12) can misread a dynamic TLS block as a range to scan, so its
// tracer crashes at the program's exit. The key is never deleted; the
// library is never unloaded (linked with -z nodelete), so the destructor
// stays valid for every thread.
pthread_key_t lastErrorKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        if (pthread_key_create(&k, [](void* p) { delete static_cast<Failure*>(p); }) != 0) std::abort();
        return k;
    }();
    return key;
}

Failure& lastError() {
    auto* f = static_cast<Failure*>(pthread_getspecific(lastErrorKey()));
    if (!f) {
        f = new Failure;
        if (pthread_setspecific(lastErrorKey(), f) != 0) std::abort();
    }
    return *f;
}

void setError(uint32_t code, std::string text) {
    lastError() = {code, std::move(text)};
}
void setError(const Failure& f) {
    lastError() = f;
}
void clearError() {
    lastError() = {};
}

// The caller keeps the link alive while it is inside a call, even when
// another thread disconnects it meanwhile.
std::shared_ptr<Link> find(int handle) {
    std::lock_guard lk(g_mu);
    auto it = g_links.find(handle);
    if (it == g_links.end()) {
        setError(status::BadInvalidArgument, "conexão desconhecida: " + std::to_string(handle));
        return nullptr;
    }
    return it->second;
}

int deliver(const DataValue& dv, OpcVariant* value, OpcFileTime* timestamp, int32_t* quality) {
    int32_t q = status::isGood(dv.status) ? OPC_QUALITY_GOOD
                : status::isBad(dv.status) ? OPC_QUALITY_BAD : OPC_QUALITY_UNCERTAIN;
    OpcFileTime ts = dv.sourceTime ? dv.sourceTime : dv.serverTime;
    if (quality) *quality = q;
    if (timestamp) *timestamp = ts;
    if (status::isBad(dv.status)) {
        const char* n = status::name(dv.status);
        setError(dv.status, std::string("valor com status ruim: ") + (n ? n : "desconhecido"));
        return 0;
    }
    OpcVariant v;
    uint32_t rc = toVariant(dv.value, v);
    if (rc != status::Good) {
        setError(rc, "valor que não cabe no variant (lista, estrutura ou texto longo)");
        return 0;
    }
    if (value) *value = v;
    clearError();
    return 1;
}

// 1 and no error, or 0 and the failure.
int result(bool ok, const Failure& err) {
    if (!ok) {
        setError(err);
        return 0;
    }
    clearError();
    return 1;
}

}  // namespace

extern "C" {

int ConnectOPC(const char* /*machineName*/, const char* serverName, int enableBuffering) {
    if (!serverName || !*serverName) {
        setError(status::BadTcpEndpointUrlInvalid, "servidor não informado");
        return -1;
    }
    ConnectOptions opt;
    {
        std::lock_guard lk(g_mu);
        opt = g_options;
    }
    Failure err;
    auto link = Link::open(serverName, opt, enableBuffering != 0, err);
    if (!link) {
        setError(err);
        return -1;
    }
    std::lock_guard lk(g_mu);
    int handle = g_nextLink++;
    g_links[handle] = link;
    clearError();
    return handle;
}

int AddOPCGroup(int connection, const char* groupName, int32_t* updateRate, float* /*deadBand*/) {
    auto link = find(connection);
    if (!link) return -1;
    // 0 (what the station passes) asks for the fastest rate the server has.
    double rate = updateRate && *updateRate > 0 ? double(*updateRate) : 0;
    double granted = rate;
    Failure err;
    int handle = link->addGroup(groupName ? groupName : "", rate, granted, err);
    if (handle < 0) {
        setError(err);
        return -1;
    }
    if (updateRate) *updateRate = int32_t(granted);
    clearError();
    return handle;
}

int AddOPCItem(int connection, int group, const char* itemName) {
    auto link = find(connection);
    if (!link) return -1;
    Failure err;
    int handle = link->addItem(group, itemName ? itemName : "", err);
    if (handle < 0) {
        setError(err);
        return -1;
    }
    clearError();
    return handle;
}

int ReadOPCItem(int connection, int group, int item, OpcVariant* value, OpcFileTime* timestamp, int32_t* quality) {
    auto link = find(connection);
    if (!link) return 0;
    DataValue dv;
    Failure err;
    if (!link->read(group, item, dv, err)) {
        setError(err);
        return 0;
    }
    return deliver(dv, value, timestamp, quality);
}

int WaitOPCItemsChange(int connection, int group, int count, const int* items, int timeoutMs) {
    auto link = find(connection);
    if (!link) return OPC_WAIT_FAILED;
    if (count <= 0 || !items) {
        setError(status::BadInvalidArgument, "itens não informados");
        return OPC_WAIT_FAILED;
    }
    return link->waitAnyChange(group, std::vector<int>(items, items + count), timeoutMs);
}

int ReadOPCItemsDirect(int connection, int group, int count, const int* items, OpcVariant* values,
                       int32_t* qualities) {
    auto link = find(connection);
    if (!link) return 0;
    if (count < 0 || (count > 0 && (!items || !values))) {
        setError(status::BadInvalidArgument, "itens ou valores não informados");
        return 0;
    }
    std::vector<DataValue> dvs;
    Failure err;
    if (!link->readDirect(group, std::vector<int>(items, items + count), dvs, err)) {
        setError(err);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        int32_t q = OPC_QUALITY_BAD;
        // A bad item keeps its value and reports its quality; the call as a
        // whole succeeded.
        deliver(dvs[size_t(i)], &values[i], nullptr, &q);
        if (qualities) qualities[i] = q;
    }
    clearError();
    return 1;
}

int WriteOPCItem(int connection, int group, int item, const OpcVariant* value, int /*asyncFlag*/) {
    auto link = find(connection);
    if (!link) return 0;
    if (!value) {
        setError(status::BadInvalidArgument, "valor não informado");
        return 0;
    }
    Failure err;
    return result(link->write(group, item, *value, err), err);
}

int RemoveOPCItem(int connection, int group, int item) {
    auto link = find(connection);
    if (!link) return 0;
    Failure err;
    return result(link->removeItem(group, item, err), err);
}

int RemoveOPCGroup(int connection, int group) {
    auto link = find(connection);
    if (!link) return 0;
    Failure err;
    return result(link->removeGroup(group, err), err);
}

int DisconnectOPC(int connection) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lk(g_mu);
        auto it = g_links.find(connection);
        if (it == g_links.end()) {
            setError(status::BadInvalidArgument, "conexão desconhecida: " + std::to_string(connection));
            return 0;
        }
        link = it->second;
        g_links.erase(it);
    }
    // Released all the same; a link that was down makes it return 0.
    Failure why;
    return result(link->close(why), why);
}

int NumberOfOPCItems(int connection, int group) {
    auto link = find(connection);
    if (!link) return -1;
    int n = link->itemCount(group);
    if (n < 0) {
        setError(status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group));
        return -1;
    }
    clearError();
    return n;
}

int GetOPCItemName(int connection, int group, int index, char* name, int nameSize) {
    auto link = find(connection);
    if (!link) return -1;
    std::string n;
    int handle = link->itemAt(group, index, n);
    if (handle < 0) {
        setError(status::BadInvalidArgument, "item fora da lista do grupo");
        return -1;
    }
    if (name && nameSize > 0) std::snprintf(name, size_t(nameSize), "%s", n.c_str());
    clearError();
    return handle;
}

double ConvertFileTimeToVBDate(const OpcFileTime* fileTime) {
    return fileTime ? fileTimeToDate(*fileTime) : 0;
}

uint32_t GetOPCLastError(char* text, int textSize) {
    const Failure& last = lastError();
    if (text && textSize > 0) std::snprintf(text, size_t(textSize), "%s", last.text.c_str());
    return last.code;
}

void SetOPCTimeouts(int requestTimeoutMs, int channelLifetimeMs) {
    std::lock_guard lk(g_mu);
    if (requestTimeoutMs > 0) g_options.requestTimeoutMs = requestTimeoutMs;
    if (channelLifetimeMs > 0) g_options.channelLifetimeMs = uint32_t(channelLifetimeMs);
}

int WaitOPCItemChange(int connection, int group, int item, int timeoutMs) {
    auto link = find(connection);
    if (!link) return OPC_WAIT_FAILED;
    int rc = link->waitChange(group, item, timeoutMs);
    if (rc == OPC_WAIT_FAILED)
        setError(status::BadInvalidArgument, "espera impossível: conexão sem buffer ou item desconhecido (" +
                                                 std::to_string(item) + ")");
    else
        clearError();
    return rc;
}

int CancelOPCWait(int connection) {
    auto link = find(connection);
    if (!link) return 0;
    link->cancelWaits();
    clearError();
    return 1;
}

int GetOPCConnectionState(int connection) {
    auto link = find(connection);
    if (!link) return -1;
    return link->up() ? OPC_LINK_UP : OPC_LINK_DOWN;
}

int GetOPCReconnectCount(int connection) {
    auto link = find(connection);
    if (!link) return -1;
    clearError();
    return link->reconnects();
}

int WaitOPCReconnect(int connection, int32_t* reconnects, int timeoutMs) {
    auto link = find(connection);
    if (!link) return OPC_WAIT_FAILED;
    if (!reconnects) {
        setError(status::BadInvalidArgument, "contador de reconexões não informado");
        return OPC_WAIT_FAILED;
    }
    clearError();
    return link->waitReconnect(*reconnects, timeoutMs);
}

int GetOPCItemTimes(int connection, int group, int item, int64_t* lastChangeNs, int64_t* lastWriteNs) {
    auto link = find(connection);
    if (!link) return 0;
    int64_t change = 0, write = 0;
    if (!link->times(group, item, change, write)) {
        setError(status::BadInvalidArgument, "item desconhecido: " + std::to_string(item));
        return 0;
    }
    if (lastChangeNs) *lastChangeNs = change;
    if (lastWriteNs) *lastWriteNs = write;
    clearError();
    return 1;
}

}  // extern "C"

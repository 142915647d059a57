// The exported entry points: handle tables over Connection, the buffered
// value cache fed by the subscription, and error reporting per thread.
#include "OpcClient.h"

#include "OpcValue.h"
#include "UaConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

using namespace zelta::opc;

namespace {

constexpr double kDefaultRateMs = 100;   // publishing interval when the station asks for 0
constexpr double kKeepAliveMs = 1000;    // keep-alive period of a subscription
constexpr uint32_t kLifetimeKeepAlives = 30;

struct Item {
    int group = 0;
    std::string name;
    NodeId node;
    uint8_t dataType = kNull;
    uint32_t monitoredId = 0;
    DataValue last;  // buffered value
};

struct Group {
    std::string name;
    uint32_t subscriptionId = 0;
    std::vector<int> items;  // in the order they were added
};

struct Client {
    std::shared_ptr<Connection> conn;
    bool buffered = false;
    std::mutex mu;  // groups, items and the buffered values
    std::map<int, Group> groups;
    std::unordered_map<int, Item> items;
    int nextGroup = 1;
    int nextItem = 1;
};

std::mutex g_mu;
std::map<int, std::shared_ptr<Client>> g_clients;
int g_nextClient = 1;
ConnectOptions g_options;

thread_local Failure t_last;

void setError(uint32_t code, std::string text) {
    t_last = {code, std::move(text)};
}
void setError(const Failure& f) {
    t_last = f;
}
void clearError() {
    t_last = {};
}

std::shared_ptr<Client> find(int handle) {
    std::lock_guard lk(g_mu);
    auto it = g_clients.find(handle);
    if (it == g_clients.end()) {
        setError(status::BadInvalidArgument, "conexão desconhecida: " + std::to_string(handle));
        return nullptr;
    }
    return it->second;
}

// Reads DataType and Value of a node in one request.
bool probe(Connection& c, const NodeId& node, uint8_t& dataType, DataValue& value, Failure& err) {
    Response r;
    if (!c.call(type::ReadResponse,
                [&](const RequestHeader& h) {
                    return encodeRead(h, {{node, attr::DataType}, {node, attr::Value}});
                },
                r, err))
        return false;
    if (r.values.size() != 2) {
        err = {status::BadUnexpectedError, "resposta de leitura com quantidade errada de valores"};
        return false;
    }
    for (const auto& v : r.values) {
        if (status::isBad(v.status)) {
            const char* n = status::name(v.status);
            err = {v.status, "item " + node.toString() + " recusado pelo servidor: " + (n ? n : "status ruim")};
            return false;
        }
    }
    NodeId typeId;
    if (r.values[0].hasValue && r.values[0].value.type == kNodeId) {
        if (auto parsed = NodeId::parse(r.values[0].value.s)) typeId = *parsed;
    }
    dataType = builtinTypeOf(typeId, r.values[1].value);
    value = r.values[1];
    return true;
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
    auto conn = Connection::open(serverName, opt, err);
    if (!conn) {
        setError(err);
        return -1;
    }
    auto client = std::make_shared<Client>();
    client->conn = conn;
    client->buffered = enableBuffering != 0;
    // The handler holds the client weakly: the connection must not keep it alive.
    std::weak_ptr<Client> weak = client;
    conn->setChangeHandler([weak](const std::vector<ItemChange>& changes) {
        auto c = weak.lock();
        if (!c) return;
        std::lock_guard lk(c->mu);
        for (const auto& ch : changes) {
            auto it = c->items.find(int(ch.clientHandle));
            if (it != c->items.end()) it->second.last = ch.value;
        }
    });
    std::lock_guard lk(g_mu);
    int handle = g_nextClient++;
    g_clients[handle] = client;
    clearError();
    return handle;
}

int AddOPCGroup(int connection, const char* groupName, int32_t* updateRate, float* /*deadBand*/) {
    auto c = find(connection);
    if (!c) return -1;
    Group g;
    g.name = groupName ? groupName : "";
    if (c->buffered) {
        double rate = updateRate && *updateRate > 0 ? double(*updateRate) : kDefaultRateMs;
        uint32_t keepAlive = std::max<uint32_t>(1, uint32_t(kKeepAliveMs / rate));
        Response r;
        Failure err;
        if (!c->conn->call(type::CreateSubscriptionResponse,
                           [&](const RequestHeader& h) {
                               return encodeCreateSubscription(h, rate, keepAlive * kLifetimeKeepAlives, keepAlive);
                           },
                           r, err)) {
            setError(err);
            return -1;
        }
        g.subscriptionId = r.subscriptionId;
        if (updateRate) *updateRate = int32_t(r.revisedInterval);
        c->conn->addSubscription(r.revisedInterval * std::max<uint32_t>(1, r.revisedKeepAliveCount));
    } else if (!c->conn->healthy(&t_last)) {
        return -1;
    }
    std::lock_guard lk(c->mu);
    int handle = c->nextGroup++;
    c->groups[handle] = std::move(g);
    clearError();
    return handle;
}

int AddOPCItem(int connection, int group, const char* itemName) {
    auto c = find(connection);
    if (!c) return -1;
    auto node = NodeId::parse(itemName ? itemName : "");
    if (!node) {
        setError(status::BadNodeIdInvalid, std::string("nome de item inválido: \"") + (itemName ? itemName : "") + "\"");
        return -1;
    }
    uint32_t subscription = 0;
    {
        std::lock_guard lk(c->mu);
        auto g = c->groups.find(group);
        if (g == c->groups.end()) {
            setError(status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group));
            return -1;
        }
        subscription = g->second.subscriptionId;
    }
    Item item;
    item.group = group;
    item.name = itemName;
    item.node = *node;
    Failure err;
    if (!probe(*c->conn, item.node, item.dataType, item.last, err)) {
        setError(err);
        return -1;
    }
    int handle;
    {
        // Registered before monitoring starts, so the first notification
        // finds it; until then reads answer with the probed value.
        std::lock_guard lk(c->mu);
        if (!c->groups.count(group)) {
            setError(status::BadInvalidArgument, "grupo removido durante a inclusão do item");
            return -1;
        }
        handle = c->nextItem++;
        c->items[handle] = item;
    }
    if (c->buffered) {
        Response r;
        bool ok = c->conn->call(type::CreateMonitoredItemsResponse,
                                [&](const RequestHeader& h) {
                                    return encodeCreateMonitoredItems(h, subscription,
                                                                      {{item.node, uint32_t(handle), 0}});
                                },
                                r, err);
        if (ok && (r.monitored.size() != 1 || status::isBad(r.monitored[0].status))) {
            uint32_t s = r.monitored.empty() ? status::BadUnexpectedError : r.monitored[0].status;
            const char* n = status::name(s);
            err = {s, "o servidor recusou monitorar " + item.name + ": " + (n ? n : "status ruim")};
            ok = false;
        }
        std::lock_guard lk(c->mu);
        if (!ok) {
            c->items.erase(handle);
            setError(err);
            return -1;
        }
        auto it = c->items.find(handle);
        if (it != c->items.end()) it->second.monitoredId = r.monitored[0].id;
    }
    std::lock_guard lk(c->mu);
    auto g = c->groups.find(group);
    if (g == c->groups.end() || !c->items.count(handle)) {
        c->items.erase(handle);
        setError(status::BadInvalidArgument, "grupo removido durante a inclusão do item");
        return -1;
    }
    g->second.items.push_back(handle);
    clearError();
    return handle;
}

int ReadOPCItem(int connection, int group, int item, OpcVariant* value, OpcFileTime* timestamp, int32_t* quality) {
    auto c = find(connection);
    if (!c) return 0;
    NodeId node;
    {
        std::lock_guard lk(c->mu);
        auto it = c->items.find(item);
        if (it == c->items.end() || it->second.group != group) {
            setError(status::BadInvalidArgument, "item desconhecido: " + std::to_string(item));
            return 0;
        }
        if (c->buffered) {
            // A buffered value is only as good as the subscription behind it.
            if (!c->conn->healthy(&t_last)) return 0;
            return deliver(it->second.last, value, timestamp, quality);
        }
        node = it->second.node;
    }
    Response r;
    Failure err;
    if (!c->conn->call(type::ReadResponse, [&](const RequestHeader& h) { return encodeRead(h, {{node}}); }, r, err)) {
        setError(err);
        return 0;
    }
    if (r.values.size() != 1) {
        setError(status::BadUnexpectedError, "resposta de leitura com quantidade errada de valores");
        return 0;
    }
    return deliver(r.values[0], value, timestamp, quality);
}

int WriteOPCItem(int connection, int group, int item, const OpcVariant* value, int /*asyncFlag*/) {
    auto c = find(connection);
    if (!c) return 0;
    if (!value) {
        setError(status::BadInvalidArgument, "valor não informado");
        return 0;
    }
    NodeId node;
    uint8_t dataType;
    {
        std::lock_guard lk(c->mu);
        auto it = c->items.find(item);
        if (it == c->items.end() || it->second.group != group) {
            setError(status::BadInvalidArgument, "item desconhecido: " + std::to_string(item));
            return 0;
        }
        node = it->second.node;
        dataType = it->second.dataType;
    }
    Value v;
    uint32_t rc = fromVariant(*value, dataType, v);
    if (rc != status::Good) {
        setError(rc, std::string("valor não convertível para o tipo do item ") + node.toString());
        return 0;
    }
    Response r;
    Failure err;
    if (!c->conn->call(type::WriteResponse, [&](const RequestHeader& h) { return encodeWrite(h, node, v); }, r,
                       err)) {
        setError(err);
        return 0;
    }
    uint32_t s = r.results.size() == 1 ? r.results[0] : status::BadUnexpectedError;
    if (status::isBad(s)) {
        const char* n = status::name(s);
        setError(s, "o servidor recusou a escrita em " + node.toString() + ": " + (n ? n : "status ruim"));
        return 0;
    }
    clearError();
    return 1;
}

int RemoveOPCItem(int connection, int group, int item) {
    auto c = find(connection);
    if (!c) return 0;
    uint32_t subscription = 0, monitored = 0;
    {
        std::lock_guard lk(c->mu);
        auto it = c->items.find(item);
        if (it == c->items.end() || it->second.group != group) {
            setError(status::BadInvalidArgument, "item desconhecido: " + std::to_string(item));
            return 0;
        }
        monitored = it->second.monitoredId;
        c->items.erase(it);
        auto g = c->groups.find(group);
        if (g != c->groups.end()) {
            auto& v = g->second.items;
            v.erase(std::remove(v.begin(), v.end(), item), v.end());
            subscription = g->second.subscriptionId;
        }
    }
    // The local item is gone either way; the server side may fail to follow.
    if (c->buffered && monitored) {
        Response r;
        Failure err;
        if (!c->conn->call(type::DeleteMonitoredItemsResponse,
                           [&](const RequestHeader& h) { return encodeDeleteMonitoredItems(h, subscription, {monitored}); },
                           r, err)) {
            setError(err);
            return 0;
        }
    }
    clearError();
    return 1;
}

int RemoveOPCGroup(int connection, int group) {
    auto c = find(connection);
    if (!c) return 0;
    uint32_t subscription = 0;
    {
        std::lock_guard lk(c->mu);
        auto g = c->groups.find(group);
        if (g == c->groups.end()) {
            setError(status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group));
            return 0;
        }
        for (int item : g->second.items) c->items.erase(item);
        subscription = g->second.subscriptionId;
        c->groups.erase(g);
    }
    if (subscription) {
        c->conn->removeSubscription();
        Response r;
        Failure err;
        if (!c->conn->call(type::DeleteSubscriptionsResponse,
                           [&](const RequestHeader& h) { return encodeDeleteSubscriptions(h, {subscription}); }, r,
                           err)) {
            setError(err);
            return 0;
        }
    }
    clearError();
    return 1;
}

int DisconnectOPC(int connection) {
    std::shared_ptr<Client> c;
    {
        std::lock_guard lk(g_mu);
        auto it = g_clients.find(connection);
        if (it == g_clients.end()) {
            setError(status::BadInvalidArgument, "conexão desconhecida: " + std::to_string(connection));
            return 0;
        }
        c = it->second;
        g_clients.erase(it);
    }
    Failure why;
    bool wasHealthy = c->conn->healthy(&why);
    c->conn->close();
    if (!wasHealthy) {
        // Released all the same; the caller learns the link had already failed.
        setError(why);
        return 0;
    }
    clearError();
    return 1;
}

int NumberOfOPCItems(int connection, int group) {
    auto c = find(connection);
    if (!c) return -1;
    std::lock_guard lk(c->mu);
    auto g = c->groups.find(group);
    if (g == c->groups.end()) {
        setError(status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group));
        return -1;
    }
    clearError();
    return int(g->second.items.size());
}

int GetOPCItemName(int connection, int group, int index, char* name, int nameSize) {
    auto c = find(connection);
    if (!c) return -1;
    std::lock_guard lk(c->mu);
    auto g = c->groups.find(group);
    if (g == c->groups.end() || index < 0 || size_t(index) >= g->second.items.size()) {
        setError(status::BadInvalidArgument, "item fora da lista do grupo");
        return -1;
    }
    int handle = g->second.items[size_t(index)];
    const std::string& n = c->items[handle].name;
    if (name && nameSize > 0) std::snprintf(name, size_t(nameSize), "%s", n.c_str());
    clearError();
    return handle;
}

double ConvertFileTimeToVBDate(const OpcFileTime* fileTime) {
    return fileTime ? fileTimeToDate(*fileTime) : 0;
}

uint32_t GetOPCLastError(char* text, int textSize) {
    if (text && textSize > 0) std::snprintf(text, size_t(textSize), "%s", t_last.text.c_str());
    return t_last.code;
}

void SetOPCTimeouts(int requestTimeoutMs, int channelLifetimeMs) {
    std::lock_guard lk(g_mu);
    if (requestTimeoutMs > 0) g_options.requestTimeoutMs = requestTimeoutMs;
    if (channelLifetimeMs > 0) g_options.channelLifetimeMs = uint32_t(channelLifetimeMs);
}

}  // extern "C"

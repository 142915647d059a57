#include "OpcLink.h"

#include "OpcValue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace zelta::opc {

namespace {

// Keep-alive period asked of a subscription; the server revises it.
constexpr double kKeepAliveMs = 1000;
constexpr uint32_t kLifetimeKeepAlives = 30;
// Back-off between reconnection attempts.
constexpr int kFirstRetryMs = 100;
constexpr int kMaxRetryMs = 5000;

std::string statusName(uint32_t s) {
    const char* n = status::name(s);
    return n ? n : "status ruim";
}

// "X[i]" names element i of an array node X: base and range get "X" and "i".
bool splitIndex(const NodeId& n, NodeId& base, std::string& range) {
    if (n.kind != NodeId::Kind::String) return false;
    const std::string& s = n.bytes;
    size_t open = s.rfind('[');
    if (s.empty() || s.back() != ']' || open == std::string::npos || open == 0) return false;
    std::string digits = s.substr(open + 1, s.size() - open - 2);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    base = n;
    base.bytes = s.substr(0, open);
    range = std::to_string(std::stoul(digits));
    return true;
}

// A one-element slice read through an index range arrives as an array.
void unwrapSlice(DataValue& dv) {
    if (dv.value.array && dv.value.length == 1) dv.value.array = false;
}

// Types that cannot travel in the caller's variant whatever their value.
bool carriable(uint8_t t) {
    return t != kExtensionObject && t != kDataValue && t != kVariant && t != kDiagnosticInfo;
}

// DataType and Value (through the range) of a node in one request.
bool readNode(Connection& c, const NodeId& node, const std::string& range, Response& r, Failure& err) {
    if (!c.call(type::ReadResponse,
                [&](const RequestHeader& h) {
                    return encodeRead(h, {{node, attr::DataType, {}}, {node, attr::Value, range}});
                },
                r, err))
        return false;
    if (r.values.size() != 2) {
        err = {status::BadUnexpectedError, "resposta de leitura com quantidade errada de valores"};
        return false;
    }
    return true;
}

uint32_t firstBad(const Response& r) {
    for (const auto& v : r.values)
        if (status::isBad(v.status)) return v.status;
    return status::Good;
}

}  // namespace

Link::Link(const std::string& url, const ConnectOptions& opt, bool buffered)
    : url_(url), opt_(opt), buffered_(buffered) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    opt_.cancelFd = wakeFd_;
}

std::shared_ptr<Link> Link::open(const std::string& url, const ConnectOptions& opt, bool buffered, Failure& err) {
    std::shared_ptr<Link> link(new Link(url, opt, buffered));
    auto c = Connection::open(url, link->opt_, err);
    if (!c) return nullptr;
    {
        std::lock_guard lk(link->mu_);
        link->conn_ = c;
        link->gen_ = 1;
        link->up_ = true;
    }
    link->attach(c, 1);
    link->supervisor_ = std::thread([raw = link.get()] { raw->supervise(); });
    return link;
}

Link::~Link() {
    Failure ignored;
    close(ignored);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Callbacks hold the raw pointer: close() joins every thread that runs them
// (the supervisor, and the receiver through Connection::close) first.
void Link::attach(const std::shared_ptr<Connection>& c, uint64_t gen) {
    c->setChangeHandler([this, gen](uint32_t sub, const std::vector<ItemChange>& ch, int64_t ns) {
        onChanges(gen, sub, ch, ns);
    });
    c->setDeadHandler([this, gen](const Failure& why) { onDead(gen, why); });
}

void Link::onChanges(uint64_t gen, uint32_t subscriptionId, const std::vector<ItemChange>& changes, int64_t ns) {
    std::lock_guard lk(mu_);
    if (gen != gen_) return;
    for (auto& [h, g] : groups_)
        if (g.subscriptionId == subscriptionId) g.heardNs = ns;
    bool any = false;
    for (const auto& ch : changes) {
        auto it = items_.find(int(ch.clientHandle));
        if (it == items_.end()) continue;
        Item& item = it->second;
        // During a repair the group does not know its new subscription's
        // id yet, but its items' first values already arrive.
        if (auto g = groups_.find(item.group); g != groups_.end()) g->second.heardNs = ns;
        item.last = ch.value;
        if (!item.range.empty()) unwrapSlice(item.last);
        item.fresh = true;
        item.unread = true;
        item.changeNs = ns;
        any = true;
    }
    if (any) cv_.notify_all();
}

void Link::onDead(uint64_t gen, const Failure& why) {
    {
        std::lock_guard lk(mu_);
        if (gen != gen_ || closing_) return;
        connDead_ = true;
        if (up_) {
            up_ = false;
            downWhy_ = why;
        }
    }
    cv_.notify_all();
}

Failure Link::downFailure() const {
    if (closing_) return {status::BadConnectionClosed, "conexão encerrada pelo cliente"};
    std::string text = "ligação com o servidor OPC caída, reconectando: " + downWhy_.text;
    if (!lastAttempt_.empty()) text += "; última tentativa: " + lastAttempt_;
    return {downWhy_.code ? downWhy_.code : status::BadNotConnected, text};
}

std::shared_ptr<Connection> Link::current(Failure& err) const {
    std::lock_guard lk(mu_);
    if (!up_ || !conn_) {
        err = downFailure();
        return nullptr;
    }
    return conn_;
}

bool Link::up() const {
    std::lock_guard lk(mu_);
    return up_;
}

void Link::supervise() {
    std::unique_lock lk(mu_);
    for (;;) {
        cv_.wait(lk, [&] { return closing_ || connDead_; });
        if (closing_) return;
        auto old = std::move(conn_);
        lk.unlock();
        // Joins its receiver: nothing of the old connection runs after this.
        if (old) old->close();
        old.reset();
        int delayMs = kFirstRetryMs;
        for (;;) {
            Failure err;
            auto c = Connection::open(url_, opt_, err);
            bool ok = false;
            if (c) {
                std::lock_guard cfg(cfgMu_);
                ok = rebuild(c, err);
            }
            if (ok) break;
            if (c) c->close();
            lk.lock();
            if (closing_) return;
            lastAttempt_ = err.text;
            if (cv_.wait_for(lk, std::chrono::milliseconds(delayMs), [&] { return closing_; })) return;
            lk.unlock();
            delayMs = std::min(delayMs * 2, kMaxRetryMs);
        }
        lk.lock();
        lastAttempt_.clear();
    }
}

bool Link::createSubscription(Connection& c, double rateMs, Subscription& out, Failure& err) {
    // Rate 0 asks for the server's minimum interval; the keep-alive count
    // aims at about one second for a server that grants 100 ms.
    uint32_t keepAlive = std::max<uint32_t>(1, uint32_t(kKeepAliveMs / std::max(rateMs, 100.0)));
    Response r;
    if (!c.call(type::CreateSubscriptionResponse,
                [&](const RequestHeader& h) {
                    return encodeCreateSubscription(h, rateMs, keepAlive * kLifetimeKeepAlives, keepAlive);
                },
                r, err))
        return false;
    out.id = r.subscriptionId;
    out.interval = r.revisedInterval;
    out.keepAliveCount = std::max<uint32_t>(1, r.revisedKeepAliveCount);
    c.addSubscription(out.interval * out.keepAliveCount);
    return true;
}

// Called with cfgMu_ held: the groups and items cannot change meanwhile.
bool Link::rebuild(const std::shared_ptr<Connection>& c, Failure& err) {
    struct GroupPlan {
        int handle;
        double rate;
        std::vector<int> items;
        std::vector<MonitorRequest> requests;
        Subscription sub;
        std::vector<MonitoredResult> results;
    };
    std::vector<GroupPlan> plan;
    uint64_t gen;
    {
        std::lock_guard lk(mu_);
        gen = ++gen_;
        connDead_ = false;
        if (buffered_) {
            for (const auto& [h, g] : groups_) {
                GroupPlan p{h, g.requestedRate, {}, {}, {}, {}};
                for (int i : g.items) {
                    Item& item = items_.at(i);
                    // The value from before the outage is the server's no
                    // longer (a restarted PLC may hold another) until this
                    // session reports it; reports come as soon as the
                    // handlers below are attached, before the repair ends.
                    item.fresh = false;
                    // Neither is a change the old session reported and
                    // nobody read: a waiter woken by the repair must find
                    // the new session's value, not that one, now stale.
                    item.unread = false;
                    p.items.push_back(i);
                    p.requests.push_back({item.node, uint32_t(i), 0, item.range});
                }
                plan.push_back(std::move(p));
            }
        }
    }
    attach(c, gen);
    for (auto& p : plan) {
        if (!createSubscription(*c, p.rate, p.sub, err)) return false;
        if (p.requests.empty()) continue;
        Response r;
        if (!c->call(type::CreateMonitoredItemsResponse,
                     [&](const RequestHeader& h) { return encodeCreateMonitoredItems(h, p.sub.id, p.requests); }, r,
                     err))
            return false;
        if (r.monitored.size() != p.requests.size()) {
            err = {status::BadUnexpectedError, "resposta de monitoração com quantidade errada de itens"};
            return false;
        }
        p.results = std::move(r.monitored);
    }
    {
        std::lock_guard lk(mu_);
        if (closing_) return false;
        if (connDead_) {
            err = downWhy_;
            return false;
        }
        for (auto& p : plan) {
            Group& g = groups_.at(p.handle);
            g.subscriptionId = p.sub.id;
            g.interval = p.sub.interval;
            g.keepAliveCount = p.sub.keepAliveCount;
            // heardNs stays as the old session left it: nothing of the new
            // one has been heard yet.
            for (size_t k = 0; k < p.items.size(); ++k) {
                Item& item = items_.at(p.items[k]);
                const MonitoredResult& m = p.results[k];
                item.monitoredId = status::isBad(m.status) ? 0 : m.id;
                if (status::isBad(m.status)) {
                    // Gone from the restarted server: reads say so.
                    item.last = {};
                    item.last.status = m.status;
                    item.unread = true;
                }
            }
        }
        conn_ = c;
        up_ = true;
        ++reconnects_;
    }
    cv_.notify_all();
    return true;
}

int Link::addGroup(const std::string& name, double rateMs, double& grantedMs, Failure& err) {
    std::lock_guard cfg(cfgMu_);
    auto c = current(err);
    if (!c) return -1;
    Group g;
    g.name = name;
    g.requestedRate = rateMs;
    grantedMs = rateMs;
    if (buffered_) {
        Subscription sub;
        if (!createSubscription(*c, rateMs, sub, err)) return -1;
        g.subscriptionId = sub.id;
        g.interval = sub.interval;
        g.keepAliveCount = sub.keepAliveCount;
        g.heardNs = monotonicNs();
        grantedMs = sub.interval;
    }
    std::lock_guard lk(mu_);
    int handle = nextGroup_++;
    groups_[handle] = std::move(g);
    return handle;
}

int Link::addItem(int group, const std::string& name, Failure& err) {
    auto parsed = NodeId::parse(name);
    if (!parsed) {
        err = {status::BadNodeIdInvalid, "nome de item inválido: \"" + name + "\""};
        return -1;
    }
    std::lock_guard cfg(cfgMu_);
    uint32_t subscription = 0;
    {
        std::lock_guard lk(mu_);
        auto g = groups_.find(group);
        if (g == groups_.end()) {
            err = {status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group)};
            return -1;
        }
        subscription = g->second.subscriptionId;
    }
    auto c = current(err);
    if (!c) return -1;

    Item item;
    item.group = group;
    item.name = name;
    item.node = *parsed;
    Response r;
    if (!readNode(*c, item.node, {}, r, err)) return -1;
    NodeId base;
    std::string range;
    // A PLC may publish the data as one array node: "X[i]" is then element
    // i of X when no node of that exact name exists.
    if ((firstBad(r) & 0xFFFF0000u) == status::BadNodeIdUnknown && splitIndex(item.node, base, range)) {
        Response whole;
        if (!readNode(*c, base, range, whole, err)) return -1;
        if (!status::isBad(whole.values[0].status)) {
            item.node = base;
            item.range = range;
            r = std::move(whole);
        }
    }
    if (uint32_t bad = firstBad(r)) {
        err = {bad, "item " + name + " recusado pelo servidor: " + statusName(bad)};
        return -1;
    }
    NodeId typeId;
    if (r.values[0].hasValue && r.values[0].value.type == kNodeId) {
        if (auto t = NodeId::parse(r.values[0].value.s)) typeId = *t;
    }
    item.last = r.values[1];
    if (!item.range.empty()) unwrapSlice(item.last);
    item.dataType = builtinTypeOf(typeId, item.last.value);
    if (item.last.value.array) {
        err = {status::BadTypeMismatch, "o item " + name + " é uma lista de " + std::to_string(item.last.value.length) +
                                            " elementos; nomeie um elemento, como " + name + "[0]"};
        return -1;
    }
    if (!carriable(item.dataType) || !carriable(item.last.value.type)) {
        err = {status::BadTypeMismatch, "o item " + name + " tem um tipo de dado que a biblioteca não transporta (" +
                                            std::to_string(int(carriable(item.dataType) ? item.last.value.type
                                                                                         : item.dataType)) +
                                            ": estrutura ou variante)"};
        return -1;
    }

    int handle;
    {
        std::lock_guard lk(mu_);
        handle = nextItem_++;
        items_[handle] = item;
    }
    if (buffered_) {
        Response m;
        bool ok = c->call(type::CreateMonitoredItemsResponse,
                          [&](const RequestHeader& h) {
                              return encodeCreateMonitoredItems(h, subscription,
                                                                {{item.node, uint32_t(handle), 0, item.range}});
                          },
                          m, err);
        if (ok && (m.monitored.size() != 1 || status::isBad(m.monitored[0].status))) {
            uint32_t s = m.monitored.empty() ? status::BadUnexpectedError : m.monitored[0].status;
            err = {s, "o servidor recusou monitorar " + name + ": " + statusName(s)};
            ok = false;
        }
        std::lock_guard lk(mu_);
        if (!ok) {
            items_.erase(handle);
            return -1;
        }
        items_.at(handle).monitoredId = m.monitored[0].id;
    }
    std::lock_guard lk(mu_);
    groups_.at(group).items.push_back(handle);
    return handle;
}

bool Link::stale(const Group& g, int64_t now) const {
    if (!buffered_ || g.interval <= 0) return false;
    double limitMs = g.interval * std::max<uint32_t>(1, g.keepAliveCount) + std::max(500.0, g.interval);
    return double(now - g.heardNs) > limitMs * 1e6;
}

bool Link::read(int group, int item, DataValue& out, Failure& err) {
    NodeId node;
    std::string range;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lk(mu_);
        auto it = items_.find(item);
        if (it == items_.end() || it->second.group != group) {
            err = {status::BadInvalidArgument, "item desconhecido: " + std::to_string(item)};
            return false;
        }
        if (!up_) {
            err = downFailure();
            return false;
        }
        if (buffered_) {
            out = it->second.last;
            // A subscription silent past its keep-alive may hide a change,
            // and a value kept across a repair may be long gone.
            if ((!it->second.fresh || stale(groups_.at(group), monotonicNs())) && status::isGood(out.status))
                out.status = status::UncertainLastUsableValue;
            it->second.unread = false;
            return true;
        }
        node = it->second.node;
        range = it->second.range;
        c = conn_;
    }
    Response r;
    if (!c->call(type::ReadResponse, [&](const RequestHeader& h) { return encodeRead(h, {{node, attr::Value, range}}); },
                 r, err))
        return false;
    if (r.values.size() != 1) {
        err = {status::BadUnexpectedError, "resposta de leitura com quantidade errada de valores"};
        return false;
    }
    out = r.values[0];
    if (!range.empty()) unwrapSlice(out);
    return true;
}

bool Link::readDirect(int group, const std::vector<int>& items, std::vector<DataValue>& out, Failure& err) {
    std::vector<ReadValueId> nodes;
    std::vector<bool> fatia;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lk(mu_);
        for (int item : items) {
            auto it = items_.find(item);
            if (it == items_.end() || it->second.group != group) {
                err = {status::BadInvalidArgument, "item desconhecido: " + std::to_string(item)};
                return false;
            }
            nodes.push_back({it->second.node, attr::Value, it->second.range});
            fatia.push_back(!it->second.range.empty());
        }
        if (!up_) {
            err = downFailure();
            return false;
        }
        for (int item : items) items_[item].unread = false;
        c = conn_;
    }
    Response r;
    if (!c->call(type::ReadResponse, [&](const RequestHeader& h) { return encodeRead(h, nodes); }, r, err))
        return false;
    if (r.values.size() != nodes.size()) {
        err = {status::BadUnexpectedError, "resposta de leitura com quantidade errada de valores"};
        return false;
    }
    out = std::move(r.values);
    for (size_t i = 0; i < out.size(); ++i)
        if (fatia[i]) unwrapSlice(out[i]);
    return true;
}

bool Link::write(int group, int item, const OpcVariant& value, Failure& err) {
    NodeId node;
    std::string range;
    uint8_t dataType;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lk(mu_);
        auto it = items_.find(item);
        if (it == items_.end() || it->second.group != group) {
            err = {status::BadInvalidArgument, "item desconhecido: " + std::to_string(item)};
            return false;
        }
        node = it->second.node;
        range = it->second.range;
        dataType = it->second.dataType;
        if (!up_) {
            err = downFailure();
            return false;
        }
        c = conn_;
    }
    Value v;
    uint32_t rc = fromVariant(value, dataType, v);
    if (rc != status::Good) {
        err = {rc, "valor não convertível para o tipo do item " + node.toString()};
        return false;
    }
    v.array = !range.empty();
    Response r;
    int64_t sentNs = 0;
    bool ok = c->call(type::WriteResponse, [&](const RequestHeader& h) { return encodeWrite(h, node, v, range); }, r,
                      err, &sentNs);
    if (sentNs) {
        std::lock_guard lk(mu_);
        auto it = items_.find(item);
        if (it != items_.end()) it->second.writeNs = sentNs;
    }
    if (!ok) return false;
    uint32_t s = r.results.size() == 1 ? r.results[0] : status::BadUnexpectedError;
    if (status::isBad(s)) {
        err = {s, "o servidor recusou a escrita em " + node.toString() + ": " + statusName(s)};
        return false;
    }
    return true;
}

bool Link::removeItem(int group, int item, Failure& err) {
    std::lock_guard cfg(cfgMu_);
    uint32_t subscription = 0, monitored = 0;
    {
        std::lock_guard lk(mu_);
        auto it = items_.find(item);
        if (it == items_.end() || it->second.group != group) {
            err = {status::BadInvalidArgument, "item desconhecido: " + std::to_string(item)};
            return false;
        }
        monitored = it->second.monitoredId;
        items_.erase(it);
        auto& v = groups_.at(group).items;
        v.erase(std::remove(v.begin(), v.end(), item), v.end());
        subscription = groups_.at(group).subscriptionId;
        cv_.notify_all();  // a waiter on it fails
    }
    // The local item is gone either way; the server side may fail to follow.
    auto c = current(err);
    if (!c) return false;
    if (!buffered_ || !monitored) return true;
    Response r;
    return c->call(type::DeleteMonitoredItemsResponse,
                   [&](const RequestHeader& h) { return encodeDeleteMonitoredItems(h, subscription, {monitored}); }, r,
                   err);
}

bool Link::removeGroup(int group, Failure& err) {
    std::lock_guard cfg(cfgMu_);
    uint32_t subscription = 0;
    {
        std::lock_guard lk(mu_);
        auto g = groups_.find(group);
        if (g == groups_.end()) {
            err = {status::BadInvalidArgument, "grupo desconhecido: " + std::to_string(group)};
            return false;
        }
        for (int item : g->second.items) items_.erase(item);
        subscription = g->second.subscriptionId;
        groups_.erase(g);
        cv_.notify_all();
    }
    auto c = current(err);
    if (!c) return false;
    if (!buffered_) return true;
    c->removeSubscription();
    Response r;
    return c->call(type::DeleteSubscriptionsResponse,
                   [&](const RequestHeader& h) { return encodeDeleteSubscriptions(h, {subscription}); }, r, err);
}

int Link::itemCount(int group) const {
    std::lock_guard lk(mu_);
    auto g = groups_.find(group);
    return g == groups_.end() ? -1 : int(g->second.items.size());
}

int Link::itemAt(int group, int index, std::string& name) const {
    std::lock_guard lk(mu_);
    auto g = groups_.find(group);
    if (g == groups_.end() || index < 0 || size_t(index) >= g->second.items.size()) return -1;
    int handle = g->second.items[size_t(index)];
    name = items_.at(handle).name;
    return handle;
}

int Link::waitChange(int group, int item, int timeoutMs) {
    if (!buffered_) return OPC_WAIT_FAILED;
    std::unique_lock lk(mu_);
    auto known = [&] {
        auto it = items_.find(item);
        return it != items_.end() && it->second.group == group ? &it->second : nullptr;
    };
    if (!known()) return OPC_WAIT_FAILED;
    // While the link is down the caller sleeps on, and the first value
    // after the repair wakes it once the repair is complete: values of the
    // first groups arrive while later ones are still being rebuilt (or in an
    // attempt that then fails), and a caller woken then would find every
    // call failing.
    auto done = [&] {
        const Item* it = known();
        return cancelled_ || closing_ || !it || (up_ && it->unread);
    };
    if (timeoutMs < 0) cv_.wait(lk, done);
    else cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), done);
    if (cancelled_ || closing_) return OPC_WAIT_CANCELLED;
    const Item* it = known();
    if (!it) return OPC_WAIT_FAILED;
    return up_ && it->unread ? OPC_WAIT_CHANGED : OPC_WAIT_TIMEOUT;
}

int Link::waitAnyChange(int group, const std::vector<int>& items, int timeoutMs) {
    if (!buffered_) return OPC_WAIT_FAILED;
    std::unique_lock lk(mu_);
    auto conhecidos = [&] {
        for (int item : items) {
            auto it = items_.find(item);
            if (it == items_.end() || it->second.group != group) return false;
        }
        return !items.empty();
    };
    if (!conhecidos()) return OPC_WAIT_FAILED;
    auto algumNovo = [&] {
        for (int item : items) {
            auto it = items_.find(item);
            if (it != items_.end() && it->second.unread) return true;
        }
        return false;
    };
    auto done = [&] { return cancelled_ || closing_ || !conhecidos() || (up_ && algumNovo()); };
    if (timeoutMs < 0) cv_.wait(lk, done);
    else cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), done);
    if (cancelled_ || closing_) return OPC_WAIT_CANCELLED;
    if (!conhecidos()) return OPC_WAIT_FAILED;
    return up_ && algumNovo() ? OPC_WAIT_CHANGED : OPC_WAIT_TIMEOUT;
}

int Link::reconnects() const {
    std::lock_guard lk(mu_);
    return reconnects_;
}

int Link::waitReconnect(int32_t& known, int timeoutMs) {
    std::unique_lock lk(mu_);
    auto done = [&] { return closing_ || (up_ && reconnects_ > known); };
    if (timeoutMs < 0) cv_.wait(lk, done);
    else cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), done);
    const bool closing = closing_;
    const bool repaired = up_ && reconnects_ > known;
    known = reconnects_;
    if (closing) return OPC_WAIT_CANCELLED;
    return repaired ? OPC_WAIT_CHANGED : OPC_WAIT_TIMEOUT;
}

void Link::cancelWaits() {
    {
        std::lock_guard lk(mu_);
        cancelled_ = true;
    }
    cv_.notify_all();
}

bool Link::times(int group, int item, int64_t& changeNs, int64_t& writeNs) const {
    std::lock_guard lk(mu_);
    auto it = items_.find(item);
    if (it == items_.end() || it->second.group != group) return false;
    changeNs = it->second.changeNs;
    writeNs = it->second.writeNs;
    return true;
}

bool Link::close(Failure& why) {
    std::call_once(closeOnce_, [this] {
        std::shared_ptr<Connection> c;
        {
            std::lock_guard lk(mu_);
            closedUp_ = up_ && conn_ && conn_->healthy(&closedWhy_);
            if (!up_) closedWhy_ = downFailure();
            closing_ = true;
            cancelled_ = true;
            up_ = false;
            c = std::move(conn_);
        }
        cv_.notify_all();
        // The healthy connection first, so its session is closed politely;
        // then the signal that aborts a reconnection in progress.
        if (c) c->close();
        c.reset();
        if (wakeFd_ >= 0) {
            uint64_t one = 1;
            (void)!::write(wakeFd_, &one, sizeof one);
        }
        if (supervisor_.joinable()) supervisor_.join();
    });
    why = closedWhy_;
    return closedUp_;
}

}  // namespace zelta::opc

// One connection as the caller sees it: groups and items with handles that
// stay valid while a background thread replaces a failed Connection (new
// channel, session, subscriptions and monitored items), the buffered values
// and the per-item change marks that waiters sleep on.
#pragma once

#include "OpcClient.h"
#include "UaConnection.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zelta::opc {

class Link {
public:
    // Fails when the first connection cannot be made; later failures are
    // repaired in the background.
    static std::shared_ptr<Link> open(const std::string& url, const ConnectOptions& opt, bool buffered, Failure& err);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // rateMs 0 asks for the server's fastest rate; grantedMs gets what it gave.
    int addGroup(const std::string& name, double rateMs, double& grantedMs, Failure& err);
    int addItem(int group, const std::string& name, Failure& err);
    // The buffered value (a quiet subscription makes it Uncertain) or one
    // read from the server. Clears the item's change mark.
    bool read(int group, int item, DataValue& out, Failure& err);
    // Several items read from the server in one request, also on a buffered
    // link. Their change marks are cleared when the request leaves (the
    // answer is at least as fresh); buffered values are left alone.
    bool readDirect(int group, const std::vector<int>& items, std::vector<DataValue>& out, Failure& err);
    bool write(int group, int item, const OpcVariant& value, Failure& err);
    bool removeItem(int group, int item, Failure& err);
    bool removeGroup(int group, Failure& err);
    int itemCount(int group) const;                             // -1: unknown group
    int itemAt(int group, int index, std::string& name) const;  // handle or -1

    int waitChange(int group, int item, int timeoutMs);  // OPC_WAIT_*
    // Any of the items (all of the group) with an unread change.
    int waitAnyChange(int group, const std::vector<int>& items, int timeoutMs);
    void cancelWaits();
    bool up() const;
    // Repairs completed so far (0 until the first reconnection).
    int reconnects() const;
    // Sleeps until the link is up after more repairs than known, then sets
    // known to the repairs so far (also on timeout). Not woken by
    // cancelWaits: only close() ends it early (OPC_WAIT_CANCELLED).
    int waitReconnect(int32_t& known, int timeoutMs);
    bool times(int group, int item, int64_t& changeNs, int64_t& writeNs) const;

    // Stops the repair, wakes every waiter and closes the connection. False
    // (with why) when the link was down at that moment.
    bool close(Failure& why);

private:
    struct Item {
        int group = 0;
        std::string name;
        NodeId node;
        std::string range;  // index range into an array node, "" for a whole node
        uint8_t dataType = kNull;
        uint32_t monitoredId = 0;
        DataValue last;
        // last came from the current session; after a repair the value kept
        // from before reads Uncertain until the new subscription reports it.
        bool fresh = true;
        bool unread = false;
        int64_t changeNs = 0, writeNs = 0;
    };
    struct Group {
        std::string name;
        double requestedRate = 0;
        uint32_t subscriptionId = 0;
        double interval = 0;
        uint32_t keepAliveCount = 0;
        int64_t heardNs = 0;  // last Publish answer of its subscription (any session)
        std::vector<int> items;
    };
    struct Subscription {
        uint32_t id = 0;
        double interval = 0;
        uint32_t keepAliveCount = 0;
    };

    Link(const std::string& url, const ConnectOptions& opt, bool buffered);
    void attach(const std::shared_ptr<Connection>& c, uint64_t gen);
    void onChanges(uint64_t gen, uint32_t subscriptionId, const std::vector<ItemChange>& changes, int64_t ns);
    void onDead(uint64_t gen, const Failure& why);
    void supervise();
    bool rebuild(const std::shared_ptr<Connection>& c, Failure& err);
    bool createSubscription(Connection& c, double rateMs, Subscription& out, Failure& err);
    // The connection to use, or null with the reason when the link is down.
    std::shared_ptr<Connection> current(Failure& err) const;
    Failure downFailure() const;  // under mu_
    bool stale(const Group& g, int64_t now) const;

    const std::string url_;
    ConnectOptions opt_;
    const bool buffered_;
    int wakeFd_ = -1;  // eventfd: aborts a reconnection attempt on close

    std::mutex cfgMu_;  // adding, removing and rebuilding are serialised

    mutable std::mutex mu_;
    std::condition_variable cv_;  // waiters and the supervisor
    std::shared_ptr<Connection> conn_;
    uint64_t gen_ = 0;  // callbacks of replaced connections are ignored
    int reconnects_ = 0;
    bool up_ = false;
    bool connDead_ = false;
    bool closing_ = false;
    bool cancelled_ = false;
    Failure downWhy_;          // what brought the link down
    std::string lastAttempt_;  // why the last reconnection attempt failed
    std::map<int, Group> groups_;
    std::unordered_map<int, Item> items_;
    int nextGroup_ = 1;
    int nextItem_ = 1;

    std::thread supervisor_;
    std::once_flag closeOnce_;
    bool closedUp_ = false;
    Failure closedWhy_;
};

}  // namespace zelta::opc

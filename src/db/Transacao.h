#pragma once
// A unit of work on the shared connection that no other thread may split:
// the scope holds the connection's lock from BEGIN to its end, commits on
// commit() and rolls back when it ends without one (also while an exception
// unwinds). Statements of the same thread run normally inside it.
//
// A scope opened inside another one on the same connection is a savepoint:
// its commit() releases it, its end without commit rolls back to it; the
// outer scope decides the whole. A connection lost inside a scope is never
// silently replaced: every statement (and commit) raises until the
// outermost scope ends.
//
// `aoIniciar`, a fixed statement without values (a SET LOCAL, a
// set_config), is sent with the BEGIN (or SAVEPOINT) in the same round trip.
//
// Keep scopes short: never wait for a device, a label, the operator or the
// main thread (an error dialog, a message) inside one.
#include "db/Database.h"

#include <QString>
#include <mutex>

namespace zelta::db {

class Transacao {
public:
    explicit Transacao(Database &db, const char *aoIniciar = nullptr);
    explicit Transacao(const QString &databaseName = QStringLiteral("Data_Base"), const char *aoIniciar = nullptr);
    ~Transacao();
    Transacao(const Transacao &) = delete;
    Transacao &operator=(const Transacao &) = delete;

    // Makes the work permanent (the outermost scope) or keeps it in the
    // enclosing one (a savepoint). Raises DatabaseError when the server
    // refuses, and with SQLSTATE 25P02 when an earlier failure inside the
    // transaction made the server roll it back instead. A session lost
    // before the COMMIT raises 08003 (nothing stored); one lost while it
    // ran raises 08007: the outcome is unknown, so look before redoing.
    void commit();

    bool aninhada() const { return nivel_ > 1; }

private:
    void desfazer() noexcept;
    std::string nomeSavepoint() const;

    Database &db_;
    std::unique_lock<std::recursive_mutex> trava_;
    int nivel_ = 0;
    bool aberta_ = false;
};

} // namespace zelta::db

#pragma once
// The module's database component: one PostgreSQL connection under a
// database name that queries look up ("Data_Base", matched without regard to
// case). It either adopts a caller's open PGconn* (the host's session; never
// closed here) or opens its own from a NAME=value parameter list, running
// the after-connect hook each time it does. One connection serves every
// thread: each statement runs under the component's lock, and a unit of
// work that must not be split runs in a transaction scope (Transacao.h).
//
// A lost connection (DatabaseError::conexaoPerdida) is never used again: the
// next statement outside a transaction scope opens an own connection from
// the parameter list, also when the lost one was the adopted handle.
//
// Statements run again are prepared: the second time a text (with the same
// parameter types) runs on a session, it is prepared there under a name of
// its own and from then on only executed, so the server neither parses nor,
// once it settles on a generic plan, plans it again. The names belong to the
// session: a new session (reconnection, another handle) starts without them.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

namespace zelta::db {

struct PGresultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, PGresultDeleter>;

// How long the component waits for the server. Read from the deployment
// settings ([banco] tempo_conexao in seconds, tempo_comando in
// milliseconds); 0 means no limit.
struct TemposBanco {
    int conexaoSegundos = 10;
    int comandoMs = 30000;

    // The settings of the default deployment file (defaults where missing).
    static TemposBanco daConfiguracao();
    static TemposBanco daConfiguracao(const QString &arquivo);
};

// Pace of aguardarDisponivel: the first attempt at once, the next after
// `inicial`, each pause twice the last, up to `maximo`.
struct RitmoEspera {
    std::chrono::milliseconds inicial{500};
    std::chrono::milliseconds maximo{8000};
};

// One attempt of aguardarDisponivel, as its report sees it.
struct TentativaBanco {
    int numero = 0;                        // 1, 2, ...
    bool respondeu = false;                // the database answered: the wait is over
    QString erro;                          // why not: the failure's message (never a password)
    QString sqlstate;                      // and its SQLSTATE
    std::chrono::milliseconds proxima{0};  // pause before the next attempt (0 once it answered)
};

// One bound value in PostgreSQL's text protocol.
struct BoundValue {
    Oid type = 0;        // 0 lets the server infer it from the context
    bool isNull = true;
    std::string text;
};

class Database {
public:
    explicit Database(const QString &databaseName = QStringLiteral("Data_Base"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The registered component for a name (case-insensitive); raises when
    // there is none.
    static Database &byName(const QString &databaseName);
    static Database *findByName(const QString &databaseName);

    const QString &databaseName() const { return databaseName_; }

    // NAME=value lines. Replacing them is refused while a handle is installed.
    QStringList params() const;
    void setParams(const QStringList &lines);
    // Value of the first line with that name (case-insensitive); empty if none.
    QString paramValue(const QString &name) const;

    // Timeouts for the next connections (and the sessions they prepare).
    void setTempos(const TemposBanco &t);
    TemposBanco tempos() const;

    using AfterConnect = std::function<void(Database &)>;
    void setAfterConnect(AfterConnect hook);

    // Adopts a connection it does not own (nullptr takes it away). No hook
    // runs. Once the adopted session is lost it is set aside, never closed
    // nor reset here (it is the caller's), and an own connection replaces it.
    void setHandle(PGconn *conn);
    // The connection in use: the adopted one, or the own one (also the one
    // that replaced a lost adopted handle).
    PGconn *handle() const;
    bool connected() const;
    bool ownsConnection() const;

    // Connects from the parameter list when not connected (or when the
    // connection was lost): "SERVER NAME" is a libpq connection string or
    // URI, "USER NAME" and "PASSWORD" the account; without a PASSWORD line,
    // the password of a lost adopted handle is used (the host leaves secrets
    // out of the parameters). The slow connect runs outside the lock unless
    // the calling thread already holds it.
    void open();
    // Drops the connection: closes an own one, forgets an adopted one.
    void close();

    // Runs one statement under the lock; raises DatabaseError on failure.
    // A SELECT, INSERT, UPDATE, DELETE, WITH or VALUES statement run a second
    // time on the session is prepared (see above) unless `preparavel` is
    // false; every other statement (DDL, SET, CALL) runs unprepared.
    ResultPtr execute(const std::string &sql, const std::vector<BoundValue> &values, bool preparavel = true);
    // Runs a script of several statements (simple protocol, no parameters).
    void executeScript(const std::string &sql);

    // Blocks until the database answers a statement again: an attempt at
    // once, then after pauses growing as `ritmo` says; each attempt's
    // outcome goes to `relato` (on this thread). True once it answered;
    // false as soon as `parada` asks to stop (a pause or a connect under way
    // is cut short; a statement already sent is answered first). A failure
    // that is not a lost connection (a refused login hook, say) is raised.
    // Called outside any transaction scope of this thread.
    using Relato = std::function<void(const TentativaBanco &)>;
    bool aguardarDisponivel(std::stop_token parada, const Relato &relato = {}, RitmoEspera ritmo = {});

    // True while a transaction scope is open on this connection (any
    // thread's; reading it never waits for the lock).
    bool emTransacao() const { return nivelTransacao_.load() > 0; }

    // Round trips to the server so far on this component: statements,
    // scripts, transaction control (BEGIN, COMMIT, ROLLBACK, savepoints) and
    // preparations count one each. What a box costs, for the benchmarks.
    uint64_t comandos() const { return comandos_.load(std::memory_order_relaxed); }

    // Statements prepared on the current session (0 after a new session).
    size_t preparadas() const;
    // Whether statements run again are prepared: [banco] preparar_comandos
    // of the deployment settings (default 1; 0 where a pooler between the
    // station and the server does not keep a session's prepared statements).
    void setPrepararComandos(bool sim);
    bool prepararComandos() const;

private:
    friend class Transacao;

    PGconn *checkedConnection();           // caller holds the lock
    bool sessaoViva();                     // caller holds the lock
    void esquecerConexaoPerdida();         // caller holds the lock
    [[noreturn]] void falhou(const PGresult *r, PGconn *c); // raises; marks a lost session; caller holds the lock
    void prepareSession(PGconn *conn, int statementTimeoutMs); // encoding, date style, timeout
    void connectIfNeeded();                // before taking the lock
    void abrir(const std::stop_token &parada); // open(), its connect cut short by `parada`
    ResultPtr runSimple(const char *sql);  // caller holds the lock
    // The result of a statement just sent (`enviado`: PQsend* succeeded),
    // cancelled after `prazoMs` (57014); the session taken as lost when not
    // even the cancel is answered. Caller holds the lock.
    ResultPtr comPrazo(PGconn *c, int prazoMs, bool enviado);
    void contar() { comandos_.fetch_add(1, std::memory_order_relaxed); }
    void novaSessao();                     // conn_ changed: the session's prepared names are gone; caller holds the lock
    // The session's name for a statement run before, preparing it now when
    // this is its second run; empty: run it unprepared. Caller holds the lock.
    const std::string *nomePreparado(PGconn *c, const std::string &sql, const std::vector<Oid> &tipos);

    QString databaseName_;
    mutable std::recursive_mutex mutex_;
    QStringList params_;
    AfterConnect afterConnect_;
    PGconn *conn_ = nullptr;
    bool owned_ = false;
    bool inAfterConnect_ = false;
    bool perdida_ = false;                 // a statement met the session lost: never used again
    std::string senhaReserva_;             // a lost adopted handle's password, for its replacement
    TemposBanco tempos_;
    std::atomic<uint64_t> comandos_{0};
    // Statements of the current session, by text and parameter types: how
    // often each ran and, once prepared, its name there.
    struct Preparo {
        unsigned execucoes = 0;
        std::string nome;
    };
    std::map<std::pair<std::string, std::vector<Oid>>, Preparo> preparos_;
    size_t preparadas_ = 0;
    bool preparar_ = true;
    std::atomic<int> nivelTransacao_{0};   // open scopes (outer + savepoints); changed under the lock
};

} // namespace zelta::db

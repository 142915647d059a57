#include "db/Database.h"

#include "core/Configuracao.h"
#include "core/Erro.h"
#include "db/DatabaseError.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <condition_variable>
#include <map>
#include <poll.h>
#include <string_view>
#include <vector>

namespace zelta::db {
namespace {

// Names compare without regard to case, and without building new strings:
// every statement looks its database up.
struct SemCaixa {
    bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};

// Made on first use and never destroyed: a Database owned by a global or a
// static (a host's, a benchmark's) is destroyed at exit in an order nobody
// controls, and its destructor still erases its name from here.
struct Registro {
    std::mutex mutex;
    std::map<QString, Database *, SemCaixa> nomes;
};
Registro &registro() {
    static Registro *const r = new Registro;
    return *r;
}

QString key(const QString &name) { return name.trimmed(); }

bool resultOk(const PGresult *r) {
    if (!r) return false;
    const auto st = PQresultStatus(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
}

int inteiroNaoNegativo(const QString &texto, int padrao) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok && v >= 0 ? v : padrao;
}

} // namespace

TemposBanco TemposBanco::daConfiguracao() { return daConfiguracao(Configuracao::arquivoPadrao()); }

TemposBanco TemposBanco::daConfiguracao(const QString &arquivo) {
    const Configuracao c(arquivo);
    TemposBanco t;
    t.conexaoSegundos = inteiroNaoNegativo(c.valor(QStringLiteral("banco/tempo_conexao")), t.conexaoSegundos);
    t.comandoMs = inteiroNaoNegativo(c.valor(QStringLiteral("banco/tempo_comando")), t.comandoMs);
    return t;
}

Database::Database(const QString &databaseName)
    : databaseName_(databaseName), tempos_(TemposBanco::daConfiguracao()),
      preparar_(Configuracao().valor(QStringLiteral("banco/preparar_comandos")).trimmed() != QLatin1String("0")) {
    Registro &r = registro();
    std::lock_guard lock(r.mutex);
    auto [it, inserted] = r.nomes.emplace(key(databaseName), this);
    if (!inserted) throw zelta::Erro(QStringLiteral("Nome de banco de dados duplicado: %1").arg(databaseName));
}

Database::~Database() {
    {
        Registro &r = registro();
        std::lock_guard lock(r.mutex);
        auto it = r.nomes.find(key(databaseName_));
        if (it != r.nomes.end() && it->second == this) r.nomes.erase(it);
    }
    close();
}

Database *Database::findByName(const QString &databaseName) {
    Registro &r = registro();
    std::lock_guard lock(r.mutex);
    auto it = r.nomes.find(databaseName);
    if (it == r.nomes.end()) it = r.nomes.find(key(databaseName));
    return it == r.nomes.end() ? nullptr : it->second;
}

Database &Database::byName(const QString &databaseName) {
    if (Database *db = findByName(databaseName)) return *db;
    throw zelta::Erro(QStringLiteral("Banco de dados '%1' não encontrado").arg(databaseName));
}

QStringList Database::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void Database::setParams(const QStringList &lines) {
    std::lock_guard lock(mutex_);
    if (conn_) throw zelta::Erro(QStringLiteral("Os parâmetros do banco de dados só podem ser alterados sem conexão"));
    params_ = lines;
}

QString Database::paramValue(const QString &name) const {
    std::lock_guard lock(mutex_);
    for (const QString &line : params_) {
        const qsizetype eq = line.indexOf(u'=');
        const QString n = eq < 0 ? line : line.left(eq);
        if (n.compare(name, Qt::CaseInsensitive) == 0) return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return {};
}

void Database::setTempos(const TemposBanco &t) {
    std::lock_guard lock(mutex_);
    tempos_ = t;
}

TemposBanco Database::tempos() const {
    std::lock_guard lock(mutex_);
    return tempos_;
}

void Database::setAfterConnect(AfterConnect hook) {
    std::lock_guard lock(mutex_);
    afterConnect_ = std::move(hook);
}

void Database::setHandle(PGconn *conn) {
    std::lock_guard lock(mutex_);
    if (conn_ && owned_) PQfinish(conn_);
    conn_ = conn;
    owned_ = false;
    perdida_ = false;
    senhaReserva_.clear();
    nivelTransacao_ = 0;
    novaSessao();
    // The host's session keeps its own statement timeout: other work of the
    // host runs on it. Transaction scopes carry ours (SET LOCAL).
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) prepareSession(conn_, 0);
}

PGconn *Database::handle() const {
    std::lock_guard lock(mutex_);
    return conn_;
}

bool Database::connected() const {
    std::lock_guard lock(mutex_);
    return conn_ != nullptr;
}

bool Database::ownsConnection() const {
    std::lock_guard lock(mutex_);
    return conn_ && owned_;
}

void Database::prepareSession(PGconn *conn, int statementTimeoutMs) {
    // Text comes and goes as UTF-8, and date-times are parsed in ISO form.
    if (std::string_view(pg_encoding_to_char(PQclientEncoding(conn))) != "UTF8") PQsetClientEncoding(conn, "UTF8");
    const char *ds = PQparameterStatus(conn, "DateStyle");
    if (!ds || std::string_view(ds).substr(0, 3) != "ISO") {
        contar();
        PQclear(PQexec(conn, "SET DateStyle TO ISO, DMY"));
    }
    if (statementTimeoutMs > 0) {
        // A statement stuck on the server would hold the shared connection's
        // lock from every other thread; 0 leaves the server's own setting.
        const std::string sql = "SET statement_timeout = " + std::to_string(statementTimeoutMs);
        contar();
        ResultPtr r(PQexec(conn, sql.c_str()));
        if (!resultOk(r.get())) throw DatabaseError::fromResult(r.get(), conn);
    }
}

bool Database::sessaoViva() {
    if (!conn_ || perdida_ || PQstatus(conn_) != CONNECTION_OK) return false;
    // A server that went away while the session was idle (a restart, a
    // terminated backend) has closed its end: reading what is pending, its
    // last message and then the end of the stream, tells so without sending
    // anything, so the statement goes to a new session instead of failing.
    // Nothing pending (the usual case) costs one poll.
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (p.fd < 0) return false;
    for (int i = 0; i < 4 && ::poll(&p, 1, 0) > 0; ++i)
        if (!PQconsumeInput(conn_)) break;
    return PQstatus(conn_) == CONNECTION_OK;
}

void Database::esquecerConexaoPerdida() {
    if (owned_) {
        PQfinish(conn_);
    } else if (const char *senha = PQpass(conn_)) {
        // The adopted handle is the host's: set aside, never closed or reset
        // here. Its password (kept out of the session's parameters) serves
        // the connection that replaces it, and stays in memory only.
        senhaReserva_ = senha;
    }
    conn_ = nullptr;
    owned_ = false;
    perdida_ = false;
    novaSessao();
}

void Database::falhou(const PGresult *r, PGconn *c) {
    DatabaseError e = DatabaseError::fromResult(r, c);
    if (e.conexaoPerdida()) perdida_ = true;
    throw e;
}

namespace {

// One host of a connection string, as libpq tries them in turn.
struct AlvoConexao {
    std::string host, hostaddr, port;
};

std::vector<std::string> separarVirgulas(const char *lista) {
    std::vector<std::string> partes;
    if (!lista || !*lista) return partes;
    std::string atual;
    for (const char *c = lista; *c; ++c) {
        if (*c == ',') {
            partes.push_back(atual);
            atual.clear();
        } else {
            atual += *c;
        }
    }
    partes.push_back(atual);
    return partes;
}

// The hosts a started connection will try (its host, hostaddr and port
// lists, as libpq pairs them); one entry or none when there is no list.
std::vector<AlvoConexao> alvosDe(PGconn *c) {
    std::vector<std::string> hosts, enderecos, portas;
    if (PQconninfoOption *opcoes = PQconninfo(c)) {
        for (PQconninfoOption *o = opcoes; o->keyword; ++o) {
            const std::string_view k(o->keyword);
            if (k == "host") hosts = separarVirgulas(o->val);
            else if (k == "hostaddr") enderecos = separarVirgulas(o->val);
            else if (k == "port") portas = separarVirgulas(o->val);
        }
        PQconninfoFree(opcoes);
    }
    const size_t n = std::max(hosts.size(), enderecos.size());
    std::vector<AlvoConexao> alvos;
    for (size_t i = 0; i < n; ++i) {
        AlvoConexao a;
        if (i < hosts.size()) a.host = hosts[i];
        if (i < enderecos.size()) a.hostaddr = enderecos[i];
        if (portas.size() == 1) a.port = portas[0];
        else if (i < portas.size()) a.port = portas[i];
        alvos.push_back(std::move(a));
    }
    return alvos;
}

int segundosDeConexao(PGconn *c) {
    // The timeout in effect: ours, or one written in the connection string.
    int segundos = 0;
    if (PQconninfoOption *opcoes = PQconninfo(c)) {
        for (PQconninfoOption *o = opcoes; o->keyword; ++o)
            if (std::string_view(o->keyword) == "connect_timeout" && o->val) segundos = std::atoi(o->val);
        PQconninfoFree(opcoes);
    }
    if (segundos > 0 && segundos < 2) segundos = 2; // as libpq counts it
    return segundos;
}

enum class FimConexao { pronta, falhou, prazo, parada };

// Drives a started connection to its end, sleeping on its socket and on
// `tubo` (written by a stop request), within `segundos` (0: no limit).
FimConexao conduzir(PGconn *c, int segundos, int tubo, const std::stop_token &parada) {
    if (PQstatus(c) == CONNECTION_BAD) return FimConexao::falhou;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        int espera = -1;
        if (segundos > 0) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
            if (resta.count() <= 0) return FimConexao::prazo;
            espera = int(resta.count());
        }
        if (PQsocket(c) < 0) return FimConexao::falhou;
        pollfd p[2] = {{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0}, {tubo, POLLIN, 0}};
        const int r = ::poll(p, 2, espera);
        if (r < 0 && errno == EINTR) continue;
        if (p[1].revents || parada.stop_requested()) return FimConexao::parada;
        if (r == 0) continue; // the deadline is looked at above
        st = PQconnectPoll(c);
    }
    return st == PGRES_POLLING_OK ? FimConexao::pronta : FimConexao::falhou;
}

// Connects as PQconnectdbParams does, and gives up at once when `parada`
// asks to stop: an attempt to a server that does not answer may take the
// whole connect timeout, and a run told to stop must not wait for it.
// Null when stopped.
//
// A list of hosts (a primary and its standby) is tried host by host, each
// with its own connect timeout as libpq's blocking connect gives it: a
// primary's machine gone silent must not use up the time of the standby
// behind it, or the station would never reach the new primary.
PGconn *conectarInterrompivel(const char *const *keys, const char *const *vals, const std::stop_token &parada) {
    PGconn *c = PQconnectStartParams(keys, vals, 1);
    if (!c || PQstatus(c) == CONNECTION_BAD) return c;
    const int segundos = segundosDeConexao(c);
    const std::vector<AlvoConexao> alvos = alvosDe(c);
    // A stop request writes to a pipe the polls also sleep on.
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
        PQfinish(c);
        return PQconnectdbParams(keys, vals, 1);
    }
    struct FecharTubo {
        int *t;
        ~FecharTubo() {
            ::close(t[0]);
            ::close(t[1]);
        }
    } fechar{tubo};
    std::stop_callback aoParar(parada, [&] { [[maybe_unused]] auto n = ::write(tubo[1], "x", 1); });

    if (alvos.size() <= 1) {
        switch (conduzir(c, segundos, tubo[0], parada)) {
        case FimConexao::pronta:
        case FimConexao::falhou: return c;
        case FimConexao::parada: PQfinish(c); return nullptr;
        case FimConexao::prazo: break;
        }
        // Reported as libpq reports its own.
        PQfinish(c);
        throw DatabaseError(QStringLiteral("timeout expired"), QStringLiteral("08001"));
    }

    // One host at a time: the same options with that host's address and
    // port written after them (later keywords win; empty ones are skipped).
    PQfinish(c);
    std::vector<const char *> k, v;
    for (size_t i = 0; keys[i]; ++i) {
        k.push_back(keys[i]);
        v.push_back(vals[i]);
    }
    const size_t base = k.size();
    QString erros;
    for (const AlvoConexao &alvo : alvos) {
        k.resize(base);
        v.resize(base);
        const std::pair<const char *, const std::string *> extras[] = {
            {"host", &alvo.host}, {"hostaddr", &alvo.hostaddr}, {"port", &alvo.port}};
        for (const auto &[chave, valor] : extras) {
            if (valor->empty()) continue;
            k.push_back(chave);
            v.push_back(valor->c_str());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        PGconn *um = PQconnectStartParams(k.data(), v.data(), 1);
        if (!um) continue;
        const FimConexao fim = conduzir(um, segundos, tubo[0], parada);
        if (fim == FimConexao::pronta) return um;
        if (fim == FimConexao::parada) {
            PQfinish(um);
            return nullptr;
        }
        QString msg = fim == FimConexao::prazo ? QStringLiteral("timeout expired") : QString::fromUtf8(PQerrorMessage(um)).trimmed();
        PQfinish(um);
        const QString onde = QString::fromStdString(alvo.host.empty() ? alvo.hostaddr : alvo.host);
        if (!msg.contains(onde)) msg = onde + QStringLiteral(": ") + msg;
        if (!erros.isEmpty()) erros += u'\n';
        erros += msg;
    }
    throw DatabaseError(erros.isEmpty() ? QStringLiteral("Sem conexão com o banco de dados") : erros, QStringLiteral("08001"));
}

} // namespace

void Database::open() { abrir({}); }

void Database::abrir(const std::stop_token &parada) {
    std::unique_lock lock(mutex_);
    if (conn_) {
        if (sessaoViva()) return;
        // A lost session is never replaced under an open transaction: its
        // work is gone with it, and the scope must learn so.
        if (nivelTransacao_ > 0 || inAfterConnect_) throw DatabaseError::fromConnection(conn_, "08003");
        esquecerConexaoPerdida();
    }
    const QByteArray server = paramValue(QStringLiteral("SERVER NAME")).toUtf8();
    const QByteArray user = paramValue(QStringLiteral("USER NAME")).toUtf8();
    QByteArray password = paramValue(QStringLiteral("PASSWORD")).toUtf8();
    if (password.isEmpty()) password = QByteArray::fromStdString(senhaReserva_);
    const TemposBanco tempos = tempos_;
    // Connecting may take up to the connect timeout: other threads keep the
    // lock meanwhile (unless this thread already held it further out).
    lock.unlock();
    const std::string timeout = std::to_string(tempos.conexaoSegundos);
    // The timeout comes before the connection string, so one written there wins.
    std::vector<const char *> keys{"connect_timeout", "dbname", "client_encoding", "application_name"};
    std::vector<const char *> vals{timeout.c_str(), server.constData(), "UTF8", "zelta-estacao"};
    if (!user.isEmpty()) { keys.push_back("user"); vals.push_back(user.constData()); }
    if (!password.isEmpty()) { keys.push_back("password"); vals.push_back(password.constData()); }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    PGconn *c = parada.stop_possible() ? conectarInterrompivel(keys.data(), vals.data(), parada)
                                       : PQconnectdbParams(keys.data(), vals.data(), 1);
    if (!c) throw DatabaseError(QStringLiteral("Conexão interrompida: pedido de parada"), QStringLiteral("08001"));
    if (PQstatus(c) != CONNECTION_OK) {
        DatabaseError e = DatabaseError::fromConnection(c, "08001");
        PQfinish(c);
        throw e;
    }
    // Server notices (e.g. "already exists, skipping") are not the module's output.
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    try {
        prepareSession(c, tempos.comandoMs);
    } catch (...) {
        PQfinish(c);
        throw;
    }
    lock.lock();
    if (conn_) {
        // Another thread connected meanwhile: its session is the one.
        PQfinish(c);
        return;
    }
    conn_ = c;
    owned_ = true;
    novaSessao();
    if (afterConnect_) {
        inAfterConnect_ = true;
        try {
            afterConnect_(*this);
        } catch (...) {
            // A session left half prepared (wrong role, no company) is not
            // kept: the next statement connects and prepares it anew.
            inAfterConnect_ = false;
            PQfinish(conn_);
            conn_ = nullptr;
            owned_ = false;
            novaSessao();
            throw;
        }
        inAfterConnect_ = false;
    }
}

void Database::close() {
    std::lock_guard lock(mutex_);
    if (conn_ && owned_) PQfinish(conn_);
    conn_ = nullptr;
    owned_ = false;
    perdida_ = false;
    senhaReserva_.clear();
    nivelTransacao_ = 0;
    novaSessao();
}

void Database::connectIfNeeded() {
    {
        std::lock_guard lock(mutex_);
        if (sessaoViva()) return;
        // These cases raise in checkedConnection.
        if (nivelTransacao_ > 0 || inAfterConnect_) return;
    }
    open();
}

PGconn *Database::checkedConnection() {
    if (conn_ && !perdida_ && PQstatus(conn_) == CONNECTION_OK) return conn_;
    // Reached when the session was lost after connectIfNeeded looked, or
    // inside a scope: open() reconnects or raises.
    open();
    return conn_;
}

ResultPtr Database::runSimple(const char *sql) {
    PGconn *c = checkedConnection();
    contar();
    ResultPtr r(PQexec(c, sql));
    if (!resultOk(r.get())) falhou(r.get(), c);
    return r;
}

namespace {

// Statements worth preparing: plain queries and data changes. DDL, SET,
// CALL and the like run once or change the session; they stay unprepared.
bool preparavelPorTexto(const std::string &sql) {
    size_t i = 0;
    const size_t n = sql.size();
    for (;;) {
        while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos) return false;
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos) return false;
            i += 2;
        } else {
            break;
        }
    }
    size_t fim = i;
    while (fim < n && std::isalpha(static_cast<unsigned char>(sql[fim]))) ++fim;
    std::string palavra = sql.substr(i, fim - i);
    for (char &ch : palavra) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return palavra == "select" || palavra == "insert" || palavra == "update" || palavra == "delete" ||
           palavra == "with" || palavra == "values";
}

// A prepared name the session no longer knows (the host deallocated it) or
// whose result columns changed under it (a table altered): run unprepared.
bool preparoPerdido(const PGresult *r) {
    const char *estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!estado) return false;
    const std::string_view e(estado);
    return e == "26000" || (e == "0A000" && std::strstr(PQresultErrorMessage(r), "cached plan") != nullptr);
}

constexpr size_t kMaximoPreparos = 512; // layouts' own SELECTs vary; keep a session's names bounded

} // namespace

void Database::novaSessao() {
    preparos_.clear();
    preparadas_ = 0;
}

void Database::setPrepararComandos(bool sim) {
    std::lock_guard lock(mutex_);
    preparar_ = sim;
}

bool Database::prepararComandos() const {
    std::lock_guard lock(mutex_);
    return preparar_;
}

size_t Database::preparadas() const {
    std::lock_guard lock(mutex_);
    return preparadas_;
}

const std::string *Database::nomePreparado(PGconn *c, const std::string &sql, const std::vector<Oid> &tipos) {
    auto it = preparos_.find({sql, tipos});
    if (it == preparos_.end()) {
        if (preparos_.size() >= kMaximoPreparos) return nullptr; // a run-once statement stays one-shot
        preparos_.emplace(std::make_pair(sql, tipos), Preparo{1, {}});
        return nullptr;
    }
    Preparo &p = it->second;
    if (!p.nome.empty()) return &p.nome;
    if (++p.execucoes < 2) return nullptr;
    // Numbered for the whole process, never reused: two components on one
    // adopted handle never meet each other's names, nor the host's.
    static std::atomic<uint64_t> proximoNome{0};
    std::string nome = "zelta_q" + std::to_string(++proximoNome);
    contar();
    ResultPtr r(PQprepare(c, nome.c_str(), sql.c_str(), int(tipos.size()), tipos.data()));
    if (!resultOk(r.get())) falhou(r.get(), c);
    p.nome = std::move(nome);
    ++preparadas_;
    return &p.nome;
}

ResultPtr Database::comPrazo(PGconn *c, int prazoMs, bool enviado) {
    if (!enviado) return ResultPtr(PQgetResult(c)); // null: falhou reads the connection's message
    using Relogio = std::chrono::steady_clock;
    auto limite = Relogio::now() + std::chrono::milliseconds(prazoMs);
    bool cancelado = false;
    while (PQisBusy(c)) {
        const auto resta = std::chrono::ceil<std::chrono::milliseconds>(limite - Relogio::now()).count();
        pollfd p{PQsocket(c), POLLIN, 0};
        const int k = resta > 0 ? ::poll(&p, 1, int(std::min<long long>(resta, INT_MAX))) : 0;
        if (k < 0 && errno == EINTR) continue;
        if (k > 0) {
            if (!PQconsumeInput(c)) break; // the session broke: the result says so
            continue;
        }
        if (k < 0 || cancelado) {
            // The socket failed, or not even the cancel was answered: the
            // session is taken as lost (set aside, never closed here: it is
            // the host's) and the lock is freed.
            perdida_ = true;
            throw DatabaseError(QStringLiteral("O servidor não respondeu ao cancelamento do comando"),
                                QStringLiteral("08006"));
        }
        // As the server's statement_timeout would; the server's answer comes
        // next, within as long again.
        if (PGcancel *pedido = PQgetCancel(c)) {
            char erro[256];
            PQcancel(pedido, erro, sizeof erro);
            PQfreeCancel(pedido);
        }
        cancelado = true;
        limite = Relogio::now() + std::chrono::milliseconds(std::max(prazoMs, 1000));
    }
    ResultPtr r;
    while (PGresult *proximo = PQgetResult(c)) {
        if (!r || resultOk(r.get())) r.reset(proximo); // the first failure is the statement's
        else PQclear(proximo);
    }
    if (cancelado && r && !resultOk(r.get())) {
        const char *estado = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (estado && std::string_view(estado) == "57014")
            throw DatabaseError(
                QStringLiteral("Comando cancelado: passou do limite de %1 ms ([banco] tempo_comando)").arg(prazoMs),
                QStringLiteral("57014"));
    }
    return r;
}

ResultPtr Database::execute(const std::string &sql, const std::vector<BoundValue> &values, bool preparavel) {
    connectIfNeeded();
    std::lock_guard lock(mutex_);
    PGconn *c = checkedConnection();
    // The host's session keeps its own statement_timeout; outside a scope
    // (which sets ours with SET LOCAL) each statement is held to ours here.
    // On an own session the server's timeout comes first, but it does not
    // cover a statement's commit waiting for a synchronous standby that
    // does not answer: held a second later here.
    int prazo = 0;
    if (nivelTransacao_ == 0 && tempos_.comandoMs > 0) prazo = owned_ ? tempos_.comandoMs + 1000 : tempos_.comandoMs;
    const int n = int(values.size());
    std::vector<Oid> types(values.size());
    std::vector<const char *> texts(values.size());
    for (int i = 0; i < n; ++i) {
        types[i] = values[i].type;
        texts[i] = values[i].isNull ? nullptr : values[i].text.c_str();
    }
    const std::string *nome = preparavel && preparar_ && preparavelPorTexto(sql) ? nomePreparado(c, sql, types) : nullptr;
    if (nome) {
        contar();
        ResultPtr r = prazo > 0 ? comPrazo(c, prazo, PQsendQueryPrepared(c, nome->c_str(), n, texts.data(), nullptr,
                                                                          nullptr, 0))
                                : ResultPtr(PQexecPrepared(c, nome->c_str(), n, texts.data(), nullptr, nullptr, 0));
        if (resultOk(r.get())) return r;
        if (!preparoPerdido(r.get())) falhou(r.get(), c);
        // Forgotten, to be prepared again on its next runs. Inside a
        // transaction the failure aborted it: the scope has to learn so.
        preparos_.erase({sql, types});
        --preparadas_;
        if (nivelTransacao_ > 0 || PQtransactionStatus(c) != PQTRANS_IDLE) falhou(r.get(), c);
    }
    contar();
    ResultPtr r = prazo > 0 ? comPrazo(c, prazo, PQsendQueryParams(c, sql.c_str(), n, types.data(), texts.data(),
                                                                    nullptr, nullptr, 0))
                            : ResultPtr(PQexecParams(c, sql.c_str(), n, types.data(), texts.data(), nullptr, nullptr, 0));
    if (!resultOk(r.get())) falhou(r.get(), c);
    return r;
}

void Database::executeScript(const std::string &sql) {
    connectIfNeeded();
    std::lock_guard lock(mutex_);
    runSimple(sql.c_str());
}

bool Database::aguardarDisponivel(std::stop_token parada, const Relato &relato, RitmoEspera ritmo) {
    {
        // Holding the lock, an open scope can only be this thread's: its
        // lost session never comes back inside it, so the wait would not end.
        std::lock_guard lock(mutex_);
        if (nivelTransacao_ > 0)
            throw zelta::Erro(QStringLiteral("A espera pelo banco de dados não pode correr dentro de uma transação"));
    }
    std::mutex m;
    std::condition_variable_any cv;
    auto pausa = std::max(ritmo.inicial, std::chrono::milliseconds(1));
    for (int numero = 1;; ++numero) {
        if (parada.stop_requested()) return false;
        TentativaBanco t;
        t.numero = numero;
        try {
            abrir(parada);
            if (parada.stop_requested()) return false;
            execute("SELECT 1", {});
            t.respondeu = true;
        } catch (const DatabaseError &e) {
            if (parada.stop_requested()) return false;
            if (!e.conexaoPerdida()) throw;
            t.erro = e.mensagem();
            t.sqlstate = e.sqlstate();
            t.proxima = pausa;
        }
        if (relato) relato(t);
        if (t.respondeu) return true;
        // Sleeps on the stop request: a stop ends the pause at once.
        std::unique_lock l(m);
        if (cv.wait_for(l, parada, pausa, [] { return false; }) || parada.stop_requested()) return false;
        pausa = std::min(pausa * 2, std::max(ritmo.maximo, pausa));
    }
}

} // namespace zelta::db

#include "db/Transacao.h"

#include "core/Erro.h"
#include "db/DatabaseError.h"

#include <cstring>

namespace zelta::db {

Transacao::Transacao(const QString &databaseName, const char *aoIniciar)
    : Transacao(Database::byName(databaseName), aoIniciar) {}

Transacao::Transacao(Database &db, const char *aoIniciar) : db_(db) {
    // Connect first, outside the lock, as any statement does.
    db_.connectIfNeeded();
    trava_ = std::unique_lock(db_.mutex_);
    nivel_ = db_.nivelTransacao_ + 1;
    if (nivel_ == 1) {
        std::string sql = "BEGIN";
        // On the host's session the timeout lives only as long as the scope.
        if (!db_.owned_ && db_.tempos_.comandoMs > 0)
            sql += "; SET LOCAL statement_timeout = " + std::to_string(db_.tempos_.comandoMs);
        if (aoIniciar) sql += std::string("; ") + aoIniciar;
        try {
            db_.runSimple(sql.c_str());
        } catch (...) {
            if (db_.conn_ && !db_.perdida_ && PQstatus(db_.conn_) == CONNECTION_OK &&
                PQtransactionStatus(db_.conn_) != PQTRANS_IDLE) {
                db_.contar();
                PQclear(PQexec(db_.conn_, "ROLLBACK"));
            }
            throw;
        }
    } else {
        std::string sql = "SAVEPOINT " + nomeSavepoint();
        if (aoIniciar) sql += std::string("; ") + aoIniciar;
        db_.runSimple(sql.c_str());
    }
    db_.nivelTransacao_ = nivel_;
    aberta_ = true;
}

Transacao::~Transacao() {
    if (aberta_) desfazer();
}

std::string Transacao::nomeSavepoint() const { return "zelta_escopo_" + std::to_string(nivel_); }

void Transacao::commit() {
    if (!aberta_) throw Erro(QStringLiteral("A transação já foi encerrada"));
    if (nivel_ == 1) {
        // Whatever the server answers, the transaction is over.
        aberta_ = false;
        db_.nivelTransacao_ = 0;
        // A session already lost took the transaction with it: nothing was
        // stored (08003).
        if (!db_.sessaoViva()) throw DatabaseError::fromConnection(db_.conn_, "08003");
        PGconn *c = db_.conn_;
        db_.contar();
        // A COMMIT waiting for a synchronous standby that does not answer is
        // past the server's statement_timeout: held to ours here, its wait
        // cancelled, the server ends it with the work stored on the primary.
        const int prazo = db_.tempos_.comandoMs;
        // Lost while the COMMIT was under way: the server may have made the
        // work permanent before it went. The caller must look.
        const auto desconhecido = [this](const DatabaseError &e) {
            db_.perdida_ = true;
            return DatabaseError(e.mensagem(), QStringLiteral("08007"), e.detalhe(), e.dica());
        };
        ResultPtr r;
        try {
            r = prazo > 0 ? db_.comPrazo(c, prazo, PQsendQuery(c, "COMMIT")) : ResultPtr(PQexec(c, "COMMIT"));
        } catch (const DatabaseError &e) {
            if (e.conexaoPerdida()) throw desconhecido(e);
            throw;
        }
        const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK) {
            DatabaseError e = DatabaseError::fromResult(r.get(), c);
            if (!e.conexaoPerdida()) throw e;
            throw desconhecido(e);
        }
        // COMMIT of a transaction an earlier statement failed in rolls back.
        if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
            throw DatabaseError(QStringLiteral("A transação foi desfeita por uma falha anterior dentro dela"),
                                QStringLiteral("25P02"));
        return;
    }
    // A savepoint that cannot be released stays open: the scope's end rolls
    // back to it.
    db_.runSimple(("RELEASE SAVEPOINT " + nomeSavepoint()).c_str());
    aberta_ = false;
    db_.nivelTransacao_ = nivel_ - 1;
}

void Transacao::desfazer() noexcept {
    aberta_ = false;
    db_.nivelTransacao_ = nivel_ - 1;
    PGconn *c = db_.conn_;
    // A lost session took its transaction with it; nothing is sent to it
    // (a statement on a session already known lost could only fail or wait).
    if (!c || db_.perdida_ || PQstatus(c) != CONNECTION_OK) return;
    const std::string sql =
        nivel_ == 1 ? std::string("ROLLBACK")
                    : "ROLLBACK TO SAVEPOINT " + nomeSavepoint() + "; RELEASE SAVEPOINT " + nomeSavepoint();
    db_.contar();
    PQclear(PQexec(c, sql.c_str()));
}

} // namespace zelta::db

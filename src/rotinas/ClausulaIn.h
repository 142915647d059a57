#pragma once
// The value-list table: callers clear a key, insert one row per value and
// then read the values stored under the key in an IN clause.
//
// The table's rows belong to the database session, and every thread of the
// module shares that session: one thread's clear would erase another's
// rows. A caller that fills and reads a list therefore does it inside a
// ListaClausulaIn (or another transaction scope), which keeps the connection
// for the calling thread from the clear to the read.
#include "core/Variant.h"
#include "db/Transacao.h"

#include <cstdint>

namespace zelta {

void LimpaClausulaIn(int32_t chave, const QString &banco = QStringLiteral("Data_Base"));

// The column follows the value's type: numbers go to NUMERO, date-times to
// DATA, texts to CARACTER; any other type raises "Tipo de dado inválido!"
// before any statement runs.
void InsereClausulaIn(int32_t chave, const Variant &valor, const QString &banco = QStringLiteral("Data_Base"));

// One value list filled and read as a unit. Clears the key on creation; the
// caller inserts and runs its reading statements while it lives. Its end
// clears the key again and commits (statements the caller ran meanwhile
// commit with it, as they would have on their own); when it ends by an
// exception everything done during its life is rolled back. Inside an outer
// scope it is a savepoint of that scope.
class ListaClausulaIn {
public:
    // On "Data_Base", as the routines, or on the connection of the queries
    // that read the list (a session's rows are seen by that session only).
    explicit ListaClausulaIn(int32_t chave, const QString &banco = QStringLiteral("Data_Base"));
    ~ListaClausulaIn();
    ListaClausulaIn(const ListaClausulaIn &) = delete;
    ListaClausulaIn &operator=(const ListaClausulaIn &) = delete;

    void insere(const Variant &valor);
    int32_t chave() const { return chave_; }

private:
    db::Transacao transacao_;
    int32_t chave_;
    QString banco_;
    int excecoes_;
};

} // namespace zelta

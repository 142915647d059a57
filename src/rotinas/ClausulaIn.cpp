/*
 * Keeps per-key value lists in ZELTA.CLAUSULA_IN. ListaClausulaIn runs the clear, the inserts and
 * the caller's reads inside one transaction on its database name. It clears the key at the start
 * and again just before the commit, so a completed list leaves no rows behind.
 */
#include "rotinas/ClausulaIn.h"

#include "core/Erro.h"
#include "db/Query.h"

#include <exception>

namespace zelta {

void LimpaClausulaIn(int32_t chave, const QString &banco) {
    db::Query q(banco);
    q.setSql(QStringLiteral("DELETE FROM ZELTA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.paramByName(QStringLiteral("Chave")).setInteger(chave);
    q.execSql();
}

void InsereClausulaIn(int32_t chave, const Variant &valor, const QString &banco) {
    QString coluna;
    switch (valor.type()) {
    case VariantType::Int32:
    // Int32 and Double share NUMERO. Each fragment also closes the column list before the VALUES
    // part is added.
    case VariantType::Double: coluna = QStringLiteral("NUMERO ) "); break;
    case VariantType::DateTime: coluna = QStringLiteral("DATA )"); break;
    case VariantType::Text: coluna = QStringLiteral("CARACTER ) "); break;
    case VariantType::Null:
    case VariantType::Int64:
    case VariantType::Blob:
    case VariantType::Bool: throw Erro(QStringLiteral("Tipo de dado inválido!"));
    }
    db::Query q(banco);
    q.addSql(QStringLiteral("INSERT INTO ZELTA.CLAUSULA_IN ( CHAVE , "));
    q.addSql(coluna);
    q.addSql(QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.paramByName(QStringLiteral("CHAVE")).setInteger(chave);
    // The text form, left for the server to read as the column's type.
    q.paramByName(QStringLiteral("DADOS")).setText(valor.toSqlText());
    q.execSql();
}

// transacao_ is declared first, so the transaction is open before the body's clear runs; excecoes_
// holds the count of exceptions in flight at creation.
ListaClausulaIn::ListaClausulaIn(int32_t chave, const QString &banco)
    : transacao_(banco), chave_(chave), banco_(banco), excecoes_(std::uncaught_exceptions()) {
    LimpaClausulaIn(chave_, banco_);
}

ListaClausulaIn::~ListaClausulaIn() {
    // Unwinding: the scope rolls everything back.
    if (std::uncaught_exceptions() > excecoes_) return;
    try {
        LimpaClausulaIn(chave_, banco_);
        transacao_.commit();
    } catch (...) {
        // A destructor raises nothing; the scope's end rolls back.
    }
}

void ListaClausulaIn::insere(const Variant &valor) { InsereClausulaIn(chave_, valor, banco_); }

} // namespace zelta

#pragma once
// A short-lived statement bound to a database name, in the manner of the
// module's queries: SQL lines with :named parameters, typed binding, Open
// for rows, ExecSQL for the rest, fields by name or index. Outside a
// transaction scope (Transacao.h) every statement commits on its own. The
// whole result is fetched at once, so reading rows holds no lock on the
// shared connection.
#include "core/Variant.h"
#include "db/Database.h"
#include "db/NamedParams.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zelta::db {

// Data types a parameter is bound with (the codes the label layer uses).
enum class FieldType : int { Unknown = 0, String = 1, Integer = 3, Float = 6, DateTime = 11 };

class Param {
public:
    explicit Param(QString name) : name_(std::move(name)) {}
    const QString &name() const { return name_; }

    void setText(const QString &v);
    void setInteger(int64_t v);
    void setFloat(double v);
    void setDateTime(DateTime v);
    void setNull();
    // A list bound as one array value, for "= ANY(:name)": numbers as
    // numeric[] (so they meet the ERP's numeric keys on their indexes),
    // texts as text[] (an empty text stays an empty text here, not null).
    // An empty list is an empty array, which matches nothing.
    void setNumeros(const std::vector<double> &v);
    void setTextos(const QStringList &v);
    // Binds with the declared data type when there is one (the value is
    // converted, raising zelta::Erro when it cannot be), else by its own type.
    void setValue(const Variant &v);
    void setDataType(FieldType t) { type_ = t; }

    FieldType dataType() const { return type_; }
    const Variant &value() const { return value_; }
    bool bound() const { return bound_; }
    BoundValue toBound() const;

private:
    QString name_;
    FieldType type_ = FieldType::Unknown;
    Variant value_;
    bool bound_ = false;
    Oid tipoLista_ = 0; // the array's type when a list is bound
};

class Query;

// A view of one column on the query's current row.
class Field {
public:
    Field(const Query *q, int index) : q_(q), index_(index) {}
    QString fieldName() const;
    int index() const { return index_; }
    Variant value() const;
    bool isNull() const;
    QString asString() const { return value().toString(); }
    double asFloat() const { return value().toDouble(); }
    int32_t asInteger() const { return value().toInt32(); }
    int64_t asLargeInt() const { return value().toInt64(); }
    DateTime asDateTime() const { return value().toDateTime(); }

private:
    const Query *q_;
    int index_;
};

class Query {
public:
    explicit Query(const QString &databaseName = QStringLiteral("Data_Base"));

    const QString &databaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name) { databaseName_ = name; }

    // The statement, one line per entry (joined with line feeds).
    void setSql(const QString &text);
    void addSql(const QString &line);
    void clearSql();
    QString sql() const { return sqlLines_.join(u'\n'); }
    const QStringList &sqlLines() const { return sqlLines_; }

    int paramCount();
    Param &param(int index);
    Param &paramByName(const QString &name);
    Param *findParam(const QString &name);

    void open();     // runs the statement and keeps its rows
    void execSql();  // runs the statement, keeps no rows
    void close();
    bool active() const { return result_ != nullptr; }
    int rowsAffected() const { return rowsAffected_; }

    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    bool eof() const { return !result_ || row_ >= recordCount(); }
    void first() { row_ = 0; }
    void next() { if (row_ < recordCount()) ++row_; }
    int recNo() const { return row_; }

    int fieldCount() const;
    Field field(int index) const;
    Field fieldByName(const QString &name) const;
    int findField(const QString &name) const; // -1 when absent

    // Internals for Field.
    Variant cell(int row, int col) const;
    const QString &columnName(int col) const { return columns_.at(size_t(col)); }
    // Server type OID of a result column (layouts choose their conversion by it).
    Oid columnType(int col) const { return columnTypes_.at(size_t(col)); }
    int currentRow() const { return row_; }

private:
    void prepare();
    ResultPtr run();

    QString databaseName_;
    QStringList sqlLines_;
    bool parsed_ = false;
    std::shared_ptr<const ParsedSql> parsedSql_;
    std::vector<Param> params_;
    ResultPtr result_;
    std::vector<QString> columns_;
    std::vector<Oid> columnTypes_;
    int row_ = 0;
    int rowsAffected_ = 0;
};

// Column name as the module's statements expect it: names the server folded
// to lower case come back in upper case; quoted mixed-case names as written.
QString oracleColumnName(const char *pgName);

// Value of one result cell in the variant the module uses.
Variant decodeCell(Oid type, const char *text, int length);

} // namespace zelta::db

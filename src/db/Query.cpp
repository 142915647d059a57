#include "db/Query.h"

#include "core/Erro.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zelta::db {
namespace {

// Type OIDs of the built-in types (pg_type.h).
constexpr Oid kTextArray = 1009, kNumericArray = 1231;
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

BoundValue textValue(const QString &s) {
    // Empty text is null, as the statements written for the ERP expect; its
    // type is left to the server, so "5" can meet a numeric column.
    if (s.isEmpty()) return {};
    return {0, false, s.toStdString()};
}

// An element of an array literal, double-quoted: only '"' and '\' need
// escaping inside the quotes.
void elementoCitado(std::string &saida, const std::string &valor) {
    saida += '"';
    for (char c : valor) {
        if (c == '"' || c == '\\') saida += '\\';
        saida += c;
    }
    saida += '"';
}

} // namespace

void Param::setNumeros(const std::vector<double> &v) {
    std::string literal = "{";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) literal += ',';
        literal += numeroInvariante(v[i]);
    }
    literal += '}';
    type_ = FieldType::Unknown;
    value_ = QString::fromStdString(literal);
    tipoLista_ = kNumericArray;
    bound_ = true;
}

void Param::setTextos(const QStringList &v) {
    std::string literal = "{";
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (i) literal += ',';
        elementoCitado(literal, v[i].toStdString());
    }
    literal += '}';
    type_ = FieldType::Unknown;
    value_ = QString::fromStdString(literal);
    tipoLista_ = kTextArray;
    bound_ = true;
}

void Param::setText(const QString &v) {
    tipoLista_ = 0;
    type_ = FieldType::String;
    value_ = v;
    bound_ = true;
}

void Param::setInteger(int64_t v) {
    tipoLista_ = 0;
    type_ = FieldType::Integer;
    value_ = v;
    bound_ = true;
}

void Param::setFloat(double v) {
    tipoLista_ = 0;
    type_ = FieldType::Float;
    value_ = v;
    bound_ = true;
}

void Param::setDateTime(DateTime v) {
    tipoLista_ = 0;
    type_ = FieldType::DateTime;
    value_ = v;
    bound_ = true;
}

void Param::setNull() {
    tipoLista_ = 0;
    value_ = Variant();
    bound_ = true;
}

void Param::setValue(const Variant &v) {
    if (v.isNull()) {
        setNull();
        return;
    }
    switch (type_) {
    case FieldType::String: setText(v.toString()); return;
    case FieldType::Integer: setInteger(v.toInt64()); return;
    case FieldType::Float: setFloat(v.toDouble()); return;
    case FieldType::DateTime: setDateTime(v.toDateTime()); return;
    case FieldType::Unknown: break;
    }
    tipoLista_ = 0;
    value_ = v;
    bound_ = true;
}

BoundValue Param::toBound() const {
    if (tipoLista_ != 0) return {tipoLista_, false, value_.toString().toStdString()};
    switch (value_.type()) {
    case VariantType::Null: {
        // A null keeps its declared type, so "... :x is null" can be typed.
        BoundValue b;
        b.type = type_ == FieldType::Integer ? kInt8 : type_ == FieldType::Float ? kNumeric
                 : type_ == FieldType::DateTime ? kTimestamp : 0;
        return b;
    }
    case VariantType::Int32:
    case VariantType::Int64: return {kInt8, false, std::to_string(value_.toInt64())};
    // numeric, so that a number meets the ERP's numeric keys on their index.
    case VariantType::Double: return {kNumeric, false, numeroInvariante(value_.toDouble())};
    case VariantType::DateTime: return {kTimestamp, false, value_.toDateTime().toIsoStd()};
    case VariantType::Bool: return {kBool, false, value_.toSqlText().toStdString()};
    case VariantType::Blob: {
        const QByteArray hex = "\\x" + value_.toBlob().toHex();
        return {kBytea, false, hex.toStdString()};
    }
    case VariantType::Text: return textValue(value_.toString());
    }
    return {};
}

QString oracleColumnName(const char *pgName) {
    const QString n = QString::fromUtf8(pgName);
    for (QChar c : n)
        if (c.isUpper()) return n;
    return n.toUpper();
}

Variant decodeCell(Oid type, const char *text, int length) {
    switch (type) {
    case kBool: return Variant(text[0] == 't');
    case kInt2:
    case kInt4: return Variant(int32_t(std::strtol(text, nullptr, 10)));
    case kInt8:
    case kOid: return Variant(int64_t(std::strtoll(text, nullptr, 10)));
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        // The server writes NaN/Infinity in words, which strtod reads too.
        return Variant(std::strtod(text, nullptr));
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz: {
        if (auto dt = DateTime::fromIso(std::string_view(text, size_t(length)))) return Variant(*dt);
        return Variant(); // infinity and BC dates have no day count here
    }
    case kBytea: {
        size_t n = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &n);
        if (!raw) return Variant(QByteArray());
        QByteArray b(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return Variant(b);
    }
    default: return Variant(QString::fromUtf8(text, length));
    }
}

Query::Query(const QString &databaseName) : databaseName_(databaseName) {}

void Query::setSql(const QString &text) {
    close();
    sqlLines_ = text.split(u'\n');
    parsed_ = false;
}

void Query::addSql(const QString &line) {
    close();
    sqlLines_.append(line);
    parsed_ = false;
}

void Query::clearSql() {
    close();
    sqlLines_.clear();
    parsed_ = false;
}

namespace {

// The module runs the same few statements over and over, each on a new
// query: their parsed form is kept, keyed by the text.
std::shared_ptr<const ParsedSql> parsedFor(const QString &text) {
    static std::mutex mutex;
    static std::unordered_map<QString, std::shared_ptr<const ParsedSql>> cache;
    constexpr size_t kMaximo = 1024; // layouts' own SELECTs vary; keep it bounded
    {
        std::lock_guard lock(mutex);
        auto it = cache.find(text);
        if (it != cache.end()) return it->second;
    }
    auto parsed = std::make_shared<const ParsedSql>(parseNamedParams(text.toStdString()));
    std::lock_guard lock(mutex);
    if (cache.size() >= kMaximo) cache.clear();
    cache.emplace(text, parsed);
    return parsed;
}

} // namespace

void Query::prepare() {
    if (parsed_) return;
    parsedSql_ = parsedFor(sql());
    std::vector<Param> novos;
    novos.reserve(parsedSql_->names.size());
    for (const std::string &n : parsedSql_->names) {
        Param p(QString::fromStdString(n));
        // A parameter that survives a change of text keeps its value.
        for (const Param &old : params_)
            if (old.name().compare(p.name(), Qt::CaseInsensitive) == 0) p = old;
        novos.push_back(std::move(p));
    }
    params_ = std::move(novos);
    parsed_ = true;
}

int Query::paramCount() {
    prepare();
    return int(params_.size());
}

Param &Query::param(int index) {
    prepare();
    return params_.at(size_t(index));
}

Param *Query::findParam(const QString &name) {
    if (!parsed_) prepare();
    for (Param &p : params_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

Param &Query::paramByName(const QString &name) {
    if (Param *p = findParam(name)) return *p;
    throw zelta::Erro(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

ResultPtr Query::run() {
    prepare();
    std::vector<BoundValue> values;
    values.reserve(params_.size());
    for (const Param &p : params_) {
        if (!p.bound()) throw zelta::Erro(QStringLiteral("Sem valor para o parâmetro '%1'").arg(p.name()));
        values.push_back(p.toBound());
    }
    return Database::byName(databaseName_).execute(parsedSql_->sql, values);
}

void Query::open() {
    close();
    ResultPtr r = run();
    const int nf = PQnfields(r.get());
    columns_.reserve(size_t(nf));
    columnTypes_.reserve(size_t(nf));
    for (int i = 0; i < nf; ++i) {
        columns_.push_back(oracleColumnName(PQfname(r.get(), i)));
        columnTypes_.push_back(PQftype(r.get(), i));
    }
    rowsAffected_ = PQntuples(r.get());
    result_ = std::move(r);
    row_ = 0;
}

void Query::execSql() {
    close();
    ResultPtr r = run();
    const char *n = PQcmdTuples(r.get());
    rowsAffected_ = (n && *n) ? std::atoi(n) : 0;
}

void Query::close() {
    result_.reset();
    columns_.clear();
    columnTypes_.clear();
    row_ = 0;
}

int Query::recordCount() const { return result_ ? PQntuples(result_.get()) : 0; }

int Query::fieldCount() const { return int(columns_.size()); }

int Query::findField(const QString &name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Field Query::field(int index) const {
    if (index < 0 || index >= fieldCount())
        throw zelta::Erro(QStringLiteral("Campo de índice %1 não existe na consulta").arg(index));
    return Field(this, index);
}

Field Query::fieldByName(const QString &name) const {
    const int i = findField(name);
    if (i < 0) throw zelta::Erro(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return Field(this, i);
}

Variant Query::cell(int row, int col) const {
    if (!result_ || row < 0 || row >= recordCount()) return Variant();
    if (PQgetisnull(result_.get(), row, col)) return Variant();
    return decodeCell(columnTypes_[size_t(col)], PQgetvalue(result_.get(), row, col), PQgetlength(result_.get(), row, col));
}

QString Field::fieldName() const { return q_->columnName(index_); }

Variant Field::value() const { return q_->cell(q_->currentRow(), index_); }

bool Field::isNull() const { return value().isNull(); }

} // namespace zelta::db

/*
 * Each function builds its own Query, sets one statement, runs it and returns a value from the
 * first row, or nothing. Only LogotipoEmpresa swallows errors and ProximoSequencial rewraps them;
 * the others let query errors pass to the caller.
 */
#include "rotinas/RotinasBanco.h"

#include "core/Erro.h"
#include "core/Texto.h"
#include "db/Identificador.h"
#include "db/Query.h"

namespace zelta {

using db::Query;

QString NomeEmpresa(double codigoEmpresa) {
    // Codes of zero or below return without opening a query.
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    Query q;
    q.setSql(QStringLiteral("select RAZAO_SOCIAL NOME from ZELTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setFloat(codigoEmpresa);
    q.open();
    if (q.isEmpty()) return {};
    return MaiusculasAscii(q.fieldByName(QStringLiteral("NOME")).asString());
}

QImage LogotipoEmpresa() {
    try {
        Query q;
        q.setSql(QStringLiteral(
            "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = ZELTA.PKG_ZELTA__GET_EMPRESA()"));
        q.open();
        if (q.isEmpty()) return {};
        const Variant v = q.fieldByName(QStringLiteral("LOGOTIPO")).value();
        if (v.isNull()) return {};
        QImage img;
        // The blob is decoded as BMP only; other image data fail to load and give a null image.
        if (!img.loadFromData(v.toBlob(), "BMP")) return {};
        return img;
    } catch (...) {
        return {};
    }
}

QString UsuarioAtual() {
    Query q;
    // The login user (not a role taken with SET ROLE), upper-cased as the
    // ERP's user columns store it.
    q.setSql(QStringLiteral("select upper(session_user) \"USER\""));
    q.open();
    // The statement has no FROM, so it yields one row, which is read without an empty check.
    return q.fieldByName(QStringLiteral("USER")).asString();
}

Variant BuscaCampo(const QString &tabela, const QString &campo, const QString &chave, const QString &condicao,
                   const Variant &valorChave) {
    Query q;
    // Names are quoted (so they can only name); the condition is program text.
    q.addSql(QStringLiteral("SELECT ") + db::identificadorSql(campo) + QStringLiteral(" FROM ") +
             db::identificadorSql(tabela) + QStringLiteral(" WHERE ") + db::identificadorSql(chave) +
             QStringLiteral(" = :1"));
    // The condition is wrapped in parentheses so that an OR inside it cannot widen the key match.
    if (!condicao.isEmpty()) q.addSql(QStringLiteral("AND (") + condicao + QStringLiteral(")"));
    // The key goes in as text through toSqlText, whatever its Variant type.
    q.paramByName(QStringLiteral("1")).setText(valorChave.toSqlText());
    q.open();
    if (q.isEmpty()) return {};
    return q.field(0).value();
}

Variant BuscaConfig(const QString &coluna) {
    Query q;
    q.setSql(QStringLiteral("SELECT ") + db::identificadorSql(coluna) + QStringLiteral(" FROM ZELTA.CONFIG_ZELTA"));
    q.open();
    if (q.isEmpty()) return {};
    // Only the first row's value is returned.
    return q.field(0).value();
}

Variant EmpresaAtual() {
    Query q;
    q.setSql(QStringLiteral("select ZELTA.PKG_ZELTA__GET_EMPRESA() EMPRESA"));
    q.open();
    // The code is read as an integer and returned wrapped in a Variant.
    return Variant(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

double ProximoSequencial(const QString &nomeSequencia) {
    const QString nome = Aparar(nomeSequencia);
    try {
        Query q;
        // The name is bound and resolved by the server, never spliced in.
        q.setSql(QStringLiteral("SELECT nextval(:sequencia::regclass) SEQUENCIAL"));
        q.paramByName(QStringLiteral("sequencia")).setText(nome);
        q.open();
        const Variant v = q.fieldByName(QStringLiteral("SEQUENCIAL")).value();
        // A null result raises inside the try, so it reaches the catch below and ends with the
        // same message as any other failure.
        if (v.isNull()) throw Erro(nome);
        return v.toDouble();
    } catch (...) {
        throw Erro(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

DateTime DataServidor() {
    Query q;
    q.setSql(QStringLiteral("SELECT zelta.sysdate() \"Data\""));
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

void SetarDataUtilizacaoLayout(const QString &nomeBanco, double idLayout) {
    Query q(nomeBanco);
    q.setSql(QStringLiteral("CALL zelta_ven.pkg_layout_exp__setar_data_utilizacao(:id_layout_exp)"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setFloat(idLayout);
    q.execSql();
}

} // namespace zelta

#include "labels/campos/MontarCampoLayout.h"

#include "labels/campos/TipoColuna.h"

#include "core/Erro.h"

#include <exception>

namespace zelta::etiquetas {
namespace {

// Numbers always use the comma as decimal mark and the point as group mark,
// whatever the server's own settings.
const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

QString literal(const QString &texto) {
    QString s = texto;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// Flags stored as numbers: only the value 1 counts (null does not).
bool ehUm(const db::Query &q, const QString &coluna) {
    const Variant v = q.fieldByName(coluna).value();
    return !v.isNull() && v.toDouble() == 1.0;
}

QString texto(const db::Query &q, const QString &coluna) { return q.fieldByName(coluna).asString(); }

// The server's name of a result column's type, for the message.
QString nomeTipo(const db::Query &dados, int coluna) {
    const Oid oid = dados.columnType(coluna);
    try {
        db::Query q(dados.databaseName());
        q.setSql(QStringLiteral("SELECT format_type(CAST(:oid AS oid), NULL)"));
        q.paramByName(QStringLiteral("oid")).setInteger(qint64(oid));
        q.open();
        if (!q.field(0).isNull()) return q.field(0).asString();
    } catch (const std::exception &) {
        // The number says it too.
    }
    return QStringLiteral("oid %1").arg(oid);
}

} // namespace

void MontarCampoLayout(const db::Query &campos, const db::Query &dados, QString &select, bool &impressaodll) {
    const bool fixo = ehUm(campos, QStringLiteral("FIXO"));
    const bool aparar = ehUm(campos, QStringLiteral("ELIMINA_ESPACO_VAZIO"));
    const QString tipo = texto(campos, QStringLiteral("TIPO"));
    const QString conteudo = texto(campos, QStringLiteral("CONTEUDO"));
    const QString formato = literal(texto(campos, QStringLiteral("FORMATO")));
    const QString tamanho = texto(campos, QStringLiteral("TAMANHO"));
    const QString alias = QStringLiteral("X") + texto(campos, QStringLiteral("ORDEM_REGISTRO"));

    QString sufixo;
    if (tipo == QLatin1String("U")) {
        sufixo = QStringLiteral("UNICODE");
        impressaodll = true;
    }

    QString expressao;
    if (tipo != QLatin1String("V") && tipo != QLatin1String("U")) {
        const QString c = literal(conteudo);
        if (aparar)
            expressao = QStringLiteral(" TRIM(%1) AS %2").arg(c, alias);
        else if (fixo)
            expressao = QStringLiteral(" RPAD(%1, %2) AS %3").arg(c, tamanho, alias);
        else
            expressao = QStringLiteral("%1 AS %2").arg(c, alias); // the one without a leading blank
    } else {
        // Raises when the data statement has no such column.
        const db::Field coluna = dados.fieldByName(conteudo);
        const QString c = u'"' + conteudo + u'"'; // as stored, no escaping
        const QString nome = alias + sufixo;
        QString valor;
        switch (tipoColuna(dados.columnType(coluna.index()))) {
        case TipoColuna::Numero: {
            valor = QStringLiteral("TO_CHAR(%1, %2, %3)").arg(c, formato, kNls);
            if (fixo && !aparar)
                expressao = QStringLiteral(" RPAD(TRIM(%1), %2) AS %3").arg(valor, tamanho, nome);
            else if (fixo)
                expressao = QStringLiteral(" TRIM(%1) AS %2").arg(valor, nome);
            else if (aparar)
                expressao = QStringLiteral(" TRIM( %1) AS %2").arg(valor, nome);
            else
                expressao = QStringLiteral(" %1 AS %2").arg(valor, nome);
            break;
        }
        case TipoColuna::Data: {
            valor = QStringLiteral("TO_CHAR(%1 , %2)").arg(c, formato);
            if (fixo && !aparar)
                expressao = QStringLiteral(" RPAD(%1, %2) AS %3").arg(valor, tamanho, nome);
            else if (fixo)
                expressao = QStringLiteral(" TRIM(%1) AS %2").arg(valor, nome);
            else if (aparar)
                expressao = QStringLiteral(" TRIM( %1) AS %2").arg(valor, nome);
            else
                expressao = QStringLiteral(" %1 AS %2").arg(valor, nome);
            break;
        }
        case TipoColuna::Texto:
            if (aparar)
                expressao = QStringLiteral(" TRIM(%1) AS %2").arg(c, nome);
            else if (fixo)
                expressao = QStringLiteral(" RPAD(%1, %2) AS %3").arg(c, tamanho, nome);
            else
                expressao = QStringLiteral(" %1 AS %2").arg(c, nome);
            break;
        case TipoColuna::Nenhum:
            throw Erro(QStringLiteral("A coluna %1 do comando SQL do layout é do tipo %2, que a etiqueta não sabe "
                                      "formatar. Converta-a no comando SQL (número, data ou texto).")
                           .arg(conteudo, nomeTipo(dados, coluna.index())));
        }
    }

    if (expressao.trimmed().isEmpty()) return;
    if (select.isEmpty())
        select = QStringLiteral("SELECT ") + expressao;
    else
        select += QStringLiteral(", \r") + expressao;
}

QString ListaColunasDados(const db::Query &dados) {
    QStringList nomes;
    for (int i = 0; i < dados.fieldCount(); ++i) {
        QString n = dados.columnName(i);
        n.replace(u'"', QStringLiteral("\"\""));
        nomes << u'"' + n + u'"';
    }
    return nomes.join(QStringLiteral(", "));
}

} // namespace zelta::etiquetas

#include "station/core/ListaErros.h"

#include "station/core/CodigosErro.h"

namespace zelta::estacao {

void PrepararQ_ListError(db::Query &q) {
    const auto codigos = CodigosErro();
    QStringList linhas;
    for (size_t i = 0; i < codigos.size(); ++i)
        linhas << QStringLiteral("(%1, :c%1, :d%1, :a%1, :b%1)").arg(i);
    q.clearSql();
    q.addSql(QStringLiteral("SELECT codigo AS \"CODIGO\", descricao AS \"DESCRICAO\", label1 AS \"LABEL1\", "
                            "label2 AS \"LABEL2\""));
    q.addSql(QStringLiteral("  FROM (VALUES ") + linhas.join(QStringLiteral(",\n  ")) +
             QStringLiteral(") AS t(ordem, codigo, descricao, label1, label2)"));
    q.addSql(QStringLiteral(" ORDER BY ordem"));
    for (size_t i = 0; i < codigos.size(); ++i) {
        const CodigoErro &c = codigos[i];
        const QString n = QString::number(i);
        q.paramByName(u'c' + n).setText(QStringLiteral("ERROR_%1").arg(c.numero, 4, 10, QLatin1Char('0')));
        q.paramByName(u'd' + n).setText(QString::fromUtf8(c.descricao));
        // Empty text binds as null; the report shows both alike.
        q.paramByName(u'a' + n).setText(QString::fromUtf8(c.amostraBalanca));
        q.paramByName(u'b' + n).setText(QString::fromUtf8(c.amostraClp));
    }
}

} // namespace zelta::estacao

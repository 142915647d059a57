#include "module/SessaoBDE.h"

#include "db/Query.h"

namespace zelta {

QString LerParametrosSessaoBDE() {
    db::Query q(QStringLiteral("data_base"));
    // In LIKE the asterisks are plain characters: names starting with "*BDE*".
    q.setSql(QStringLiteral("select * from zelta.zelta_session where name like '*BDE*%' order by n_value"));
    q.open();
    QString texto;
    for (; !q.eof(); q.next()) {
        QString nome = q.fieldByName(QStringLiteral("name")).asString();
        nome.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        texto += nome + u'=' + q.fieldByName(QStringLiteral("c_value")).asString() + QStringLiteral("\r\n");
    }
    q.close();
    q.setSql(QStringLiteral("delete from zelta.zelta_session where name like '*BDE*%'"));
    q.execSql();
    return texto;
}

} // namespace zelta

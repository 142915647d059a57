#include "labels/fio/LinhasLayoutCampos.h"

#include <QSet>

namespace zelta::etiquetas {

QStringList NomesColunasUnicos(const QStringList &nomes) {
    QStringList unicos;
    QSet<QString> usados; // upper case: names compare without regard to case
    for (const QString &n : nomes) {
        QString nome = n;
        for (int i = 1; usados.contains(nome.toUpper()); ++i) nome = n + u'_' + QString::number(i);
        usados.insert(nome.toUpper());
        unicos << nome;
    }
    return unicos;
}

QString ChaveRegistro(const QString &nomeColuna) {
    const qsizetype i = nomeColuna.indexOf(u'_');
    return i < 0 ? nomeColuna : nomeColuna.left(i);
}

QString AparaLinha(const QString &s) {
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && s.at(ini).unicode() <= 0x20) ++ini;
    while (fim > ini && s.at(fim - 1).unicode() <= 0x20) --fim;
    return s.mid(ini, fim - ini);
}

QStringList LinhasDaLinha(const QStringList &nomes, const QStringList &valores) {
    QStringList linhas;
    if (nomes.isEmpty()) return linhas;
    QString linha;
    QString chave = ChaveRegistro(nomes.front());
    for (qsizetype i = 0; i < nomes.size(); ++i) {
        const QString k = ChaveRegistro(nomes.at(i));
        const QString valor = i < valores.size() ? valores.at(i) : QString();
        if (k != chave) {
            linhas << AparaLinha(linha);
            linha = valor;
            chave = k;
        } else {
            linha += valor;
        }
    }
    linhas << AparaLinha(linha);
    return linhas;
}

} // namespace zelta::etiquetas

#pragma once
// Reading back the PDFs the reports write, with poppler's command-line tools.
#include "support/ProcessoFilho.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace zelta::teste {

// The tool's output, or a text that says why it failed (never a PDF's text).
inline QString executarFerramenta(const QString &programa, const QStringList &args) {
    const ResultadoPrograma r = executarPrograma(programa, args);
    if (!r.ok()) return QStringLiteral("<falha ao rodar %1: %2>").arg(programa, QString::fromLocal8Bit(r.erros));
    return QString::fromUtf8(r.saida);
}

// The text of one page (1-based), or of every page when `pagina` is 0.
inline QString textoPdf(const QString &arquivo, int pagina = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (pagina > 0)
        args << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l") << QString::number(pagina);
    args << arquivo << QStringLiteral("-");
    return executarFerramenta(QStringLiteral("pdftotext"), args);
}

inline int paginasPdf(const QString &arquivo) {
    const QString info = executarFerramenta(QStringLiteral("pdfinfo"), {arquivo});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Blanks collapsed, so that a test can look for a phrase whatever the layout.
inline QString simplificado(const QString &texto) { return texto.simplified(); }

} // namespace zelta::teste

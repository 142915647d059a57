#include "labels/zpl/PreenchimentoZpl.h"

#include "core/Erro.h"
#include "rotinas/HexParaTexto.h"

namespace zelta::etiquetas {
namespace {

const QString kMarcaTexto = QStringLiteral("<<TEXTO ");

// Every "<<TEXTO NAME>>" in any case becomes the value escaped for its own
// field's ^FH (fields may declare different escape characters).
void substituirTexto(QString &texto, const QString &marca, const QString &valor) {
    qsizetype i = 0;
    while ((i = texto.indexOf(marca, i, Qt::CaseInsensitive)) >= 0) {
        const QChar escape = EscapeDoCampo(texto, i);
        if (escape.isNull())
            throw Erro(QStringLiteral("A marca %1 está num campo sem ^FH.").arg(texto.mid(i, marca.size())));
        const QString dado = EscaparTextoZpl(valor, escape);
        texto.replace(i, marca.size(), dado);
        i += dado.size();
    }
}

} // namespace

QString EscaparTextoZpl(const QString &valor, QChar escape) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString s;
    s.reserve(valor.size());
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor.at(i);
        if (c == u'^' || c == u'~' || c == u'<' || c == u'>' || c == escape) {
            for (const char b : QString(c).toUtf8()) {
                s += escape;
                s += QLatin1Char(kHex[(uchar(b) >> 4) & 0xF]);
                s += QLatin1Char(kHex[uchar(b) & 0xF]);
            }
        } else {
            s += c;
        }
    }
    return s;
}

QChar EscapeDoCampo(const QString &zpl, qsizetype pos) {
    if (pos <= 0) return {};
    qsizetype inicio = 0;
    for (const QLatin1String fim : {QLatin1String("^FS"), QLatin1String("^XA")}) {
        const qsizetype k = zpl.lastIndexOf(fim, pos - 1, Qt::CaseInsensitive);
        if (k >= 0) inicio = std::max(inicio, k + fim.size());
    }
    const qsizetype fh = zpl.lastIndexOf(QLatin1String("^FH"), pos - 1, Qt::CaseInsensitive);
    if (fh < inicio) return {};
    // ^FH's one parameter is the escape character; none given (the next
    // command follows at once) is "_".
    const qsizetype k = fh + 3;
    if (k >= pos) return u'_';
    const QChar c = zpl.at(k);
    if (c == u'^' || c == u'~' || c.unicode() <= 0x20) return u'_';
    return c;
}

void ConferirMarcasTexto(const QString &modelo, const QString &numeroLayout) {
    for (qsizetype i = 0; (i = modelo.indexOf(kMarcaTexto, i, Qt::CaseSensitive)) >= 0; ++i) {
        if (!EscapeDoCampo(modelo, i).isNull()) continue;
        const qsizetype fim = modelo.indexOf(QLatin1String(">>"), i);
        const QString marca = fim < 0 ? modelo.mid(i) : modelo.mid(i, fim + 2 - i);
        throw Erro(QStringLiteral("A marca %1 do Layout Etiqueta (%2) está num campo sem ^FH. Por favor verifique.")
                       .arg(marca, numeroLayout));
    }
}

QString PreencherEtiquetaZPL(const QString &modelo, const std::vector<ColunaEtiqueta> &colunas, bool &unicode) {
    QString texto = modelo;
    // Only the layout's own markers: a value never asks for another's.
    const bool marcasTexto = modelo.contains(kMarcaTexto, Qt::CaseSensitive);
    for (const ColunaEtiqueta &c : colunas) {
        // The closing brackets are part of the marker, so <<PESO>> never
        // touches <<PESO_LIQUIDO>>. Found by exact case, replaced in any case:
        // a layout that holds <<PESO>> also gets its <<peso>> filled.
        const QString marca = QStringLiteral("<<") + c.nome + QStringLiteral(">>");
        if (texto.contains(marca, Qt::CaseSensitive))
            texto.replace(marca, c.valor.toString(), Qt::CaseInsensitive);

        const QString marcaUnicode = QStringLiteral("<<UNICODE ") + c.nome + QStringLiteral(">>");
        if (texto.contains(marcaUnicode, Qt::CaseSensitive)) {
            texto.replace(marcaUnicode, HexParaTexto(c.valor.toString().toLatin1()), Qt::CaseInsensitive);
            unicode = true;
        }

        // Text from outside the plant's tables is data: its ^ and ~ must
        // not become commands of the printer's program.
        if (!marcasTexto) continue;
        const QString marcaTexto = kMarcaTexto + c.nome + QStringLiteral(">>");
        if (texto.contains(marcaTexto, Qt::CaseSensitive)) substituirTexto(texto, marcaTexto, c.valor.toString());
    }
    return texto;
}

} // namespace zelta::etiquetas

#include "labels/saida/PaginaCodigo.h"

namespace zelta::etiquetas {
namespace {

// Windows-1252's 0x80..0x9F; 0 where the page has no character.
constexpr char16_t k1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool byte1252(char32_t c, char &b) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        b = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (k1252[i] != 0 && k1252[i] == c) {
            b = char(0x80 + i);
            return true;
        }
    return false;
}

QString de1252(const QByteArray &bytes) {
    QString s;
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        const char16_t u = b >= 0x80 && b < 0xA0 ? k1252[b - 0x80] : char16_t(b);
        s += QChar(u != 0 ? u : char16_t(b)); // no character: the byte's own code, as Latin-1 reads it
    }
    return s;
}

QString decodificar(const QByteArray &bytes, PaginaCodigo pagina) {
    switch (pagina) {
    case PaginaCodigo::Utf8: return QString::fromUtf8(bytes);
    case PaginaCodigo::Windows1252: return de1252(bytes);
    case PaginaCodigo::Latin1: break;
    }
    return QString::fromLatin1(bytes);
}

} // namespace

QString NomePagina(PaginaCodigo pagina) {
    switch (pagina) {
    case PaginaCodigo::Utf8: return QStringLiteral("UTF-8");
    case PaginaCodigo::Windows1252: return QStringLiteral("Windows-1252");
    case PaginaCodigo::Latin1: break;
    }
    return QStringLiteral("Latin-1");
}

PaginaCodigo PaginaDoCI(int numero) {
    if (numero == 27) return PaginaCodigo::Windows1252;
    if (numero == 28) return PaginaCodigo::Utf8;
    return PaginaCodigo::Latin1;
}

void CodificadorZpl::seguir(char32_t c) {
    if (numero_ >= 0) {
        if (c >= u'0' && c <= u'9' && numero_ < 1000) {
            numero_ = numero_ * 10 + int(c - u'0');
            return;
        }
        pagina_ = PaginaDoCI(numero_);
        numero_ = -1;
    }
    if (estado_ == 3) {
        estado_ = 0;
        if (c >= u'0' && c <= u'9') {
            numero_ = int(c - u'0');
            return;
        }
    }
    const bool maiuscula = c < 0x80 && c >= u'a' && c <= u'z';
    const char32_t m = maiuscula ? c - 32 : c;
    if (m == u'^') estado_ = 1;
    else if (estado_ == 1 && m == u'C') estado_ = 2;
    else if (estado_ == 2 && m == u'I') estado_ = 3;
    else estado_ = 0;
}

QString CodificadorZpl::codificar(const QString &texto, QByteArray &saida) {
    for (qsizetype i = 0; i < texto.size(); ++i) {
        char32_t c = texto.at(i).unicode();
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(texto.at(i), texto.at(i + 1));
            n = 2;
        }
        // The character that ends a ^CI number is already in the new page.
        seguir(c);
        bool ok = true;
        switch (pagina_) {
        case PaginaCodigo::Utf8:
            ok = !QChar::isSurrogate(c);
            if (ok) saida += texto.mid(i, n).toUtf8();
            break;
        case PaginaCodigo::Windows1252: {
            char b = 0;
            ok = byte1252(c, b);
            if (ok) saida += b;
            break;
        }
        case PaginaCodigo::Latin1:
            ok = c <= 0xFF;
            if (ok) saida += char(c);
            break;
        }
        if (!ok) return texto.mid(i, n);
        i += n - 1;
    }
    return {};
}

QString DecodificarZpl(const QByteArray &bytes) {
    QString texto;
    PaginaCodigo pagina = PaginaCodigo::Latin1;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != '^' || (bytes[i + 1] & ~0x20) != 'C' || (bytes[i + 2] & ~0x20) != 'I') continue;
        qsizetype k = i + 3;
        int numero = 0;
        while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9' && numero < 1000) numero = numero * 10 + (bytes[k++] - '0');
        if (k == i + 3) continue;
        texto += decodificar(bytes.mid(inicio, k - inicio), pagina);
        pagina = PaginaDoCI(numero);
        inicio = k;
        i = k - 1;
    }
    return texto + decodificar(bytes.mid(inicio), pagina);
}

} // namespace zelta::etiquetas

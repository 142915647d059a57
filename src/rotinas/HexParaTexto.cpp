/*
 * Decodes hex text into raw bytes, then pairs those bytes into UTF-16 code units, low byte first.
 */
#include "rotinas/HexParaTexto.h"

namespace zelta {
namespace {

int digito(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QString HexParaTexto(const QByteArray &hex) {
    // An odd last hex digit is ignored; "41004200" gives bytes 41 00 42 00 and then "AB".
    const qsizetype bytes = hex.size() / 2;
    QByteArray raw(bytes, '\0');
    for (qsizetype i = 0; i < bytes; ++i) {
        const int alto = digito(hex.at(2 * i));
        const int baixo = digito(hex.at(2 * i + 1));
        if (alto < 0 || baixo < 0) break; // decoding stops; the rest stays zero
        raw[i] = char((alto << 4) | baixo);
    }
    const qsizetype chars = bytes / 2;
    QString out(chars, QChar(0));
    for (qsizetype i = 0; i < chars; ++i) {
        const auto lo = static_cast<unsigned char>(raw.at(2 * i));
        const auto hi = static_cast<unsigned char>(raw.at(2 * i + 1));
        // hi << 8 places the second byte of each pair in the upper half of the code unit.
        out[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return out;
}

} // namespace zelta

#pragma once
// The code page of a label's bytes, as its ZPL declares it with ^CI: 27 is
// Windows-1252, 28 is UTF-8, and anything else (0, the printer's default,
// included) is taken as Latin-1. Legacy field layouts write their lines in
// it; a character the page has no byte for is refused, never turned into "?".
#include <QByteArray>
#include <QString>

namespace zelta::etiquetas {

enum class PaginaCodigo { Latin1, Windows1252, Utf8 };

// "Latin-1", "Windows-1252", "UTF-8": the page's name in messages.
QString NomePagina(PaginaCodigo pagina);

// The page a ^CI number selects.
PaginaCodigo PaginaDoCI(int numero);

// Follows a ZPL text's ^CI commands through any number of pieces (a ^CI may
// be split between them) and writes each character in the page in force at
// its place. Starts in Latin-1.
class CodificadorZpl {
public:
    // Appends `texto` to `saida`. Stops at the first character the page in
    // force cannot hold and returns it (a pair of surrogates whole); empty
    // when every character went.
    QString codificar(const QString &texto, QByteArray &saida);
    PaginaCodigo pagina() const { return pagina_; }

private:
    void seguir(char32_t c);

    PaginaCodigo pagina_ = PaginaCodigo::Latin1;
    int estado_ = 0;  // characters of "^CI" seen
    int numero_ = -1; // digits after "^CI" so far; -1 none
};

// Bytes written under ^CI back to text (each stretch in its own page): for
// output that sets characters on a page rather than sending bytes.
QString DecodificarZpl(const QByteArray &bytes);

} // namespace zelta::etiquetas

// The functions the field layouts' expressions call, on this server, against
// the results the layouts' original database gives for the same calls.
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "labels/campos/EscopoFuncoesLayout.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using db::Query;
using teste::executar;

namespace {

// Value of a one-column statement with :v (text) and :f bound; null when
// the value is null.
std::optional<QString> valor(const char *sql, const char *v, const char *f = nullptr) {
    Query q;
    q.setSql(QString::fromUtf8(sql));
    if (q.findParam(QStringLiteral("v"))) q.paramByName(QStringLiteral("v")).setText(QString::fromUtf8(v));
    if (f) q.paramByName(QStringLiteral("f")).setText(QString::fromUtf8(f));
    q.open();
    if (q.field(0).isNull()) return std::nullopt;
    return q.field(0).asString();
}

#define TO_CHAR_NLS(tipo) "SELECT TO_CHAR(CAST(:v AS " tipo "), :f, 'NLS_NUMERIC_CHARACTERS='',.''')"

TEST(FuncoesLayoutTest, NumbersWithTheDecimalComma) {
    struct Caso {
        const char *sql;
        const char *valor;
        const char *formato;
        const char *texto;
    };
    const char *numeric = TO_CHAR_NLS("numeric");
    const Caso casos[] = {
        // A blank for the sign, blanks for unused digit positions.
        {numeric, "12.5", "990D000", "  12,500"},
        {numeric, "0", "990D000", "   0,000"},
        {numeric, "-12.5", "990D000", " -12,500"},
        {numeric, "-0.5", "990D00", "  -0,50"},
        {numeric, "0", "999D99", "    ,00"},
        {numeric, "5", "000", " 005"},
        {numeric, "12.5", "990d000", "  12,500"},
        // Group marks, blank where no digit precedes them.
        {numeric, "1234.5", "9G999D99", " 1.234,50"},
        {numeric, "5", "9G999D99", "     5,00"},
        {numeric, "-1234.5", "9G999D99", "-1.234,50"},
        {numeric, "1234567.891", "9G999G999D99", " 1.234.567,89"},
        // Fill mode: no blanks, no trailing zeros of 9 positions.
        {numeric, "12.5", "FM990D00", "12,50"},
        {numeric, "-12.5", "FM990D000", "-12,500"},
        {numeric, "1234.5", "FM9999D99", "1234,5"},
        {numeric, "12", "FM99D99", "12,"},
        {numeric, "0.5", "FM999D99", ",5"},
        {numeric, "1234.5", "FM9G999D00", "1.234,50"},
        // Rounding half away from zero.
        {numeric, "2.5", "9", " 3"},
        {numeric, "-2.5", "9", "-3"},
        {numeric, "0.125", "0D00", " 0,13"},
        // Too wide, also after rounding: '#' over the whole width.
        {numeric, "12345", "990D000", "########"},
        {numeric, "999.9996", "990D000", "########"},
        {numeric, "1234567", "9G999D99", "#########"},
        {numeric, "-1000", "990", "####"},
        // Written marks are fixed, whatever the NLS argument says.
        {numeric, "12.5", "990.000", "  12.500"},
        {numeric, "1234.5", "9,999.99", " 1,234.50"},
        // Every column kind that reaches it converts exactly.
        {TO_CHAR_NLS("float8"), "12.5", "990D000", "  12,500"},
        {TO_CHAR_NLS("float8"), "0.1", "FM0D0000000000", "0,1000000000"},
        {TO_CHAR_NLS("float8"), "2.675", "0D00", " 2,68"},
        {TO_CHAR_NLS("real"), "0.1", "FM0D000000000", "0,100000000"},
        {TO_CHAR_NLS("real"), "2.675", "0D00", " 2,68"},
        {TO_CHAR_NLS("int4"), "12", "990D000", "  12,000"},
        {TO_CHAR_NLS("int8"), "9007199254740993", "FM9999999999999999", "9007199254740993"},
        {TO_CHAR_NLS("int2"), "-12", "990D0", " -12,0"},
        {TO_CHAR_NLS("money"), "12.5", "990D000", "  12,500"},
        // A negative value that rounds to zero keeps its sign. The format
        // reference has negative values print with a leading minus, and the
        // published examples give TO_CHAR(-0.004, '0.00') = '-0.00'; the
        // server's own to_char drops it ('   0.00').
        {numeric, "-0.004", "990D00", "  -0,00"},
        {numeric, "-0.004", "FM990D00", "-0,00"},
        {numeric, "-0.4", "9", "-0"},
        {numeric, "-0.0004", "9G990D000", "    -0,000"},
        {TO_CHAR_NLS("float8"), "-0.001", "0D00", "-0,00"},
        {numeric, "0.004", "990D00", "   0,00"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(valor(c.sql, c.valor, c.formato), QString::fromUtf8(c.texto))
            << c.sql << " " << c.valor << " " << c.formato;

    EXPECT_EQ(valor("SELECT TO_CHAR(CAST(NULL AS numeric), '990D0', 'NLS_NUMERIC_CHARACTERS='',.''')", nullptr),
              std::nullopt);
}

TEST(FuncoesLayoutTest, DateTimesInTheLayoutsPictures) {
    const std::pair<const char *, const char *> casos[] = {
        {"DD/MM/YYYY", "07/03/2026"},
        {"DD/MM/YY", "07/03/26"},
        {"HH24:MI", "21:05"},
        {"HH:MI AM", "09:05 PM"},
        {"DDMMYY", "070326"},
        {"YYYYMMDD", "20260307"},
        {"MM", "03"},
        {"YY", "26"},
        {"dd/mm/yyyy hh24:mi:ss", "07/03/2026 21:05:04"},
        {"\"Lote \"YYMMDD", "Lote 260307"},
        {"FMDD", "7"}, // only alone: there FM held to the end of the picture
        {"DDD", "066"},
        {"Q", "1"},
        {"WW", "10"},
        {"IW", "10"},
    };
    for (const auto &[formato, texto] : casos) {
        Query q;
        q.setSql(QStringLiteral("SELECT TO_CHAR(:d , :f)"));
        q.paramByName(QStringLiteral("d")).setDateTime(*DateTime::fromIso("2026-03-07 21:05:04"));
        q.paramByName(QStringLiteral("f")).setText(QString::fromUtf8(formato));
        q.open();
        EXPECT_EQ(q.field(0).asString(), QString::fromUtf8(texto)) << formato;
    }
    EXPECT_EQ(valor("SELECT TO_CHAR(DATE '2000-01-01', :f)", nullptr, "J"), QStringLiteral("2451545"));
}

// The date pictures through the forms the label statements find first
// (zelta_layout), in the session's date language. Checked against the format
// model reference: RR prints the year's last two digits and RRRR all four;
// FM holds for the rest of the picture and a second FM switches it back;
// MONTH and DAY are blank-padded to the longest name of the language (9 for
// the months of Portuguese, FEVEREIRO; 13 for its days, SEGUNDA-FEIRA)
// unless FM is on; the element's case gives the name's.
TEST(FuncoesLayoutTest, DatePicturesOnTheLabelStatementsPath) {
    struct Caso {
        const char *data;
        const char *formato;
        const char *texto;
        const char *idioma = nullptr; // the session's otherwise (unset: Portuguese)
    };
    const char *sabado = "2026-03-07 21:05:04";
    const Caso casos[] = {
        // The pictures that printed right before print the same.
        {sabado, "DD/MM/YYYY", "07/03/2026"},
        {sabado, "DD/MM/YY", "07/03/26"},
        {sabado, "HH24:MI", "21:05"},
        {sabado, "HH:MI AM", "09:05 PM"},
        {sabado, "DDMMYY", "070326"},
        {sabado, "dd/mm/yyyy hh24:mi:ss", "07/03/2026 21:05:04"},
        {sabado, "\"Lote \"YYMMDD", "Lote 260307"},
        {sabado, "FMDD", "7"},
        {sabado, "DDD Q WW IW J", "066 1 10 10 2461107"},
        // RR and RRRR.
        {sabado, "DD/MM/RR", "07/03/26"},
        {sabado, "DD/MM/RRRR", "07/03/2026"},
        {"2005-01-09 00:00:00", "RRMMDD", "050109"},
        {"1999-12-31 00:00:00", "rr rrrr", "99 1999"},
        // FM for the rest of the picture, toggled by the next.
        {"2024-02-05 09:05:04", "FMDD/MM/YYYY", "5/2/2024"},
        {"2024-02-05 09:05:04", "FMDD/MM/FMYYYY HH24:MI", "5/2/2024 09:05"},
        {"2024-02-05 09:05:04", "DD/FMMM/YYYY HH24:MI", "05/2/2024 9:5"},
        {"2024-02-05 09:05:04", "fmdd/mm/rr", "5/2/24"},
        // Portuguese names, every case, padded unless FM.
        {"2024-02-05 09:05:04", "DD-MON-RR", "05-FEV-24"},
        {"2024-02-05 09:05:04", "Mon mon DY Dy dy", "Fev fev SEG Seg seg"},
        {"2024-03-05 00:00:00", "DD MONTH YYYY", "05 MARÇO     2024"},
        {"2024-03-05 00:00:00", "Month|month|FMMonth", "Março    |março    |Março"},
        {"2024-03-05 00:00:00", "DAY|Day|day", "TERÇA-FEIRA  |Terça-Feira  |terça-feira  "},
        {sabado, "FMDAY, DD \"de\" month \"de\" YYYY", "SÁBADO, 7 de março de 2026"},
        {sabado, "DY", "SÁB"},
        {"2024-02-04 00:00:00", "FMDay", "Domingo"},
        {"2024-09-04 00:00:00", "MON MONTH|", "SET SETEMBRO |"},
        {"2024-12-25 00:00:00", "Mon/Dy", "Dez/Qua"},
        // Another language of the session.
        {"2024-03-05 00:00:00", "DD-MON-RR Day|", "05-MAR-24 Tuesday  |", "AMERICAN"},
        {"2024-02-05 00:00:00", "FMMonth DY", "February MON", "ENGLISH"},
        {"2024-02-05 00:00:00", "DD-MON-RR", "05-FEV-24", "BRAZILIAN PORTUGUESE"},
    };
    for (const Caso &c : casos) {
        // Every column kind of a date: timestamp, timestamptz and date.
        for (const char *tipo : {"timestamp", "timestamptz", "date"}) {
            if (QByteArray(tipo) == "date" && !QByteArray(c.data).endsWith("00:00:00")) continue;
            etiquetas::EscopoFuncoesLayout escopo(QStringLiteral("Data_Base"));
            if (c.idioma) {
                Query l;
                l.setSql(QStringLiteral("SELECT set_config('zelta.nls_date_language', :i, true)"));
                l.paramByName(QStringLiteral("i")).setText(QString::fromUtf8(c.idioma));
                l.open();
            }
            Query q;
            q.setSql(QStringLiteral("SELECT TO_CHAR(CAST(:v AS %1), :f)").arg(QString::fromLatin1(tipo)));
            q.paramByName(QStringLiteral("v")).setText(QString::fromUtf8(c.data));
            q.paramByName(QStringLiteral("f")).setText(QString::fromUtf8(c.formato));
            q.open();
            EXPECT_EQ(q.field(0).asString(), QString::fromUtf8(c.texto)) << c.formato << " " << tipo;
        }
    }

    // The path ends with the scope: the server's to_char again, and the
    // session's own path untouched.
    const QString caminho = *valor("SELECT current_setting('search_path')", nullptr);
    {
        etiquetas::EscopoFuncoesLayout escopo(QStringLiteral("Data_Base"));
        EXPECT_EQ(valor("SELECT TO_CHAR(DATE '2024-02-05', :f)", nullptr, "DD-MON-RR"), QStringLiteral("05-FEV-24"));
        escopo.commit();
    }
    EXPECT_EQ(valor("SELECT TO_CHAR(DATE '2024-02-05', :f)", nullptr, "DD-MON-RR"), QStringLiteral("05-FEB-RR"));
    EXPECT_EQ(valor("SELECT current_setting('search_path')", nullptr), caminho);

    // A language without names fails the statement rather than print English.
    etiquetas::EscopoFuncoesLayout escopo(QStringLiteral("Data_Base"));
    executar(QStringLiteral("SELECT set_config('zelta.nls_date_language', 'KLINGON', true)"));
    EXPECT_THROW(valor("SELECT TO_CHAR(DATE '2024-02-05', :f)", nullptr, "MON"), db::DatabaseError);
}

TEST(FuncoesLayoutTest, PadCutsAndTrimTakesBlanksOnly) {
    struct Caso {
        const char *sql;
        const char *valor;
        std::optional<QString> texto;
    };
    const Caso casos[] = {
        {"SELECT RPAD(:v, 3)", "abcdef", QStringLiteral("abc")},
        {"SELECT RPAD(:v, 4)", "ab", QStringLiteral("ab  ")},
        {"SELECT RPAD(:v, 5)", "açã", QStringLiteral("açã  ")},
        {"SELECT RPAD(:v, 0)", "ab", QString()},
        {"SELECT RPAD(:v, 3)", "", std::nullopt}, // empty text binds as null
        {"SELECT TRIM(:v)", "  a b  ", QStringLiteral("a b")},
        {"SELECT TRIM(:v)", "\ta\r ", QStringLiteral("\ta\r")},
        {"SELECT TRIM( :v)", "", std::nullopt},
        // A stored empty text is not null here: a fixed record keeps its width.
        {"SELECT RPAD(t, 3) FROM (VALUES (CAST('' AS varchar))) v(t)", nullptr, QStringLiteral("   ")},
    };
    for (const Caso &c : casos) EXPECT_EQ(valor(c.sql, c.valor), c.texto) << c.sql << " [" << (c.valor ? c.valor : "") << "]";
}

} // namespace

/*
 * Adds the footer band that the station reports share and sets how the emission variable is
 * printed. The band is 8 mm tall without a legend and 11 mm with one. The rule sits at 1 mm and
 * the legend at 2 mm. The emission and page row sits at 2.5 mm, or at 6.3 mm when there is a
 * legend. The emission and page texts are empty and carry a variavel, so the report fills them in
 * when it prints.
 */
#include "station/window/RodapeRelatorio.h"

#include "core/DateTime.h"
#include "core/FormatSettings.h"

namespace zelta::estacao {

using namespace relatorio;

void DefinirRodapeEstacao(RelatorioBandas &r, double w, const QString &legenda) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    Banda rodape;
    rodape.altura = legenda.isEmpty() ? 8 : 11;
    // With a legend the emission/page row moves down to leave the legend line above it.
    const double y = legenda.isEmpty() ? 2.5 : 6.3;
    rodape.adicionar(Linha{0, 1, w, 1, 0.3, false});
    if (!legenda.isEmpty()) rodape.adicionar(texto(0, 2, w, 4.5, legenda, f));
    rodape.adicionar(texto(0, y, 15, 4.5, QStringLiteral("Emissão:"), f));
    Texto emissao = texto(15, y, 60, 4.5, QString(), f);
    emissao.variavel = Variavel::Emissao;
    rodape.adicionar(emissao);
    // "Página:" is right-aligned in the 14 mm ending at w − 16, and the page number fills the last
    // 15 mm.
    rodape.adicionar(texto(w - 30, y, 14, 4.5, QStringLiteral("Página:"), f, Qt::AlignRight | Qt::AlignVCenter));
    Texto pagina = texto(w - 15, y, 15, 4.5, QString(), f, Qt::AlignRight | Qt::AlignVCenter);
    pagina.variavel = Variavel::NumeroPagina;
    rodape.adicionar(pagina);
    r.definirRodape(std::move(rodape));
    r.definirFormatoEmissao([](const QDateTime &d) {
        // The short date format followed by " HH:mm", for example the date then " 14:05".
        return FormatarData(d.date(), formatSettings().shortDateFormat) + d.time().toString(QStringLiteral(" HH:mm"));
    });
}

} // namespace zelta::estacao

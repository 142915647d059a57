/*
 * Builds the day summary report as a RelatorioBandas. It adds a header band with the logo, title,
 * day and line, then four tables added as detail bands through tabela, then the shared station
 * footer. Each table is a title band followed by either one band with the empty-message, or a
 * heading band plus one band per row. All widths are in millimetres, summed from the column list.
 * MostrarResumoDia reads the summary, builds the report and runs it in a preview that lives only
 * for the call.
 */
#include "station/window/RelatorioResumoDia.h"

#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/FormatoNumero.h"
#include "forms/Preview.h"
#include "station/window/RodapeRelatorio.h"

#include <memory>

namespace zelta::estacao {

using namespace relatorio;

namespace {

QFont arial(int pontos, bool negrito = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

// Weights are shown with three decimals and counts with none, both through FormatarNumero.
QString kg(double v) { return FormatarNumero(v, 3, true); }
QString inteiro(qint64 v) { return FormatarNumero(double(v), 0, true); }
// An invalid time, meaning no box that day, prints as "-".
QString hora(const QDateTime &d) { return d.isValid() ? d.time().toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("-"); }

// A table: its columns (title, width in mm, right-aligned), a heading band
// and one band per row.
struct Coluna {
    QString titulo;
    double largura;
    bool direita;
};

// Height in mm of every table row band and of the empty-message band.
constexpr double kAlturaLinha = 5.5;

// A 10 mm band whose bold title starts 3 mm down and spans the table width.
Banda faixaTitulo(const QString &titulo, double w) {
    Banda b;
    b.altura = 10;
    b.adicionar(texto(0, 3, w, 6, titulo, arial(11, true)));
    return b;
}

// x advances by each column's width, and each text is inset 1 mm on both sides. With widths 25 and
// 75 the texts sit at x=1 (23 mm wide) and x=26 (73 mm wide), and the bottom rule is 100 mm long.
// The heading's rule is 0.3 thick against 0.1 for data rows. A missing value prints empty.
Banda linhaTabela(const std::vector<Coluna> &colunas, const QStringList &valores, bool cabecalho) {
    Banda b;
    b.altura = kAlturaLinha;
    double x = 0;
    for (size_t i = 0; i < colunas.size(); ++i) {
        const Coluna &c = colunas[i];
        b.adicionar(texto(x + 1, 0, c.largura - 2, kAlturaLinha, valores.value(int(i)), arial(9, cabecalho),
                          (c.direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        x += c.largura;
    }
    b.adicionar(Linha{0, kAlturaLinha, x, kAlturaLinha, cabecalho ? 0.3 : 0.1, false});
    return b;
}

void tabela(RelatorioBandas &r, const QString &titulo, const std::vector<Coluna> &colunas,
            const std::vector<QStringList> &linhas, const QString &vazia) {
    double w = 0;
    for (const Coluna &c : colunas) w += c.largura;
    r.adicionarDetalhe(faixaTitulo(titulo, w));
    // With no rows, only the title and the empty-message are printed, without a heading.
    if (linhas.empty()) {
        Banda b;
        b.altura = kAlturaLinha;
        b.adicionar(texto(1, 0, w, kAlturaLinha, vazia, arial(9)));
        r.adicionarDetalhe(std::move(b));
        return;
    }
    QStringList titulos;
    for (const Coluna &c : colunas) titulos << c.titulo;
    r.adicionarDetalhe(linhaTabela(colunas, titulos, true));
    for (const QStringList &l : linhas) r.adicionarDetalhe(linhaTabela(colunas, l, false));
}

} // namespace

RelatorioBandas relatorioResumoDia(const ResumoDia &resumo, const QString &nomeLinha, const QImage &logotipo) {
    RelatorioBandas r;
    r.definirPagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, Margens{10, 10, 10, 10});
    // The usable page width after the 10 mm side margins; the header and footer span it.
    const double w = r.larguraUtilMm();

    Banda cab;
    cab.altura = 26;
    // The logo takes 40×18 mm at the top left. The centred title is drawn across the full width
    // over the same area.
    cab.adicionar(Imagem{0, 0, 40, 18, logotipo});
    cab.adicionar(texto(0, 2, w, 9, kTituloResumoDia, arial(15, true), Qt::AlignHCenter | Qt::AlignVCenter));
    cab.adicionar(texto(0, 12, w, 6,
                        QStringLiteral("Dia %1 - Linha: %2")
                            .arg(FormatarData(resumo.dia, formatSettings().shortDateFormat), nomeLinha),
                        arial(10), Qt::AlignHCenter | Qt::AlignVCenter));
    cab.adicionar(Linha{0, 24, w, 24, 0.3, false});
    r.definirCabecalho(std::move(cab));

    // The widths add up to 38+36+36+40+40 = 190 mm, the A4 width of 210 mm less the two 10 mm
    // margins. The products (25+75+22+34+34) and refusals (28+140+22) tables also total 190.
    const std::vector<Coluna> totais{{QStringLiteral("Caixas registradas"), 38, true},
                                     {QStringLiteral("Líquido (kg)"), 36, true},
                                     {QStringLiteral("Bruto (kg)"), 36, true},
                                     {QStringLiteral("Primeira caixa"), 40, true},
                                     {QStringLiteral("Última caixa"), 40, true}};
    // The totals table always has exactly one row, so its empty message is never used.
    tabela(r, QStringLiteral("Totais"), totais,
           {{inteiro(resumo.caixas), kg(resumo.liquidoKg), kg(resumo.brutoKg), hora(resumo.primeira),
             hora(resumo.ultima)}},
           QString());

    std::vector<QStringList> produtos;
    for (const ResumoProduto &p : resumo.produtos)
        produtos.push_back({p.codigo, p.descricao, inteiro(p.caixas), kg(p.liquidoKg), kg(p.brutoKg)});
    tabela(r, QStringLiteral("Por produto"),
           {{QStringLiteral("Produto"), 25, false}, {QStringLiteral("Descrição"), 75, false},
            {QStringLiteral("Caixas"), 22, true}, {QStringLiteral("Líquido (kg)"), 34, true},
            {QStringLiteral("Bruto (kg)"), 34, true}},
           produtos, QStringLiteral("Nenhuma caixa registrada."));

    std::vector<QStringList> recusas;
    for (const ResumoErro &e : resumo.recusas) recusas.push_back({e.codigo, e.descricao, inteiro(e.caixas)});
    tabela(r, QStringLiteral("Recusas por código de erro"),
           {{QStringLiteral("Código"), 28, false}, {QStringLiteral("Descrição"), 140, false},
            {QStringLiteral("Caixas"), 22, true}},
           recusas, QStringLiteral("Nenhuma recusa."));

    std::vector<QStringList> horas;
    for (const ResumoHora &h : resumo.porHora)
        horas.push_back({QStringLiteral("%1:00 - %1:59").arg(h.hora, 2, 10, QLatin1Char('0')), inteiro(h.caixas)});
    tabela(r, QStringLiteral("Caixas por hora"), {{QStringLiteral("Hora"), 40, false}, {QStringLiteral("Caixas"), 22, true}},
           horas, QStringLiteral("Nenhuma caixa registrada."));

    // The footer here has no legend line.
    DefinirRodapeEstacao(r, w);
    return r;
}

void MostrarResumoDia(QWidget *janela, const QDate &dia, double idLinha, const QString &nomeLinha,
                      const QImage &logotipo) {
    const ResumoDia resumo = LerResumoDia(dia, idLinha);
    const RelatorioBandas relatorio = relatorioResumoDia(resumo, nomeLinha, logotipo);
    // The preview is parented to janela while it runs. The unique_ptr deletes it on return, also
    // when Execute throws.
    auto preview = std::make_unique<TF_Preview>(janela);
    preview->definirNomeDocumento(kTituloResumoDia);
    preview->Execute(relatorio);
}

} // namespace zelta::estacao

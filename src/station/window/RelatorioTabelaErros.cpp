/*
 * Builds and previews the table of the station's error codes. lerTabelaErros copies every row of
 * the open Q_ListError into LinhaTabelaErros and rewinds the query. relatorioTabelaErros turns
 * those rows into a header band that carries the column headings, plus one framed detail band per
 * code. Each band has the code and its non-blank samples on the left and the description on the
 * right. TabelaErrosEstacao::mostrar prepares and reopens the query each time, so the table shows
 * current data, and loads the logo once.
 */
#include "station/window/RelatorioTabelaErros.h"

#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "forms/Inconsistencias.h"
#include "forms/Preview.h"
#include "rotinas/RotinasBanco.h"
#include "station/core/ListaErros.h"
#include "station/window/RodapeRelatorio.h"

#include <memory>

namespace zelta::estacao {

using namespace relatorio;

std::vector<LinhaTabelaErros> lerTabelaErros(db::Query &q) {
    std::vector<LinhaTabelaErros> linhas;
    // recordCount only sizes the reservation; the loop stops at eof.
    linhas.reserve(size_t(q.recordCount()));
    for (q.first(); !q.eof(); q.next()) {
        linhas.push_back({q.fieldByName(QStringLiteral("CODIGO")).asString(),
                          q.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                          q.fieldByName(QStringLiteral("LABEL1")).asString(),
                          q.fieldByName(QStringLiteral("LABEL2")).asString()});
    }
    // Rewinds so the caller finds the query back at its first row.
    q.first();
    return linhas;
}

namespace {

QFont fonte(const QString &familia, int pontos, bool negrito = false) {
    QFont f(familia);
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}
QFont arial(int pontos, bool negrito = false) { return fonte(QStringLiteral("Arial"), pontos, negrito); }
QFont mono(int pontos) {
    QFont f = fonte(QStringLiteral("Courier New"), pontos);
    // The style hint lets Qt fall back to a fixed-pitch face when Courier New is not installed.
    f.setStyleHint(QFont::Monospace);
    return f;
}


// The code column holds the samples, which are 52 characters of fixed width.
constexpr double kColunaCodigo = 88;
constexpr double kRecuo = 1.5; // text inside a cell

} // namespace

RelatorioBandas relatorioTabelaErros(db::Query &Q_ListError, const QImage &logotipo) {
    RelatorioBandas r;
    r.definirPagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, Margens{10, 10, 10, 10});
    const double w = r.larguraUtilMm();

    Banda cab;
    cab.altura = 29; // the column headings meet the first row
    cab.adicionar(Imagem{0, 0, 40, 18, logotipo});
    cab.adicionar(texto(0, 4, w, 10, kTituloTabelaErros, arial(15, true), Qt::AlignHCenter | Qt::AlignVCenter));
    // The heading frame runs from 22 to 29 mm (7 mm tall), split at kColunaCodigo like the detail
    // rows' divider below it.
    cab.adicionar(Retangulo{0, 22, w, 7, 0.3, false});
    cab.adicionar(Linha{kColunaCodigo, 22, kColunaCodigo, 29, 0.3, false});
    // Each heading is inset by kRecuo on both sides: the code heading is 88 − 3 = 85 mm wide.
    cab.adicionar(texto(kRecuo, 22, kColunaCodigo - 2 * kRecuo, 7, QStringLiteral("Código DataMatrix"), arial(10, true)));
    cab.adicionar(texto(kColunaCodigo + kRecuo, 22, w - kColunaCodigo - 2 * kRecuo, 7,
                        QStringLiteral("Descrição do Erro"), arial(10, true)));
    r.definirCabecalho(std::move(cab));

    for (const LinhaTabelaErros &l : lerTabelaErros(Q_ListError)) {
        Banda d;
        d.altura = 7;
        d.folgaInferior = 1.2;
        // The cell frames follow the row's final height.
        const Retangulo moldura{0, 0, w, d.altura, 0.2, true};
        const Linha divisa{kColunaCodigo, 0, kColunaCodigo, d.altura, 0.2, true};
        d.elementos.emplace_back(std::in_place_type<Retangulo>, moldura);
        d.elementos.emplace_back(std::in_place_type<Linha>, divisa);
        d.adicionar(texto(kRecuo, 1.2, kColunaCodigo - 2 * kRecuo, 4.5, l.codigo, arial(9, true),
                          Qt::AlignLeft | Qt::AlignTop));
        QStringList amostras;
        // Samples that are blank once trimmed are left out; the others are printed untrimmed. When
        // both are present they stand on two lines.
        for (const QString &a : {l.label1, l.label2})
            if (!a.trimmed().isEmpty()) amostras << a;
        if (!amostras.isEmpty())
            d.adicionar(texto(kRecuo, 5.8, kColunaCodigo - 2 * kRecuo, 3.5, amostras.join(u'\n'), mono(7),
                              Qt::AlignLeft | Qt::AlignTop, true));
        d.adicionar(texto(kColunaCodigo + kRecuo, 1.2, w - kColunaCodigo - 2 * kRecuo, 4.5, l.descricao, arial(9),
                          Qt::AlignLeft | Qt::AlignTop, true));
        r.adicionarDetalhe(std::move(d));
    }

    DefinirRodapeEstacao(r, w, legendaProduto());
    return r;
}

const QImage &TabelaErrosEstacao::logotipo() {
    if (!logotipoCarregado_) {
        // The flag is set before loading, so a failed or empty load is not tried again.
        logotipoCarregado_ = true;
        logotipo_ = LogotipoEmpresa(); // never raises: no logo on any error
    }
    return logotipo_;
}

void TabelaErrosEstacao::mostrar() {
    // The query is closed and prepared again before reopening, so each preview reads current rows.
    Q_ListError.close();
    PrepararQ_ListError(Q_ListError);
    Q_ListError.open();
    // All rows are read while the report is built, before the preview opens.
    const RelatorioBandas relatorio = relatorioTabelaErros(Q_ListError, logotipo());
    // Released on return and on any error.
    auto preview = std::make_unique<TF_Preview>(janela_);
    preview->definirNomeDocumento(kTituloTabelaErros);
    preview->Execute(relatorio);
}

} // namespace zelta::estacao

#pragma once
// A small banded report writer over QPainter: a header band repeated at the
// top of every page, detail bands (one per row) whose height grows with the
// wrapped text they hold, and a footer band at the bottom of every page with
// the page number and the emission date. Positions and sizes are in
// millimetres, fonts in points. The same laid-out pages go to a printer, a
// PDF writer or an image (for an on-screen preview), so the page breaks do
// not depend on the device: text is measured once at a fixed high
// resolution and every wrapped line is kept.
//
// Nothing here knows what is being listed; callers build the bands.
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace zelta::relatorio {

// Texts the writer fills in while drawing a page.
enum class Variavel { Nenhuma, NumeroPagina, TotalPaginas, Emissao };

struct Texto {
    double x = 0, y = 0, largura = 0, altura = 0; // mm, relative to the band
    QString texto;
    QFont fonte;
    Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignTop;
    // Word-wrapped within the width; the band grows to hold every line
    // (a text without wrapping is one line, line breaks included).
    bool quebrar = false;
    Variavel variavel = Variavel::Nenhuma; // replaces `texto` when set
    QColor cor = Qt::black;
};

// A text box in one call, as the reports lay them out.
Texto texto(double x, double y, double largura, double altura, const QString &t, const QFont &fonte,
            Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter, bool quebrar = false);

// A straight rule. With `esticar`, a vertical rule runs to the band's
// bottom however much the band grew (table grid lines).
struct Linha {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // mm
    double espessura = 0.2;                 // mm
    bool esticar = false;
};

// A frame; with `esticar` its bottom follows the band's final height.
struct Retangulo {
    double x = 0, y = 0, largura = 0, altura = 0;
    double espessura = 0.2;
    bool esticar = false;
};

// A picture scaled into its box, keeping its proportions.
struct Imagem {
    double x = 0, y = 0, largura = 0, altura = 0;
    QImage imagem;
};

using Elemento = std::variant<Texto, Linha, Retangulo, Imagem>;

struct Banda {
    double altura = 0; // mm; the least height, text may make it taller
    double folgaInferior = 0; // mm kept under the lowest text when it grows
    std::vector<Elemento> elementos;

    // Built in place: a variant made first and then moved trips GCC's
    // maybe-uninitialized analysis in whatever function it inlines into.
    template <class T>
    Banda &adicionar(T e) {
        if constexpr (std::is_same_v<T, Elemento>) elementos.push_back(std::move(e));
        else elementos.emplace_back(std::in_place_type<T>, std::move(e));
        return *this;
    }
};

struct Margens {
    double esquerda = 10, direita = 10, topo = 10, base = 10; // mm
};

class RelatorioBandas {
public:
    RelatorioBandas();

    void definirPagina(const QPageSize &tamanho, QPageLayout::Orientation orientacao, const Margens &margens);
    QSizeF tamanhoPaginaMm() const; // oriented
    const Margens &margens() const { return margens_; }
    double larguraUtilMm() const;   // between the left and right margins

    void definirCabecalho(Banda b);
    void definirRodape(Banda b);
    void adicionarDetalhe(Banda b);
    void limparDetalhes();

    // The emission date shown by Variavel::Emissao; the moment of printing
    // when never set. The text comes from `formatoEmissao`.
    void definirEmissao(const QDateTime &quando) { emissao_ = quando; }
    void definirFormatoEmissao(std::function<QString(const QDateTime &)> f) { formatoEmissao_ = std::move(f); }

    // Pagination (laid out on first use, again after any change).
    int quantidadePaginas() const;
    // The page (0-based) on which detail `indice` starts.
    int paginaDoDetalhe(int indice) const;

    // Every page to the device, one device page each; the device's page
    // size and margins are set from the report's. Returns false when the
    // device cannot be painted on (e.g. an unwritable PDF path).
    bool imprimir(QPagedPaintDevice &dispositivo) const;
    // Page `indice` (0-based) as a white image at the given resolution.
    QImage renderizarPagina(int indice, double dpi) const;
    // Page `indice` on an open painter whose device has the page's size;
    // `pixelsPorMm` maps the report's millimetres to the device.
    void desenharPagina(QPainter &p, int indice, double pixelsPorMm) const;

private:
    // One indivisible drawable of a laid-out band; `topo`/`base` are its
    // vertical extent in mm from the band's top (where a band may be cut).
    struct Peca {
        enum class Tipo { Texto, Linha, Retangulo, Imagem } tipo = Tipo::Texto;
        double topo = 0, base = 0;
        double x = 0, largura = 0;       // text box, line start, frame, picture
        double y2 = 0, x2 = 0;           // line end
        double linhaBase = 0;            // text baseline, mm from the band's top
        double espessura = 0;
        bool esticar = false;
        QString texto;
        QFont fonte;
        QColor cor;
        Qt::Alignment alinhamento;
        Variavel variavel = Variavel::Nenhuma;
        QImage imagem;
    };
    struct BandaMedida {
        double altura = 0;
        std::vector<Peca> pecas;
    };
    // A band, or the part of a band taller than a page, placed on a page.
    struct Fatia {
        int detalhe = 0;
        double topoNaBanda = 0, altura = 0, yNaPagina = 0;
        bool cortada = false;
    };
    struct Pagina {
        std::vector<Fatia> fatias;
    };

    BandaMedida medir(const Banda &b) const;
    void paginar() const;
    void desenharFatia(QPainter &p, const BandaMedida &b, double topoNaBanda, double alturaFatia,
                       double origemX, double origemY, double pxmm, int pagina) const;
    QString textoVariavel(Variavel v, int pagina) const;
    void fixarEmissao() const;

    QPageSize tamanho_;
    QPageLayout::Orientation orientacao_ = QPageLayout::Portrait;
    Margens margens_;
    Banda cabecalho_, rodape_;
    std::vector<Banda> detalhes_;
    QDateTime emissao_;
    std::function<QString(const QDateTime &)> formatoEmissao_;

    mutable QDateTime emissaoEmUso_;
    mutable bool paginado_ = false;
    mutable std::vector<Pagina> paginas_;
    mutable std::vector<BandaMedida> medidas_; // details
    mutable std::vector<int> paginaDoDetalhe_;
    mutable BandaMedida cabecalhoMedido_, rodapeMedido_;
};

} // namespace zelta::relatorio

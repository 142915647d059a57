/*
 * Shows one page of a banded report at a time inside a scroll area whose content is a Folha widget
 * painting a cached image. gerar attaches a report and goes to page 1; navigation clamps the page
 * and emits PageChange; definirZoom sets the mode; and each change passes through desenhar, which
 * renders the current page at the scale from pixelsPorMm. Resizing renders again only for the
 * fitted zooms, and atualizarStatus emits the "Página x de y" text.
 */
#include "forms/VisualizadorRelatorio.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace zelta {

namespace {
constexpr double kMmPorPolegada = 25.4;
}

// The scrolled surface: the background in the button-shadow colour and the
// page image in it, centred across when narrower than the view.
class VisualizadorRelatorio::Folha : public QWidget {
public:
    explicit Folha(VisualizadorRelatorio *v) : QWidget(v), v_(v) {
        setAutoFillBackground(true);
        QPalette p = palette();
        // The background uses the palette's dark shade, around the page.
        p.setColor(QPalette::Window, p.color(QPalette::Dark));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QImage &img = v_->imagem_;
        if (img.isNull()) return;
        QPainter p(this);
        // Centres the page when the sheet is wider than the image, never placing it nearer the
        // edge than kEspacoMorto.
        const int x = std::max(kEspacoMorto, (width() - img.width()) / 2);
        // The page in the window colour under the report's own white.
        p.fillRect(QRect(QPoint(x, kEspacoMorto), img.size()), palette().color(QPalette::Base));
        p.drawImage(QPoint(x, kEspacoMorto), img);
    }

private:
    VisualizadorRelatorio *v_;
};

VisualizadorRelatorio::VisualizadorRelatorio(QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("ppViewer1"));
    // The sheet keeps the size set in desenhar, so the scroll bars follow the page image rather
    // than the view.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The page box drives the keys; the viewer never takes the focus.
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
    folha_ = new Folha(this);
    setWidget(folha_);
    verticalScrollBar()->setSingleStep(16);
    horizontalScrollBar()->setSingleStep(16);
    atualizarStatus();
}

void VisualizadorRelatorio::gerar(const relatorio::RelatorioBandas *relatorio) {
    relatorio_ = relatorio;
    // With no report there are no pages and pagina_ is 0, which desenhar treats as nothing to
    // draw.
    paginas_ = relatorio_ ? relatorio_->quantidadePaginas() : 0;
    pagina_ = paginas_ > 0 ? 1 : 0;
    desenhar();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    atualizarStatus();
    emit PageChange(pagina_);
}

void VisualizadorRelatorio::primeiraPagina() { irParaPagina(1); }
void VisualizadorRelatorio::paginaAnterior() { irParaPagina(pagina_ - 1); }
void VisualizadorRelatorio::proximaPagina() { irParaPagina(pagina_ + 1); }
void VisualizadorRelatorio::ultimaPagina() { irParaPagina(paginas_); }

void VisualizadorRelatorio::irParaPagina(int pagina) {
    // Clamped to 1..paginas_, so proximaPagina on the last page stays there; PageChange is emitted
    // even then so a page box can show the current page again.
    if (paginas_ > 0) mostrarPagina(std::clamp(pagina, 1, paginas_));
    emit PageChange(pagina_);
}

void VisualizadorRelatorio::mostrarPagina(int pagina) {
    // The same page is not rendered again.
    if (pagina == pagina_) return;
    pagina_ = pagina;
    desenhar();
    atualizarStatus();
}

void VisualizadorRelatorio::definirZoom(Zoom modo, int percentual) {
    zoom_ = modo;
    // Keeps the fixed zoom between 1 % and 1000 %.
    percentual_ = std::clamp(percentual, 1, 1000);
    desenhar();
}

double VisualizadorRelatorio::pixelsPorMm() const {
    // Screen pixels per millimetre at 100 %, about 3.78 at 96 dpi.
    const double real = logicalDpiX() / kMmPorPolegada;
    if (!relatorio_) return real;
    const QSizeF mm = relatorio_->tamanhoPaginaMm();
    const QSize vista = maximumViewportSize();
    const double barra = verticalScrollBar()->sizeHint().width();
    double escala = real * percentual_ / 100.0;
    if (zoom_ == Zoom::LarguraPagina) {
        // The page runs taller than the view: leave room for the scroll bar.
        escala = (vista.width() - barra - 2 * kEspacoMorto) / mm.width();
    } else if (zoom_ == Zoom::PaginaInteira) {
        // The largest scale at which both the width and the height of the page fit inside the view
        // with their margins.
        escala = std::min((vista.width() - 2 * kEspacoMorto) / mm.width(),
                          (vista.height() - 2 * kEspacoMorto) / mm.height());
    }
    // A floor of 0.2 pixels per millimetre keeps a tiny or empty view from giving a zero or
    // negative scale.
    return std::max(escala, 0.2);
}

int VisualizadorRelatorio::percentualEfetivo() const {
    // The scale as a percentage of the 100 % scale: 7.56 px/mm at 96 dpi gives 200.
    return int(std::lround(pixelsPorMm() / (logicalDpiX() / kMmPorPolegada) * 100));
}

void VisualizadorRelatorio::desenhar() {
    const double escala = pixelsPorMm();
    // Pages are counted from 1 here but rendered with a 0-based index, and pixels per millimetre
    // times 25.4 gives pixels per inch.
    imagem_ = relatorio_ && pagina_ > 0 ? relatorio_->renderizarPagina(pagina_ - 1, escala * kMmPorPolegada)
                                        : QImage();
    escalaDesenhada_ = escala;
    // A margin of kEspacoMorto on each side; expanding to the viewport lets the dark background
    // fill the view around a small page.
    const QSize conteudo = imagem_.isNull() ? QSize() : imagem_.size() + QSize(2 * kEspacoMorto, 2 * kEspacoMorto);
    folha_->resize(conteudo.expandedTo(viewport()->size()));
    folha_->update();
}

void VisualizadorRelatorio::resizeEvent(QResizeEvent *e) {
    QScrollArea::resizeEvent(e);
    // Fitted zooms follow the window; a fixed one only needs the background.
    if (zoom_ != Zoom::Percentual && std::abs(pixelsPorMm() - escalaDesenhada_) > 1e-6) {
        desenhar();
    } else if (!imagem_.isNull()) {
        folha_->resize((imagem_.size() + QSize(2 * kEspacoMorto, 2 * kEspacoMorto)).expandedTo(viewport()->size()));
    }
}

void VisualizadorRelatorio::atualizarStatus() {
    // An empty status when there are no pages.
    status_ = paginas_ > 0 ? QStringLiteral("Página %1 de %2").arg(pagina_).arg(paginas_) : QString();
    emit StatusChange(status_);
}

} // namespace zelta

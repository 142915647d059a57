#pragma once
// The preview's page viewer: one page of a banded report at a time, drawn
// at the chosen zoom on a dark background with a margin of dead space,
// inside a scroll box. It only shows; the report belongs to the caller and
// must outlive the viewer's use of it.
#include "forms/relatorio/RelatorioBandas.h"

#include <QImage>
#include <QScrollArea>

namespace zelta {

class VisualizadorRelatorio : public QScrollArea {
    Q_OBJECT
public:
    enum class Zoom { LarguraPagina, PaginaInteira, Percentual };

    static constexpr int kEspacoMorto = 30; // px around the page

    explicit VisualizadorRelatorio(QWidget *parent = nullptr);

    // Lays the report out and shows its first page; null clears the viewer.
    void gerar(const relatorio::RelatorioBandas *relatorio);
    const relatorio::RelatorioBandas *relatorio() const { return relatorio_; }

    int quantidadePaginas() const { return paginas_; }
    int paginaAtual() const { return pagina_; } // 1-based; 0 without a report

    void primeiraPagina();
    void paginaAnterior();
    void proximaPagina();
    void ultimaPagina();
    // Beyond either end goes to that end.
    void irParaPagina(int pagina);

    void definirZoom(Zoom modo, int percentual = 100);
    Zoom modoZoom() const { return zoom_; }
    // The scale in effect, in percent of the page's real size on the screen.
    int percentualEfetivo() const;

    QString textoStatus() const { return status_; }
    // The page as drawn now (for tests and pictures).
    const QImage &imagemPagina() const { return imagem_; }

signals:
    // After every page request, with the page shown (also when unchanged).
    void PageChange(int pagina);
    void StatusChange(const QString &texto);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    class Folha;

    double pixelsPorMm() const;
    void desenhar();
    void mostrarPagina(int pagina);
    void atualizarStatus();

    const relatorio::RelatorioBandas *relatorio_ = nullptr;
    int paginas_ = 0;
    int pagina_ = 0;
    Zoom zoom_ = Zoom::LarguraPagina;
    int percentual_ = 100;
    double escalaDesenhada_ = 0;
    QImage imagem_;
    QString status_;
    Folha *folha_;
};

} // namespace zelta

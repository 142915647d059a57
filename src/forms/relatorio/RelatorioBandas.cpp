#include "forms/relatorio/RelatorioBandas.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace zelta::relatorio {

Texto texto(double x, double y, double largura, double altura, const QString &t, const QFont &fonte,
            Qt::Alignment alinhamento, bool quebrar) {
    Texto e;
    e.x = x;
    e.y = y;
    e.largura = largura;
    e.altura = altura;
    e.texto = t;
    e.fonte = fonte;
    e.alinhamento = alinhamento;
    e.quebrar = quebrar;
    return e;
}

namespace {

constexpr double kDpiReferencia = 1200.0;
constexpr double kMmPorPolegada = 25.4;
constexpr double kEps = 1e-6;

// Text is measured on this device whatever the output: at 1200 dpi the
// advances no longer depend on hinting, so lines break where the printer,
// the PDF and the preview all can hold them.
const QImage &dispositivoReferencia() {
    static const QImage ref = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = int(std::lround(kDpiReferencia / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return ref;
}

double pxRefParaMm(double px) { return px * kMmPorPolegada / kDpiReferencia; }
double mmParaPxRef(double mm) { return mm * kDpiReferencia / kMmPorPolegada; }

// The lines of a text as they will be printed.
QStringList quebrarLinhas(const QString &texto, const QFont &fonte, double larguraMm, bool quebrar) {
    QString t = texto;
    t.remove(u'\r');
    t.replace(u'\n', QChar::LineSeparator);
    QStringList linhas;
    if (t.isEmpty()) return linhas;
    const QImage &ref = dispositivoReferencia();
    QTextLayout layout(t, QFont(fonte, &ref), &ref);
    QTextOption op;
    op.setWrapMode(quebrar ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(op);
    layout.beginLayout();
    const double largura = quebrar ? std::max(1.0, mmParaPxRef(larguraMm)) : 1e9;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(largura);
        QString pedaco = t.mid(l.textStart(), l.textLength());
        while (!pedaco.isEmpty() && (pedaco.back() == QChar::LineSeparator || pedaco.back().isSpace()))
            pedaco.chop(1);
        linhas << pedaco;
    }
    layout.endLayout();
    return linhas;
}

} // namespace

RelatorioBandas::RelatorioBandas()
    : tamanho_(QPageSize::A4),
      formatoEmissao_([](const QDateTime &d) { return d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }) {}

void RelatorioBandas::definirPagina(const QPageSize &tamanho, QPageLayout::Orientation orientacao,
                                    const Margens &margens) {
    tamanho_ = tamanho;
    orientacao_ = orientacao;
    margens_ = margens;
    paginado_ = false;
}

QSizeF RelatorioBandas::tamanhoPaginaMm() const {
    const QSizeF s = tamanho_.size(QPageSize::Millimeter);
    return orientacao_ == QPageLayout::Landscape ? s.transposed() : s;
}

double RelatorioBandas::larguraUtilMm() const {
    return tamanhoPaginaMm().width() - margens_.esquerda - margens_.direita;
}

void RelatorioBandas::definirCabecalho(Banda b) { cabecalho_ = std::move(b); paginado_ = false; }
void RelatorioBandas::definirRodape(Banda b) { rodape_ = std::move(b); paginado_ = false; }
void RelatorioBandas::adicionarDetalhe(Banda b) { detalhes_.push_back(std::move(b)); paginado_ = false; }
void RelatorioBandas::limparDetalhes() { detalhes_.clear(); paginado_ = false; }

RelatorioBandas::BandaMedida RelatorioBandas::medir(const Banda &b) const {
    BandaMedida m;
    m.altura = b.altura;
    for (const Elemento &e : b.elementos) {
        if (const auto *t = std::get_if<Texto>(&e)) {
            const QImage &ref = dispositivoReferencia();
            const QFontMetricsF fm(QFont(t->fonte, &ref), &ref);
            const double passo = pxRefParaMm(fm.lineSpacing());
            const double ascente = pxRefParaMm(fm.ascent());
            // A page number or a date is one line whatever it will say.
            const QStringList linhas = t->variavel != Variavel::Nenhuma
                                           ? QStringList{QString()}
                                           : quebrarLinhas(t->texto, t->fonte, t->largura, t->quebrar);
            const double alturaTexto = passo * linhas.size();
            double y = t->y;
            if (alturaTexto < t->altura) {
                if (t->alinhamento & Qt::AlignVCenter) y += (t->altura - alturaTexto) / 2;
                else if (t->alinhamento & Qt::AlignBottom) y += t->altura - alturaTexto;
            }
            for (const QString &l : linhas) {
                Peca p;
                p.tipo = Peca::Tipo::Texto;
                p.topo = y;
                p.base = y + passo;
                p.linhaBase = y + ascente;
                p.x = t->x;
                p.largura = t->largura;
                p.texto = l;
                p.fonte = t->fonte;
                p.cor = t->cor;
                p.alinhamento = t->alinhamento;
                p.variavel = t->variavel;
                m.pecas.push_back(std::move(p));
                y += passo;
            }
            m.altura = std::max(m.altura, std::max(t->y + t->altura, y + b.folgaInferior));
        } else if (const auto *l = std::get_if<Linha>(&e)) {
            Peca p;
            p.tipo = Peca::Tipo::Linha;
            p.x = l->x1;
            p.x2 = l->x2;
            p.topo = std::min(l->y1, l->y2);
            p.base = std::max(l->y1, l->y2);
            p.y2 = l->y2;
            p.linhaBase = l->y1;
            p.espessura = l->espessura;
            p.esticar = l->esticar;
            m.altura = std::max(m.altura, p.base);
            m.pecas.push_back(std::move(p));
        } else if (const auto *r = std::get_if<Retangulo>(&e)) {
            Peca p;
            p.tipo = Peca::Tipo::Retangulo;
            p.x = r->x;
            p.largura = r->largura;
            p.topo = r->y;
            p.base = r->y + r->altura;
            p.espessura = r->espessura;
            p.esticar = r->esticar;
            m.altura = std::max(m.altura, p.base);
            m.pecas.push_back(std::move(p));
        } else if (const auto *i = std::get_if<Imagem>(&e)) {
            Peca p;
            p.tipo = Peca::Tipo::Imagem;
            p.x = i->x;
            p.largura = i->largura;
            p.topo = i->y;
            p.base = i->y + i->altura;
            p.imagem = i->imagem;
            m.altura = std::max(m.altura, p.base);
            m.pecas.push_back(std::move(p));
        }
    }
    return m;
}

void RelatorioBandas::paginar() const {
    if (paginado_) return;
    cabecalhoMedido_ = medir(cabecalho_);
    rodapeMedido_ = medir(rodape_);
    medidas_.clear();
    for (const Banda &b : detalhes_) medidas_.push_back(medir(b));

    const double alturaPagina = tamanhoPaginaMm().height();
    const double topoCorpo = margens_.topo + cabecalhoMedido_.altura;
    const double fimCorpo = std::max(topoCorpo + 1.0, alturaPagina - margens_.base - rodapeMedido_.altura);

    paginas_.assign(1, Pagina{});
    paginaDoDetalhe_.assign(medidas_.size(), 0);
    double cursor = topoCorpo;
    auto novaPagina = [&] {
        paginas_.emplace_back();
        cursor = topoCorpo;
    };

    const double alturaCorpo = fimCorpo - topoCorpo;
    for (size_t i = 0; i < medidas_.size(); ++i) {
        const BandaMedida &m = medidas_[i];
        const double h = m.altura;
        if (h <= alturaCorpo + kEps) {
            if (cursor + h > fimCorpo + kEps && !paginas_.back().fatias.empty()) novaPagina();
            paginaDoDetalhe_[i] = int(paginas_.size()) - 1;
            paginas_.back().fatias.push_back({int(i), 0.0, h, cursor, false});
            cursor += h;
            continue;
        }
        // Taller than a page: it starts where it is and is cut between its
        // lines, never through one, unless one piece is taller than a page.
        bool primeira = true;
        double inicio = 0;
        while (inicio < h - kEps) {
            const double disponivel = fimCorpo - cursor;
            double corte = inicio + disponivel;
            if (corte >= h - kEps) {
                corte = h;
            } else {
                for (const Peca &p : m.pecas)
                    if (!p.esticar && p.topo >= inicio - kEps && p.topo < corte - kEps && p.base > corte + kEps)
                        corte = std::min(corte, p.topo);
                if (corte <= inicio + kEps) {
                    if (!paginas_.back().fatias.empty()) {
                        novaPagina();
                        continue;
                    }
                    corte = inicio + disponivel;
                }
            }
            if (primeira) paginaDoDetalhe_[i] = int(paginas_.size()) - 1;
            primeira = false;
            paginas_.back().fatias.push_back({int(i), inicio, corte - inicio, cursor, true});
            cursor += corte - inicio;
            inicio = corte;
            if (inicio < h - kEps) novaPagina();
        }
    }
    paginado_ = true;
}

int RelatorioBandas::quantidadePaginas() const {
    paginar();
    return int(paginas_.size());
}

int RelatorioBandas::paginaDoDetalhe(int indice) const {
    paginar();
    return paginaDoDetalhe_.at(size_t(indice));
}

void RelatorioBandas::fixarEmissao() const {
    emissaoEmUso_ = emissao_.isValid() ? emissao_ : QDateTime::currentDateTime();
}

QString RelatorioBandas::textoVariavel(Variavel v, int pagina) const {
    switch (v) {
    case Variavel::NumeroPagina: return QString::number(pagina + 1);
    case Variavel::TotalPaginas: return QString::number(paginas_.size());
    case Variavel::Emissao: return formatoEmissao_ ? formatoEmissao_(emissaoEmUso_) : QString();
    case Variavel::Nenhuma: break;
    }
    return {};
}

void RelatorioBandas::desenharFatia(QPainter &p, const BandaMedida &b, double topoNaBanda, double alturaFatia,
                                    double origemX, double origemY, double pxmm, int pagina) const {
    const double fimNaBanda = topoNaBanda + alturaFatia;
    auto X = [&](double mm) { return (origemX + mm) * pxmm; };
    auto Y = [&](double mmNaBanda) { return (origemY + mmNaBanda - topoNaBanda) * pxmm; };
    for (const Peca &pc : b.pecas) {
        // Frames and grid lines that stretch are drawn on every part of a
        // band that was cut; everything else where its top falls.
        if (pc.esticar) {
            const double topo = std::max(pc.topo, topoNaBanda);
            if (topo >= fimNaBanda - kEps) continue;
            QPen caneta(Qt::black, std::max(1.0, pc.espessura * pxmm));
            caneta.setCapStyle(Qt::FlatCap);
            p.setPen(caneta);
            p.setBrush(Qt::NoBrush);
            if (pc.tipo == Peca::Tipo::Retangulo)
                p.drawRect(QRectF(QPointF(X(pc.x), Y(topo)), QPointF(X(pc.x + pc.largura), Y(fimNaBanda))));
            else
                p.drawLine(QPointF(X(pc.x), Y(topo)), QPointF(X(pc.x2), Y(fimNaBanda)));
            continue;
        }
        if (pc.topo < topoNaBanda - kEps || pc.topo >= fimNaBanda - kEps) continue;
        switch (pc.tipo) {
        case Peca::Tipo::Texto: {
            const QString texto = pc.variavel == Variavel::Nenhuma ? pc.texto : textoVariavel(pc.variavel, pagina);
            if (texto.isEmpty()) break;
            p.setFont(pc.fonte);
            p.setPen(pc.cor);
            const QFontMetricsF fm(pc.fonte, p.device());
            const double largura = fm.horizontalAdvance(texto);
            double x = X(pc.x);
            if (pc.alinhamento & Qt::AlignRight) x = X(pc.x + pc.largura) - largura;
            else if (pc.alinhamento & Qt::AlignHCenter) x = (X(pc.x) + X(pc.x + pc.largura) - largura) / 2;
            p.drawText(QPointF(x, Y(pc.linhaBase)), texto);
            break;
        }
        case Peca::Tipo::Linha: {
            QPen caneta(Qt::black, std::max(1.0, pc.espessura * pxmm));
            caneta.setCapStyle(Qt::FlatCap);
            p.setPen(caneta);
            p.drawLine(QPointF(X(pc.x), Y(pc.linhaBase)), QPointF(X(pc.x2), Y(pc.y2)));
            break;
        }
        case Peca::Tipo::Retangulo: {
            QPen caneta(Qt::black, std::max(1.0, pc.espessura * pxmm));
            p.setPen(caneta);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(QPointF(X(pc.x), Y(pc.topo)), QPointF(X(pc.x + pc.largura), Y(pc.base))));
            break;
        }
        case Peca::Tipo::Imagem: {
            if (pc.imagem.isNull()) break;
            const QRectF caixa(QPointF(X(pc.x), Y(pc.topo)), QPointF(X(pc.x + pc.largura), Y(pc.base)));
            QSizeF s = QSizeF(pc.imagem.size()).scaled(caixa.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(caixa.topLeft(), s), pc.imagem);
            break;
        }
        }
    }
}

void RelatorioBandas::desenharPagina(QPainter &p, int indice, double pixelsPorMm) const {
    paginar();
    if (indice < 0 || indice >= int(paginas_.size())) return;
    if (!emissaoEmUso_.isValid()) fixarEmissao();
    const double alturaPagina = tamanhoPaginaMm().height();
    desenharFatia(p, cabecalhoMedido_, 0, cabecalhoMedido_.altura, margens_.esquerda, margens_.topo,
                  pixelsPorMm, indice);
    for (const Fatia &f : paginas_[size_t(indice)].fatias) {
        const BandaMedida &m = medidas_[size_t(f.detalhe)];
        if (f.cortada) {
            // A piece taller than a page is cut at the page's edge.
            p.save();
            p.setClipRect(QRectF(0, f.yNaPagina * pixelsPorMm, tamanhoPaginaMm().width() * pixelsPorMm,
                                 f.altura * pixelsPorMm));
        }
        desenharFatia(p, m, f.topoNaBanda, f.altura, margens_.esquerda, f.yNaPagina, pixelsPorMm, indice);
        if (f.cortada) p.restore();
    }
    desenharFatia(p, rodapeMedido_, 0, rodapeMedido_.altura, margens_.esquerda,
                  alturaPagina - margens_.base - rodapeMedido_.altura, pixelsPorMm, indice);
}

bool RelatorioBandas::imprimir(QPagedPaintDevice &dispositivo) const {
    paginar();
    fixarEmissao();
    // The report draws its own margins: the device prints the whole sheet.
    if (auto *impressora = dynamic_cast<QPrinter *>(&dispositivo)) impressora->setFullPage(true);
    dispositivo.setPageSize(tamanho_);
    dispositivo.setPageOrientation(orientacao_);
    dispositivo.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&dispositivo)) return false;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double pxmm = dispositivo.logicalDpiX() / kMmPorPolegada;
    for (int i = 0; i < int(paginas_.size()); ++i) {
        if (i > 0 && !dispositivo.newPage()) return false;
        desenharPagina(p, i, pxmm);
    }
    return p.end();
}

QImage RelatorioBandas::renderizarPagina(int indice, double dpi) const {
    paginar();
    if (!emissaoEmUso_.isValid()) fixarEmissao();
    const double pxmm = dpi / kMmPorPolegada;
    const QSizeF mm = tamanhoPaginaMm();
    QImage img(QSize(int(std::ceil(mm.width() * pxmm)), int(std::ceil(mm.height() * pxmm))), QImage::Format_RGB32);
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    desenharPagina(p, indice, pxmm);
    p.end();
    return img;
}

} // namespace zelta::relatorio

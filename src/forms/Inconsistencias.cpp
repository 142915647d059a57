#include "forms/Inconsistencias.h"

#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "db/Query.h"

namespace zelta {

using namespace relatorio;

QString sqlInconsistencias() {
    return QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao\n"
                          "  from zelta_fis.inconsistencia_contabilizacao i\n"
                          " order by i.data, i.especie");
}

std::vector<InconsistenciaContabil> lerInconsistencias(db::Query &q) {
    std::vector<InconsistenciaContabil> linhas;
    linhas.reserve(size_t(q.recordCount()));
    for (q.first(); !q.eof(); q.next()) {
        InconsistenciaContabil i;
        i.codigoEmpresa = q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value();
        i.data = q.fieldByName(QStringLiteral("DATA")).value();
        i.chave = q.fieldByName(QStringLiteral("CHAVE")).value();
        i.especie = q.fieldByName(QStringLiteral("ESPECIE")).asString();
        i.documento = q.fieldByName(QStringLiteral("DOCUMENTO")).asString();
        i.descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
        i.descricaoErro = q.fieldByName(QStringLiteral("DESCRICAO_ERRO")).asString();
        linhas.push_back(std::move(i));
    }
    q.first();
    return linhas;
}

QString textoTotal(int quantidade) {
    QString digitos = QString::number(quantidade < 0 ? -qint64(quantidade) : qint64(quantidade));
    const QChar sep = formatSettings().thousandSeparator;
    if (!sep.isNull())
        for (qsizetype i = digitos.size() - 3; i > 0; i -= 3) digitos.insert(i, sep);
    return QStringLiteral("Total:") + (quantidade < 0 ? QStringLiteral("-") : QString()) + digitos;
}

QString legendaProduto() { return QStringLiteral("Zelta ERP - Estação de Produção Automatizada"); }

namespace {

QFont arial(int pontos, bool negrito = false, bool italico = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    f.setItalic(italico);
    return f;
}


Linha regua(double y, double largura, double espessura = 0.25) { return Linha{0, y, largura, y, espessura, false}; }

struct Coluna {
    const char *titulo;
    double x, largura;
    Qt::Alignment alinhamento;
};

// Column positions in mm from the left margin (197.3 mm of A4 between margins).
constexpr double kLargura = 210.0 - 2 * 6.35;
const Coluna kEmpresa{"Empresa", 0, 13, Qt::AlignRight};
const Coluna kEspecie{"Espécie", 15, 28, Qt::AlignLeft};
const Coluna kDocumento{"Documento", 45, 28, Qt::AlignLeft};
const Coluna kDescricao{"Descrição", 75, 77, Qt::AlignLeft};
const Coluna kData{"Data", 154, 25, Qt::AlignLeft};
const Coluna kChave{"Chave", 180, kLargura - 180, Qt::AlignRight};

} // namespace

RelatorioBandas relatorioInconsistencias(const std::vector<InconsistenciaContabil> &linhas, const QString &empresa,
                                         const QString &periodo) {
    RelatorioBandas r;
    r.definirPagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, Margens{6.35, 6.35, 6.35, 19.05});
    const double w = r.larguraUtilMm();

    Banda cab;
    cab.altura = 27;
    cab.adicionar(texto(0, 0, w, 7, QStringLiteral("Relação Inconsistências Contabilização"), arial(14, true),
                        Qt::AlignRight | Qt::AlignVCenter));
    cab.adicionar(regua(8, w, 0.4));
    cab.adicionar(texto(0, 9.5, 16, 4.5, QStringLiteral("Empresa:"), arial(9)));
    cab.adicionar(texto(17, 9.5, w - 17, 4.5, empresa, arial(9, false, true)));
    cab.adicionar(texto(0, 14.5, 16, 4.5, QStringLiteral("Período:"), arial(9)));
    cab.adicionar(texto(17, 14.5, w - 17, 4.5, periodo, arial(9, false, true)));
    cab.adicionar(regua(20.5, w));
    for (const Coluna &c : {kEmpresa, kEspecie, kDocumento, kDescricao, kData, kChave})
        cab.adicionar(texto(c.x, 21.3, c.largura, 4, QString::fromUtf8(c.titulo), arial(8),
                            c.alinhamento | Qt::AlignVCenter));
    cab.adicionar(regua(25.8, w));
    r.definirCabecalho(std::move(cab));

    const Qt::Alignment topo = Qt::AlignTop;
    for (const InconsistenciaContabil &i : linhas) {
        Banda d;
        d.altura = 4.6;
        d.folgaInferior = 1.0;
        d.adicionar(texto(kEmpresa.x, 0.6, kEmpresa.largura, 3.6, i.codigoEmpresa.toString(), arial(8),
                          kEmpresa.alinhamento | topo));
        d.adicionar(texto(kEspecie.x, 0.6, kEspecie.largura, 3.6, i.especie, arial(8), topo, true));
        d.adicionar(texto(kDocumento.x, 0.6, kDocumento.largura, 3.6, i.documento, arial(8), topo, true));
        d.adicionar(texto(kDescricao.x, 0.6, kDescricao.largura, 3.6, i.descricaoErro, arial(8), topo, true));
        d.adicionar(texto(kData.x, 0.6, kData.largura, 3.6, i.data.toString(), arial(8), topo));
        d.adicionar(texto(kChave.x, 0.6, kChave.largura, 3.6, i.chave.toString(), arial(8),
                          kChave.alinhamento | topo));
        r.adicionarDetalhe(std::move(d));
    }

    Banda rod;
    rod.altura = 11;
    rod.adicionar(texto(0, 0.5, w, 4.5, legendaProduto(), arial(9)));
    rod.adicionar(regua(5.5, w));
    rod.adicionar(texto(0, 6.3, 15, 4.5, QStringLiteral("Emissão:"), arial(9)));
    Texto emissao = texto(15.5, 6.3, 60, 4.5, QString(), arial(9));
    emissao.variavel = Variavel::Emissao;
    rod.adicionar(emissao);
    rod.adicionar(texto(w - 22, 6.3, 9, 4.5, QStringLiteral("Pag.:"), arial(9)));
    Texto pagina = texto(w - 12.5, 6.3, 12.5, 4.5, QString(), arial(9));
    pagina.variavel = Variavel::NumeroPagina;
    rod.adicionar(pagina);
    r.definirRodape(std::move(rod));

    r.definirFormatoEmissao([](const QDateTime &d) {
        return FormatarData(d.date(), formatSettings().shortDateFormat) + d.time().toString(QStringLiteral(" HH:mm:ss"));
    });
    return r;
}

} // namespace zelta

/*
 * A Qt table model that shows log rows (Registro) in the eleven fixed columns listed in kColunas.
 * definirLinhas replaces every row. It works out once which field of the first row feeds each
 * column and stores that in indiceCampo_, then computes each row's colour into cores_, which stays
 * parallel to linhas_. acrescentarLinhas merges further rows by id and keeps the newest-first
 * order. data and headerData then read the cached field positions and colours, so no field is
 * looked up by name for each cell. A row's colour comes from its message field through
 * CorDaMensagem.
 */
#include "station/window/ModeloLogProducao.h"

#include "core/FormatoNumero.h"
#include "station/window/ReimpressaoEtiqueta.h"

#include <QColor>
#include <algorithm>

namespace zelta::estacao {
namespace {

// One grid column: the caption, the row field it reads, whether the value is a weight shown with
// three decimals, and whether it is right-aligned.
struct DefinicaoColuna {
    const char *titulo;
    const char *campo;
    bool peso;            // ",0.000;-,0.000"
    bool direita;         // header (and value) right-aligned
};

// The entries must follow the order of the Coluna enum, because textoCelula, data and headerData
// index this array by column number.
const DefinicaoColuna kColunas[ModeloLogProducao::QuantidadeColunas] = {
    {"Registro", "data_criacao", false, false},
    {"Serial", "id_pre_etiqueta", false, false},
    {"Produto", "codigo_produto", false, false},
    {"Descrição", "descproduto", false, false},
    {"Peso Bruto", "peso", true, true},
    {"Tara", "tara", true, true},
    {"Peso Liquido", "peso_liquido", true, true},
    {"Qtd", "qtd_pecas", false, true},
    {"OP", "op", false, true},
    {"Número", "numero_caixa", false, false},
    {"Mensagem", "mensagem", false, false},
};

} // namespace

// Padrao returns an invalid QColor. data turns that into no background role, so the view keeps its
// own default.
QColor ModeloLogProducao::cor(CorLinha c) {
    switch (c) {
    case CorLinha::CaixaUtilizada: return QColor(255, 255, 128);
    case CorLinha::ErroGeral: return QColor(255, 117, 117);
    case CorLinha::Padrao: break;
    }
    return {};
}

CorLinha ModeloLogProducao::corDe(const Registro &r) const {
    // indiceCampo_ is empty until the first definirLinhas, and then every row counts as Padrao.
    const int msg = indiceCampo_.empty() ? -1 : indiceCampo_[Mensagem];
    const Variant v = msg < 0 ? Variant() : r.valor(msg);
    return v.isNull() ? CorLinha::Padrao : CorDaMensagem(v.toString());
}

double ModeloLogProducao::idDe(const Registro &r) const {
    // The id is looked up by name on every call, unlike the cached columns. A row without the
    // field counts as id 0.
    const int i = r.indice(QStringLiteral("id_producao_automatica"));
    return i < 0 ? 0 : r.valor(i).toDouble();
}

void ModeloLogProducao::definirLinhas(std::vector<Registro> linhas) {
    beginResetModel();
    linhas_ = std::move(linhas);
    cores_.clear();
    cores_.reserve(linhas_.size());
    // Field positions are taken from the first row alone, so every row is expected to have the
    // same layout. A column whose field is absent stays -1 and shows an empty cell.
    indiceCampo_.assign(QuantidadeColunas, -1);
    if (!linhas_.empty())
        for (int c = 0; c < QuantidadeColunas; ++c)
            indiceCampo_[size_t(c)] = linhas_.front().indice(QString::fromLatin1(kColunas[c].campo));
    // Colours are computed only after indiceCampo_ is filled, because corDe reads the message
    // column from it.
    for (const Registro &r : linhas_) cores_.push_back(corDe(r));
    endResetModel();
}

void ModeloLogProducao::acrescentarLinhas(std::vector<Registro> linhas) {
    // When nothing is shown yet there is no field map, so the whole batch goes through a model
    // reset instead.
    if (linhas_.empty()) return definirLinhas(std::move(linhas));
    for (Registro &r : linhas) {
        const double id = idDe(r);
        // Rows are newest (highest id) first: the first row not newer is
        // this one or the one it goes before.
        const auto pos = std::partition_point(linhas_.begin(), linhas_.end(),
                                              [&](const Registro &x) { return idDe(x) > id; });
        // Example with shown ids 9, 7, 4: an incoming 7 stops at index 1 and replaces that row. An
        // incoming 5 stops at 4, index 2, and is inserted before it. An incoming 10 goes to index
        // 0.
        const int i = int(pos - linhas_.begin());
        if (pos != linhas_.end() && idDe(*pos) == id) {
            // The colour is computed before r is moved into the row, because corDe reads r.
            cores_[size_t(i)] = corDe(r);
            *pos = std::move(r);
            emit dataChanged(index(i, 0), index(i, QuantidadeColunas - 1));
            continue;
        }
        // Both vectors grow at the same index between begin/endInsertRows, so views never see
        // cores_ and linhas_ out of step.
        beginInsertRows({}, i, i);
        cores_.insert(cores_.begin() + i, corDe(r));
        linhas_.insert(pos, std::move(r));
        endInsertRows();
    }
}

Variant ModeloLogProducao::maisRecente() const {
    // The position of data_criacao is taken from the first row. The result stays null when there
    // are no rows or the field is absent.
    const int i = linhas_.empty() ? -1 : linhas_.front().indice(QStringLiteral("data_criacao"));
    Variant m;
    if (i < 0) return m;
    for (const Registro &r : linhas_) {
        const Variant &v = r.valor(i);
        // Values are compared by their day count (dias), and null values are skipped. The first
        // row is not assumed to be the latest.
        if (!v.isNull() && (m.isNull() || v.toDateTime().dias > m.toDateTime().dias)) m = v;
    }
    return m;
}

// A flat table: a valid parent has no children.
int ModeloLogProducao::rowCount(const QModelIndex &pai) const { return pai.isValid() ? 0 : int(linhas_.size()); }
int ModeloLogProducao::columnCount(const QModelIndex &pai) const { return pai.isValid() ? 0 : QuantidadeColunas; }

QString ModeloLogProducao::textoCelula(int linha, int coluna) const {
    // The row number is not range-checked here. Before any rows are set, every cell is empty.
    const int campo = indiceCampo_.empty() ? -1 : indiceCampo_[size_t(coluna)];
    if (campo < 0) return {};
    const Variant &v = linhas_[size_t(linha)].valor(campo);
    if (v.isNull()) return {};
    // Weight columns (peso true: bruto, tara, líquido) go through FormatarNumero with three
    // decimals. Every other column is shown as its plain string.
    if (kColunas[coluna].peso) return FormatarNumero(v.toDouble(), 3, true);
    return v.toString();
}

QVariant ModeloLogProducao::data(const QModelIndex &indice, int papel) const {
    // Rows past the end return nothing instead of indexing out of range.
    if (!indice.isValid() || indice.row() >= int(linhas_.size())) return {};
    switch (papel) {
    case Qt::DisplayRole: return textoCelula(indice.row(), indice.column());
    case Qt::BackgroundRole: {
        // The colour cached when the row was set or merged is used; the message is not read again.
        const QColor c = cor(cores_[size_t(indice.row())]);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    // Every cell shows the same reprint hint as its tooltip.
    case Qt::ToolTipRole: return ReimpressaoEtiqueta::textoAjuda();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((kColunas[indice.column()].direita ? Qt::AlignRight : Qt::AlignLeft) |
                                                 Qt::AlignVCenter));
    default: return {};
    }
}

QVariant ModeloLogProducao::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    // Vertical headers and out-of-range sections get no data.
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= QuantidadeColunas) return {};
    if (papel == Qt::DisplayRole) return QString::fromUtf8(kColunas[secao].titulo);
    if (papel == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((kColunas[secao].direita ? Qt::AlignRight : Qt::AlignLeft) |
                                                 Qt::AlignVCenter));
    return {};
}

} // namespace zelta::estacao

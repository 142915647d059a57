#include "labels/zpl/ImpressaoZpl.h"

#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "core/Texto.h"
#include "db/Query.h"
#include "labels/campos/EscopoFuncoesLayout.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/SaidaImpressora.h"
#include "labels/zpl/PreenchimentoZpl.h"
#include "rotinas/NomeEstacao.h"
#include "rotinas/RotinasBanco.h"

namespace zelta::etiquetas {
namespace {

const QString kBanco = QStringLiteral("Data_Base");

constexpr auto kSqlResolucao =
    "select B.RESOLUCAO_IMPRESSORA_ZEBRA"
    "  from zelta_pcp.parametro_balanca b"
    " where b.codigo_empresa = :codigo_empresa"
    "   and b.estacao = :estacao";

constexpr auto kSqlLayout =
    "select L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi"
    "  from ZELTA_VEN.LAYOUT_EXP L"
    " where L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP"
    "   and L.NOVO_LAYOUT = 1";

struct Layout {
    QString sql;
    QString modelo; // the ZPL text of the resolution in use, untrimmed
};

Layout lerLayout(double idLayout, const QString &resolucao) {
    const QString numero = FloatToStr(idLayout);
    db::Query q(kBanco);
    q.setSql(QString::fromUtf8(kSqlLayout));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setFloat(idLayout);
    q.open();
    if (q.isEmpty())
        throw Erro(QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(numero));

    Layout l;
    l.sql = q.fieldByName(QStringLiteral("SQL")).asString();
    if (Aparar(l.sql).isEmpty())
        throw Erro(
            QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.").arg(numero));

    struct Texto { const char *codigo, *coluna, *dpi; };
    static constexpr Texto kTextos[] = {{"1", "LAYOUT_ETIQUETA", "203"},
                                        {"2", "LAYOUT_ETIQUETA_300dpi", "300"},
                                        {"3", "LAYOUT_ETIQUETA_600dpi", "600"}};
    for (const Texto &t : kTextos) {
        if (resolucao != QLatin1String(t.codigo)) continue;
        l.modelo = q.fieldByName(QLatin1String(t.coluna)).asString();
        if (Aparar(l.modelo).isEmpty())
            throw Erro(
                QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. Por favor verifique.")
                    .arg(QLatin1String(t.dpi), numero));
    }
    // Any other code is not checked and prints an empty text.
    return l;
}

// Every parameter the statement declares must come from the list; the first
// one missing ends the print.
void conferirParametros(db::Query &q, const TParametrosEtiquetaList &parametros, const QString &numero) {
    for (int i = 0; i < q.paramCount(); ++i) {
        const QString nome = q.param(i).name();
        bool previsto = false;
        try {
            const PParametrosEtiqueta p = parametros.GetParam(MaiusculasLocal(nome));
            previsto = p && MaiusculasLocal(p->nome) == MaiusculasLocal(nome);
        } catch (const std::exception &) {
            previsto = false;
        }
        if (!previsto)
            throw Erro(QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na "
                                      "Rotina de Impressão")
                           .arg(nome, numero));
    }
}

bool tipoConhecido(uint8_t tipo) {
    switch (tipo) {
    case 0: // no declared type: bound by the value's own
    case kTipoTexto:
    case kTipoInteiro:
    case kTipoReal:
    case kTipoDataHora: return true;
    default: return false;
    }
}

void vincularParametros(db::Query &q, const TParametrosEtiquetaList &parametros) {
    for (int i = 0; i < q.paramCount(); ++i) {
        db::Param &param = q.param(i);
        const PParametrosEtiqueta p = parametros.GetParam(MaiusculasLocal(param.name()));
        try {
            if (!tipoConhecido(p->tipoDados)) throw Erro(QStringLiteral("tipo de dados desconhecido"));
            param.setDataType(static_cast<db::FieldType>(p->tipoDados));
            param.setValue(p->valor);
        } catch (const std::exception &) {
            throw Erro(QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                           .arg(param.name(), p->valor.toString(), QString::number(p->tipoDados)));
        }
    }
}

std::vector<ColunaEtiqueta> linhaAtual(const db::Query &q) {
    std::vector<ColunaEtiqueta> colunas;
    colunas.reserve(size_t(q.fieldCount()));
    for (int i = 0; i < q.fieldCount(); ++i) {
        const db::Field f = q.field(i);
        colunas.push_back({f.fieldName(), f.value()});
    }
    return colunas;
}

} // namespace

QString ResolucaoImpressora() {
    db::Query q(kBanco);
    q.setSql(QString::fromUtf8(kSqlResolucao));
    q.paramByName(QStringLiteral("codigo_empresa")).setInteger(EmpresaAtual().toInt64());
    q.paramByName(QStringLiteral("estacao")).setText(NomeEstacao());
    q.open();
    if (q.isEmpty()) return QStringLiteral("1");
    return q.field(0).asString(); // a null column is the empty code
}

bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList &Parametros, const QString &Porta, const QString &ComandoSQL,
                         double IdLayout, QString Resolucao) {
    if (Resolucao.isEmpty()) Resolucao = ResolucaoImpressora();
    ColetaEnvios::AnotarResolucao(Resolucao);
    const Layout layout = lerLayout(IdLayout, Resolucao);
    const QString numero = FloatToStr(IdLayout);
    // Told before any row runs, so no label of the run goes half filled.
    ConferirMarcasTexto(layout.modelo, numero);

    // The layout's own SELECT runs as stored (it is the layout's job to
    // supply the data); only its :parameters take values, always bound.
    db::Query dados(kBanco);
    dados.setSql(ComandoSQL.isEmpty() ? layout.sql : ComandoSQL);
    conferirParametros(dados, Parametros, numero);
    vincularParametros(dados, Parametros);
    {
        // The layouts' TO_CHAR of dates, also inside the functions the
        // statement calls; over before anything is sent.
        EscopoFuncoesLayout funcoes(kBanco);
        dados.open();
        funcoes.commit();
    }

    // Column names: the query layer returns names the server folded to lower
    // case in upper case (`select ... as peso` is PESO), as the plant's
    // layouts expect (<<PESO>>); a quoted mixed-case alias keeps its case.
    // The placeholder search respects case, so a layout holding only
    // <<peso>> leaves it as written.
    bool unicode = false;
    for (dados.first(); !dados.eof(); dados.next()) {
        const QString texto = PreencherEtiquetaZPL(layout.modelo, linhaAtual(dados), unicode);
        EnviarTextoImpressora(texto, Porta, unicode);
        SetarDataUtilizacaoLayout(kBanco, IdLayout);
    }
    return true;
}

} // namespace zelta::etiquetas

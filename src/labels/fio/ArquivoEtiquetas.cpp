#include "labels/fio/ArquivoEtiquetas.h"

#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "labels/fio/TravaImpressao.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/SaidaImpressora.h"
#include "rotinas/NomeEstacao.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

namespace zelta::etiquetas {
namespace {

// A table locked away by maintenance must not hold the label thread (and
// the box waiting for it): the archive gives up after a second.
constexpr const char *kPrazos = "SELECT set_config('lock_timeout', '1000', true), "
                                "set_config('statement_timeout', '3000', true)";

constexpr const char *kInsere = R"SQL(
INSERT INTO zelta_pcp.etiqueta_impressa
       (id_lote_entrada, numero_caixa, id_producao_automatica, id_layout_exp, resolucao, tipo, pagina_codigo,
        porta, estacao, conteudo, enviada, mensagem, id_original)
VALUES (:id_lote_entrada, :numero_caixa, :id_producao_automatica, :id_layout_exp, :resolucao, :tipo, :pagina_codigo,
        :porta, :estacao, :conteudo, :enviada, :mensagem, :id_original)
)SQL";

constexpr const char *kColunas = R"SQL(
SELECT id_etiqueta_impressa, id_lote_entrada, id_producao_automatica, numero_caixa, id_layout_exp, resolucao,
       tipo, pagina_codigo, porta, conteudo, enviada, mensagem
  FROM zelta_pcp.etiqueta_impressa
)SQL";

Variant textoOuNulo(const QString &t) { return t.isEmpty() ? Variant() : Variant(t); }

void inserir(db::Query &q, const DonoEtiqueta &dono, const EnvioEtiqueta &e, const QString &estacao,
             const Variant &original) {
    q.paramByName(QStringLiteral("id_lote_entrada")).setValue(dono.idLoteEntrada);
    q.paramByName(QStringLiteral("numero_caixa")).setValue(textoOuNulo(dono.numeroCaixa));
    q.paramByName(QStringLiteral("id_producao_automatica")).setValue(dono.idProducaoAutomatica);
    q.paramByName(QStringLiteral("id_layout_exp")).setValue(e.idLayout != 0 ? Variant(e.idLayout) : Variant());
    q.paramByName(QStringLiteral("resolucao")).setValue(textoOuNulo(e.resolucao));
    q.paramByName(QStringLiteral("tipo")).setText(QString(QChar::fromLatin1(e.tipo)));
    q.paramByName(QStringLiteral("pagina_codigo")).setText(e.paginaCodigo);
    q.paramByName(QStringLiteral("porta")).setValue(textoOuNulo(e.porta));
    q.paramByName(QStringLiteral("estacao")).setValue(textoOuNulo(estacao));
    q.paramByName(QStringLiteral("conteudo")).setValue(Variant(e.conteudo));
    q.paramByName(QStringLiteral("enviada")).setValue(Variant(e.enviada));
    q.paramByName(QStringLiteral("mensagem")).setValue(textoOuNulo(e.mensagem.left(4000)));
    q.paramByName(QStringLiteral("id_original")).setValue(original);
    q.execSql();
}

std::optional<EtiquetaArquivada> ultima(const QString &banco, const char *coluna, double valor) {
    db::Query q(banco);
    // The column is one of two constants of this file, never a value.
    q.setSql(QString::fromUtf8(kColunas) + QStringLiteral(" WHERE ") + QLatin1String(coluna) +
             QStringLiteral(" = :id AND id_original IS NULL ORDER BY id_etiqueta_impressa DESC LIMIT 1"));
    q.paramByName(QStringLiteral("id")).setFloat(valor);
    q.open();
    if (q.isEmpty()) return std::nullopt;
    const auto campo = [&](const char *nome) { return q.fieldByName(QLatin1String(nome)).value(); };
    EtiquetaArquivada a;
    a.id = campo("ID_ETIQUETA_IMPRESSA").toInt64();
    a.dono.idLoteEntrada = campo("ID_LOTE_ENTRADA");
    a.dono.idProducaoAutomatica = campo("ID_PRODUCAO_AUTOMATICA");
    a.dono.numeroCaixa = campo("NUMERO_CAIXA").toString();
    a.envio.idLayout = campo("ID_LAYOUT_EXP").toDouble();
    a.envio.resolucao = campo("RESOLUCAO").toString();
    const QString tipo = campo("TIPO").toString();
    a.envio.tipo = tipo.isEmpty() ? 'Z' : tipo.at(0).toLatin1();
    a.envio.paginaCodigo = campo("PAGINA_CODIGO").toString();
    a.envio.porta = campo("PORTA").toString();
    a.envio.conteudo = campo("CONTEUDO").toBlob();
    a.envio.enviada = campo("ENVIADA").toBool();
    a.envio.mensagem = campo("MENSAGEM").toString();
    return a;
}

QString motivo(const std::exception &e) {
    if (const auto *d = dynamic_cast<const db::DatabaseError *>(&e)) return d->textoTecnico();
    if (const auto *z = dynamic_cast<const Erro *>(&e)) return z->mensagem();
    return QString::fromUtf8(e.what());
}

// A spooler job again: its bytes through a file of their own, as the run
// sent them.
void reenviarSpool(const QByteArray &bytes, QString &falha) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("reimpressao.prn"));
    QFile f(arquivo);
    if (!pasta.isValid() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
        falha = QStringLiteral("Não foi possível preparar a etiqueta para a fila de impressão.");
        return;
    }
    f.close();
    ImprimirArquivoSpool(arquivo, QString(), [&](const QString &texto, int) { falha = texto; });
}

void gravar(const QString &banco, const DonoEtiqueta &dono, const std::vector<EnvioEtiqueta> &envios,
            const Variant &original) {
    const QString estacao = NomeEstacao();
    db::Transacao t(banco, kPrazos);
    db::Query q(banco);
    q.setSql(QString::fromUtf8(kInsere));
    for (const EnvioEtiqueta &e : envios) inserir(q, dono, e, estacao, original);
    t.commit();
}

} // namespace

bool ArquivarEnvios(const QString &banco, const DonoEtiqueta &dono, const std::vector<EnvioEtiqueta> &envios,
                    QString *erro) {
    if (envios.empty()) return true;
    try {
        gravar(banco, dono, envios, Variant());
        return true;
    } catch (const std::exception &e) {
        if (erro) *erro = motivo(e);
        return false;
    }
}

std::optional<EtiquetaArquivada> EtiquetaDaEntrada(const QString &banco, double idLoteEntrada) {
    return ultima(banco, "id_lote_entrada", idLoteEntrada);
}

std::optional<EtiquetaArquivada> EtiquetaDoLog(const QString &banco, double idProducaoAutomatica) {
    return ultima(banco, "id_producao_automatica", idProducaoAutomatica);
}

int LimparArquivoEtiquetas(const QString &banco) {
    try {
        db::Query q(banco);
        q.setSql(QStringLiteral("SELECT zelta_pcp.limpar_etiquetas_impressas() AS removidas"));
        q.open();
        return int(q.field(0).value().toInt64());
    } catch (const std::exception &e) {
        qWarning().noquote() << "etiquetas: limpeza do arquivo de etiquetas falhou:" << motivo(e);
        return -1;
    }
}

Reimpressao ReimprimirEtiqueta(const QString &banco, const EtiquetaArquivada &etiqueta, const QString &porta) {
    Reimpressao r;
    EnvioEtiqueta envio = etiqueta.envio;
    envio.mensagem.clear();
    {
        std::lock_guard trava(TravaImpressao());
        if (envio.tipo == 'S') {
            envio.porta.clear();
            reenviarSpool(envio.conteudo, envio.mensagem);
        } else {
            envio.porta = porta;
            try {
                EnviarBytesImpressora(envio.conteudo, porta);
            } catch (const std::exception &e) {
                envio.mensagem = motivo(e);
            }
        }
    }
    envio.enviada = envio.mensagem.isEmpty();
    r.enviada = envio.enviada;
    r.mensagem = envio.mensagem;
    try {
        gravar(banco, etiqueta.dono, {envio}, Variant(int64_t(etiqueta.id)));
        r.arquivada = true;
    } catch (const std::exception &e) {
        r.erroArquivo = motivo(e);
    }
    return r;
}

} // namespace zelta::etiquetas

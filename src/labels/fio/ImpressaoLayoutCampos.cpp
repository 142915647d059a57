// Layouts of fixed-width fields (the older kind, not ZPL templates): the
// database formats every field through one combined SELECT, each record
// becomes a line of a temporary file, and the file goes to the printer.
#include "labels/fio/GeraEtiquetaTesteira.h"

#include "core/Erro.h"
#include "db/Query.h"
#include "labels/campos/EscopoFuncoesLayout.h"
#include "labels/campos/MontarCampoLayout.h"
#include "labels/fio/ArquivoEtiquetaCampos.h"
#include "labels/fio/LinhasLayoutCampos.h"
#include "labels/fio/ParametrosLayoutCampos.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/PaginaCodigo.h"
#include "labels/saida/SaidaImpressora.h"
#include "rotinas/HexParaTexto.h"
#include "rotinas/RotinasBanco.h"

#include <QFile>
#include <QLoggingCategory>
#include <exception>

namespace zelta::etiquetas {
namespace {

Q_LOGGING_CATEGORY(lcCampos, "zelta.etiquetas.campos")

constexpr const char *kCamposLayout = R"SQL(
SELECT r.ordem ordem_registro, l.id_layout_exp_campo, l.id_layout_exp_registro, l.ordem, l.tipo, l.formato,
       l.tamanho, l.conteudo, l.nome, l.elimina_espaco_vazio, r.fixo
  FROM zelta_ven.layout_exp_campo l, zelta_ven.layout_exp_registro r
 WHERE l.id_layout_exp_registro = r.id_layout_exp_registro
   AND r.id_layout_exp = :id_layout_exp
 ORDER BY r.ordem, l.ordem
)SQL";

// What follows the inactive-layout message, inside the error message.
const QString kOperacaoCancelada = QStringLiteral("Operação cancelada");

QString numeroCurto(double n) { return QString::number(n, 'g', 15); }

// The field expressions over the data statement as a derived table. The
// statement is closed on a line of its own: it may end in a comment.
QString selectCombinado(const QString &select, const QString &sqlDados, const db::Query &dados) {
    // Renamed to the names the query layer reports, which the field
    // expressions quote (see MontarCampoLayout.h).
    const QString colunas = ListaColunasDados(dados);
    const QString fim = QStringLiteral("\n) AS dados") + (colunas.isEmpty() ? QString() : u'(' + colunas + u')');
    if (!select.isEmpty()) return select + QStringLiteral("   FROM (") + sqlDados + fim;
    return QStringLiteral("SELECT NULL LINHA FROM (") + sqlDados + fim;
}

// A field as the operator knows it: its name, else what it holds.
QString nomeCampo(const db::Query &campos) {
    const QString nome = campos.fieldByName(QStringLiteral("NOME")).asString().trimmed();
    return nome.isEmpty() ? campos.fieldByName(QStringLiteral("CONTEUDO")).asString() : nome;
}

// Each value's bytes in the code page its ZPL declares at that place, held
// one byte a character so that the lines are joined and trimmed as text. A
// character the page has no byte for fails the label, naming the field.
QStringList codificarValores(CodificadorZpl &codificador, const QStringList &valores, const QStringList &campos,
                             const QStringList &nomes) {
    QStringList bytes;
    for (qsizetype i = 0; i < valores.size(); ++i) {
        QByteArray b;
        const QString fora = codificador.codificar(valores.at(i), b);
        if (!fora.isEmpty()) {
            const uint ponto = fora.toUcs4().value(0);
            const QString codigo = QString::number(ponto, 16).toUpper().rightJustified(4, u'0');
            throw Erro(QStringLiteral("O caractere \"%1\" (U+%2) do campo %3 não existe na página de código %4 da "
                                      "etiqueta.")
                           .arg(fora, codigo, campos.value(i, nomes.value(i)), NomePagina(codificador.pagina())));
        }
        bytes << QString::fromLatin1(b);
    }
    return bytes;
}

QString mensagemDe(const std::exception &e) {
    if (const auto *erro = dynamic_cast<const Erro *>(&e)) return erro->mensagem();
    return QString::fromUtf8(e.what());
}

} // namespace

bool TGeraEtiquetaTesteira::ImprimirLayoutCampos(const db::Query &cabecalho) {
    const TEtiqueta &etq = etiqueta_;
    const double numero = cabecalho.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).value().toDouble();
    QString arquivo;
    bool criado = false;        // the file is ours to remove
    bool arquivoGravado = false; // written in full and closed: it may be sent
    bool impresso = false;
    {
        db::Query dados(dataBaseNameThread_);
        db::Query campos(dataBaseNameThread_);
        db::Query combinado(dataBaseNameThread_);
        try {
            arquivo = NomeArquivoEtiqueta(PastaArquivoEtiqueta(), etq.numeroCaixa, ligacoes_.relogio);

            const double ativo = cabecalho.fieldByName(QStringLiteral("ATIVO")).value().toDouble();
            if (ativo == 0) {
                MostrarMensagem(QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!")
                                    .arg(numeroCurto(numero)),
                                20, true);
                throw Erro(kOperacaoCancelada);
            }

            const QString sqlFixa = etq.sqlFixaImpressao.trimmed();
            const QString sqlDados =
                sqlFixa.isEmpty() ? cabecalho.fieldByName(QStringLiteral("SQL")).value().toString() : sqlFixa;
            dados.setSql(sqlDados);
            VincularParametrosCampos(etq, dados, dataBaseNameThread_);
            dados.open();

            campos.setSql(QString::fromUtf8(kCamposLayout));
            campos.paramByName(QStringLiteral("id_layout_exp")).setFloat(numero);
            campos.open();
            QString select;
            QStringList nomesCampos; // the field of each column of the combined statement
            for (; !campos.eof(); campos.next()) {
                const qsizetype antes = select.size();
                MontarCampoLayout(campos, dados, select, Impressaodll);
                if (select.size() != antes) nomesCampos << nomeCampo(campos);
            }

            combinado.setSql(selectCombinado(select, sqlDados, dados));
            // The data statement's text is inside: the same parameters.
            for (int i = 0; i < combinado.paramCount(); ++i)
                if (const db::Param *p = dados.findParam(combinado.param(i).name())) combinado.param(i) = *p;
            // Only its values are printed: it runs with the layouts' TO_CHAR
            // of dates, the scope over before the file is written and sent.
            {
                EscopoFuncoesLayout funcoes(dataBaseNameThread_);
                combinado.open();
                funcoes.commit();
            }

            if (combinado.isEmpty()) {
                QString msg = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: ")
                                  .arg(numeroCurto(numero));
                for (int i = 0; i < dados.paramCount(); ++i)
                    msg += dados.param(i).name() + QStringLiteral(" = ") + dados.param(i).value().toString() + u'\r';
                msg += QStringLiteral("Total parametros: %1").arg(dados.paramCount());
                MostrarMensagem(msg, 20, true);
            } else {
                QFile f(arquivo);
                // A new file only: a name taken since it was chosen, or a
                // link put in its place, fails here.
                if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw Erro(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(arquivo, f.errorString()));
                criado = true;
                QStringList nomes;
                for (int i = 0; i < combinado.fieldCount(); ++i) nomes << combinado.columnName(i);
                nomes = NomesColunasUnicos(nomes);

                QString textoUnicode;
                // The code page a ^CI sets holds for the rest of the file.
                CodificadorZpl codificador;
                for (combinado.first(); !combinado.eof(); combinado.next()) {
                    QStringList valores;
                    for (int i = 0; i < combinado.fieldCount(); ++i)
                        valores << combinado.field(i).value().toString();
                    if (Impressaodll) {
                        for (qsizetype i = 0; i < valores.size(); ++i)
                            textoUnicode += nomes.at(i).contains(QStringLiteral("UNICODE"))
                                                ? HexParaTexto(valores.at(i).toLatin1())
                                                : valores.at(i);
                        continue;
                    }
                    const QStringList bytes = codificarValores(codificador, valores, nomesCampos, nomes);
                    for (const QString &linha : LinhasDaLinha(nomes, bytes))
                        if (f.write(linha.toLatin1() + "\r\n") < 0)
                            throw Erro(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
                }

                // The archive keeps the file's bytes with the page they are in.
                ColetaEnvios::AnotarPagina(NomePagina(codificador.pagina()));
                if (Impressaodll) {
                    f.close();
                    try {
                        EnviarTextoImpressora(textoUnicode, etq.portaImpressora, true);
                        impresso = true;
                    } catch (const std::exception &e) {
                        // Counts as not printed; the operator is not told here.
                        qCWarning(lcCampos) << "texto Unicode não enviado:" << mensagemDe(e);
                    }
                } else {
                    impresso = f.flush();
                    f.close();
                    impresso = impresso && f.error() == QFileDevice::NoError;
                    arquivoGravado = impresso;
                }
            }
        } catch (const std::exception &e) {
            QString msg = mensagemDe(e);
            if (cabecalho.active())
                msg = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - %2!\r\r%3")
                          .arg(numeroCurto(numero), cabecalho.fieldByName(QStringLiteral("DESCRICAO")).asString(), msg);
            MostrarMensagem(msg, 9, true);
            impresso = false;
            arquivoGravado = false;
        }
    }

    // The file goes whatever happens below; the flag is per label.
    struct Limpeza {
        TGeraEtiquetaTesteira &t;
        const QString &arquivo;
        const bool &criado;
        ~Limpeza() {
            if (criado) QFile::remove(arquivo);
            t.Impressaodll = false;
        }
    } limpeza{*this, arquivo, criado};

    if (numero != 0) SetarDataUtilizacaoLayout(dataBaseNameThread_, numero);

    if (arquivoGravado && !Impressaodll) {
        const Mensageiro mensageiro = [this](const QString &texto, int fonte) { MostrarMensagem(texto, fonte, true); };
        if (etq.usaSpoolImpressora)
            impresso = ImprimirArquivoSpool(arquivo, QString(), mensageiro) == 0;
        else
            impresso = !ImprimirArquivoPorta(arquivo, etq.portaImpressora, mensageiro);
    }
    return impresso;
}

} // namespace zelta::etiquetas

/*
 * Finds the label kept for a log row and sends it to the printer again after the operator
 * confirms. etiquetaDaLinha prefers the entry's production label when ID_LOTE_ENTRADA is nonzero
 * and a label is found. Otherwise it uses the label of the log record given by
 * ID_PRODUCAO_AUTOMATICA. reimprimir asks in a modal box, sends the label on a counted thread, and
 * posts the outcome back to the main thread. There the status/advertencia callbacks and the
 * terminou signal run only if the object still exists.
 */
#include "station/window/ReimpressaoEtiqueta.h"

#include "core/ThreadPrincipal.h"
#include "core/ThreadsContadas.h"
#include "labels/fio/ArquivoEtiquetas.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <optional>

namespace zelta::estacao {
namespace {

// The database name passed to every label look-up and to the reprint itself.
const QString kBanco = QStringLiteral("Data_Base");

std::optional<etiquetas::EtiquetaArquivada> etiquetaDaLinha(const Registro &l) {
    const Variant entrada = l.valor(QStringLiteral("ID_LOTE_ENTRADA"));
    // A recorded box: its production label. Any other row: its error label.
    if (!entrada.isNull() && entrada.toDouble() != 0) {
        // An entry with no kept label falls through to the log record's label.
        if (auto e = etiquetas::EtiquetaDaEntrada(kBanco, entrada.toDouble())) return e;
    }
    const Variant log = l.valor(QStringLiteral("ID_PRODUCAO_AUTOMATICA"));
    // Without a log id there is nothing to reprint.
    if (log.isNull()) return std::nullopt;
    return etiquetas::EtiquetaDoLog(kBanco, log.toDouble());
}

QString nomeDaEtiqueta(const etiquetas::EtiquetaArquivada &e) {
    // The wording depends on whether the found label's owner has an entry id, not on which look-up
    // found it.
    if (!e.dono.idLoteEntrada.isNull()) return QStringLiteral("a etiqueta da caixa ") + e.dono.numeroCaixa.trimmed();
    return QStringLiteral("a etiqueta de erro do registro ") + e.dono.idProducaoAutomatica.toString();
}

} // namespace

ReimpressaoEtiqueta::ReimpressaoEtiqueta(QWidget *janela, Ligacoes ligacoes)
    : QObject(janela), janela_(janela), ligacoes_(std::move(ligacoes)) {}

QString ReimpressaoEtiqueta::textoAjuda() {
    return QStringLiteral("Botão direito ou Ctrl+P: reimprimir a etiqueta desta caixa");
}

// Runs the same look-up as reimprimir, so each call reaches the label store.
bool ReimpressaoEtiqueta::temEtiqueta(const Registro &linhaLog) const { return etiquetaDaLinha(linhaLog).has_value(); }

bool ReimpressaoEtiqueta::reimprimir(const Registro &linhaLog) {
    const auto etiqueta = etiquetaDaLinha(linhaLog);
    if (!etiqueta) {
        if (ligacoes_.status) ligacoes_.status(QStringLiteral("Nenhuma etiqueta guardada para esta linha."));
        return false;
    }
    // An empty port is shown as "padrão" in the question and passed as empty to
    // ReimprimirEtiqueta.
    const QString porta = ligacoes_.porta ? ligacoes_.porta() : QString();
    const QString nome = nomeDaEtiqueta(*etiqueta);
    QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Reimprimir etiqueta"),
                         QStringLiteral("Reimprimir %1 na impressora %2?")
                             .arg(nome, porta.isEmpty() ? QStringLiteral("padrão") : porta),
                         QMessageBox::Yes | QMessageBox::No, janela_);
    // The operators read Portuguese whatever translations the host loaded.
    pergunta.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    pergunta.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    // No is the default, so pressing Enter does not reprint.
    pergunta.setDefaultButton(QMessageBox::No);
    // Closing the box without choosing counts as a refusal.
    if (pergunta.exec() != QMessageBox::Yes) return false;

    if (ligacoes_.status) ligacoes_.status(QStringLiteral("Reimprimindo ") + nome + QStringLiteral("..."));
    // The QPointer lets the posted callback see that the object was destroyed while the worker
    // ran.
    QPointer<ReimpressaoEtiqueta> eu(this);
    // The label, port and name are copied into the worker, which only touches this object through
    // the guarded pointer on the main thread.
    IniciarThreadContada([eu, etiqueta = *etiqueta, porta, nome] {
        const etiquetas::Reimpressao r = etiquetas::ReimprimirEtiqueta(kBanco, etiqueta, porta);
        PostarNaThreadPrincipal([eu, r, nome] {
            // If the object is gone, the result is dropped and no signal is emitted.
            if (!eu) return;
            const Ligacoes &l = eu->ligacoes_;
            if (r.enviada && l.status)
                l.status(QStringLiteral("Reimpressa ") + nome +
                         (r.arquivada ? QString() : QStringLiteral(" (reimpressão não arquivada: ") + r.erroArquivo + u')'));
            // A failed send goes to the warning box, not to the status line.
            if (!r.enviada && l.advertencia) l.advertencia(r.mensagem);
            emit eu->terminou(r.enviada);
        });
    });
    // True only means the send has started; terminou reports whether it was actually sent.
    return true;
}

} // namespace zelta::estacao

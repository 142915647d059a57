/*
 * Drives two closing steps of the station window through its widgets: reprinting the newest
 * recorded box's label, and saving the day summary as a PDF. Each step triggers a window control
 * while a Resposta, an application-wide event filter, waits for the modal dialog that action
 * opens. Resposta answers that dialog from inside the dialog's own event loop. A Resposta must
 * exist before its control is triggered and lives until the function returns. Its filter removes
 * itself at the first match, so each Resposta answers at most one dialog.
 */
#include "AcoesFinais.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

// Answers the next modal window that `aceita` recognises, from its own
// event loop, once it has been shown.
class Resposta : public QObject {
public:
    Resposta(std::function<bool(QWidget *)> aceita, std::function<void(QWidget *)> responder)
        : aceita_(std::move(aceita)), responder_(std::move(responder)) {
        qApp->installEventFilter(this);
    }

protected:
    // The Show event arrives before the dialog's modal loop runs, so the answer is deferred with a
    // zero-delay timer and executes inside that loop. The QPointer drops the answer if the dialog
    // is deleted first. Returning false lets the show proceed normally.
    bool eventFilter(QObject *alvo, QEvent *e) override {
        if (e->type() == QEvent::Show && alvo->isWidgetType()) {
            auto *w = static_cast<QWidget *>(alvo);
            if (w->isWindow() && w->isModal() && aceita_(w)) {
                qApp->removeEventFilter(this);
                QPointer<QWidget> janela(w);
                // The timer's context is this, so a Resposta destroyed before the timer fires
                // cancels the answer.
                QTimer::singleShot(0, this, [this, janela] {
                    if (janela) responder_(janela);
                });
            }
        }
        return false;
    }

private:
    std::function<bool(QWidget *)> aceita_;
    std::function<void(QWidget *)> responder_;
};

void erro(const char *texto) {
    std::fprintf(stderr, "zelta-host: %s\n", texto);
}

} // namespace

bool ReimprimirUltimaCaixa(QWidget *janela) {
    auto *grade = janela->findChild<QTableView *>(QStringLiteral("cxGrid1"));
    auto *status = janela->findChild<QLineEdit *>(QStringLiteral("edtprogresso"));
    QShortcut *atalho = nullptr;
    for (QShortcut *s : janela->findChildren<QShortcut *>())
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_P)) atalho = s;
    if (!grade || !status || !atalho) {
        erro("reimpressão: a janela não tem a grade, a linha de status ou o atalho Ctrl+P");
        return false;
    }
    // The newest recorded box: the log is newest first.
    const QAbstractItemModel *m = grade->model();
    // The box message is read from the model's last column.
    const int mensagem = m->columnCount() - 1;
    int linha = -1;
    // The search stops at the first row whose message is exactly "Gerado Lote Entrada".
    for (int i = 0; i < m->rowCount() && linha < 0; ++i)
        if (m->index(i, mensagem).data().toString() == QLatin1String("Gerado Lote Entrada")) linha = i;
    if (linha < 0) {
        erro("reimpressão: nenhuma caixa registrada no log");
        return false;
    }
    grade->selectRow(linha);

    QString pergunta;
    // The first message box shown is taken as the reprint question. Its Yes button is clicked, or
    // the box is closed when it has none, and its text is kept for the printout.
    Resposta sim([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                 [&pergunta](QWidget *w) {
                     auto *caixa = static_cast<QMessageBox *>(w);
                     pergunta = caixa->text();
                     if (QAbstractButton *b = caixa->button(QMessageBox::Yes)) b->click();
                     else caixa->close();
                 });
    // The send runs on the module's thread; its end shows in the status line.
    QEventLoop espera;
    bool terminou = false;
    // Connected before the shortcut fires, because the status text may change while the activation
    // is still running.
    const auto ligacao = QObject::connect(status, &QLineEdit::textChanged, &espera, [&](const QString &t) {
        if (t.startsWith(QLatin1String("Reimpressa")) || t.startsWith(QLatin1String("Nenhuma etiqueta"))) {
            terminou = true;
            espera.quit();
        }
    });
    // Emitting activated runs the window's handler right away. Any question box's modal loop, and
    // its answer, therefore complete within this call.
    emit atalho->activated();
    std::printf("reimpressão pedida: %s\n", pergunta.simplified().toUtf8().constData());
    // The wait happens only when no end was seen yet and a question was asked; with no question,
    // nothing is waited for. The wait gives up after 20 s.
    if (!terminou && !pergunta.isEmpty()) {
        QTimer::singleShot(20'000, &espera, &QEventLoop::quit);
        espera.exec();
    }
    QObject::disconnect(ligacao);
    std::printf("reimpressão: %s\n", status->text().toUtf8().constData());
    std::fflush(stdout);
    // True only when the end was seen and the status begins with "Reimpressa"; "Nenhuma etiqueta"
    // also ends the wait, but the function returns false.
    return terminou && status->text().startsWith(QLatin1String("Reimpressa"));
}

bool SalvarResumoPdf(QWidget *janela, const QString &arquivo) {
    auto *botao = janela->findChild<QAbstractButton *>(QStringLiteral("btnResumoDia"));
    if (!botao) {
        erro("resumo: a janela não tem o botão do resumo do dia");
        return false;
    }
    // Made absolute once, so the name typed in the dialog and the size check below refer to the
    // same file.
    const QString destino = QFileInfo(arquivo).absoluteFilePath();
    // The save dialog gets the file name; then the preview is closed.
    Resposta nome([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                  [destino](QWidget *w) {
                      auto *d = static_cast<QFileDialog *>(w);
                      d->selectFile(destino);
                      static_cast<QDialog *>(d)->accept(); // public there, protected here
                  });
    // The preview is recognised by its object name. Clicking B_Pdf opens the save dialog, which
    // nome answers inside that click. The preview is then closed if it still exists.
    Resposta pdf([](QWidget *w) { return w->objectName() == QLatin1String("F_Preview"); },
                 [](QWidget *w) {
                     QPointer<QWidget> preview(w);
                     if (auto *b = w->findChild<QAbstractButton *>(QStringLiteral("B_Pdf"))) b->click();
                     if (preview) preview->close();
                 });
    // The click returns only after the preview's modal loop has ended, which is after both answers
    // have run.
    botao->click();
    // Success means a file of non-zero size exists at destino.
    const bool ok = QFileInfo(destino).size() > 0;
    std::printf("resumo do dia em PDF: %s%s\n", destino.toUtf8().constData(), ok ? "" : " (não gravado)");
    std::fflush(stdout);
    return ok;
}

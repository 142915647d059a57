#include "station/window/FormProducaoAutomatizada.h"

#include "rotinas/NomeEstacao.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace zelta {

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Produção Automática"));
    // Without a window manager "maximised" is only a wish: the normal
    // geometry is already the whole screen.
    if (QScreen *tela = QGuiApplication::primaryScreen()) setGeometry(tela->availableGeometry());
    setWindowState(Qt::WindowMaximized);

    auto *layout = new QVBoxLayout(this);
    auto *campos = new QFormLayout;
    auto *estacao = new QLineEdit(NomeEstacao(), this);
    estacao->setObjectName(QStringLiteral("edtestacao"));
    estacao->setEnabled(false);
    campos->addRow(QStringLiteral("Estação de Trabalho"), estacao);
    layout->addLayout(campos);
    auto *progresso = new QLineEdit(QStringLiteral("Parado"), this);
    progresso->setObjectName(QStringLiteral("edtprogresso"));
    progresso->setReadOnly(true);
    progresso->setFont(QFont(QStringLiteral("Tahoma"), 20));
    layout->addWidget(progresso);
    layout->addStretch();
}

} // namespace zelta

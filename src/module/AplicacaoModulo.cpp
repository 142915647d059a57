#include "module/AplicacaoModulo.h"

#include "core/Erro.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace zelta {
namespace {

bool g_criada = false;
int g_argc = 1;
char g_nome[] = "zelta-estacao";
char *g_argv[] = {g_nome, nullptr};

} // namespace

QApplication *GarantirAplicacao() {
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (auto *gui = qobject_cast<QApplication *>(app)) return gui;
        throw Erro(QStringLiteral("A aplicação hospedeira não tem interface gráfica: a estação não pode ser aberta"));
    }
    g_criada = true;
    return new QApplication(g_argc, g_argv);
}

bool AplicacaoCriadaPeloModulo() { return g_criada; }

void LiberarAplicacao() {
    if (!g_criada) return;
    g_criada = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    // A window may own others (menus, dialogs): each goes once.
    QList<QPointer<QWidget>> janelas;
    for (QWidget *w : QApplication::topLevelWidgets()) janelas << w;
    for (const QPointer<QWidget> &w : janelas) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
}

} // namespace zelta

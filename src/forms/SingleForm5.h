#pragma once
// The module's ordinary screen: the close button, Esc to close from
// anywhere in the window, and Enter moving on to the next field as the
// plant's operators are used to (in a grid, to the next column).
#include "forms/GlobalForm5.h"

class QAction;
class QKeyEvent;
class QMenu;

namespace zelta {

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);

    QToolButton *B_Sair;
    QMenu *PopupMenu3;   // the window's context menu
    QAction *Sair1;      // "&Sair", Esc

protected:
    // Derived screens that handle these call the base first.
    virtual void B_SairClick();
    virtual void Sair1Click();
    // Sees every key of the window before the focused control; returns
    // true when the key was used up.
    virtual bool FormKeyPress(QWidget *foco, QKeyEvent *tecla);

    bool eventFilter(QObject *alvo, QEvent *evento) override;
};

} // namespace zelta

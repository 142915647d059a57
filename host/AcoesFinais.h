#pragma once
// What the demo shows before it closes a station, done through the
// window's own controls as an operator would: the newest recorded box's
// label reprinted (its row selected, Ctrl+P, "Sim") and the day summary
// saved as a PDF (its button, the preview's PDF button, the file name typed
// in the save dialog). The module shows nothing but its window: controls
// are found by their object names.
#include <QString>

class QWidget;

// Each returns once its step has ended (dialogs answered in their own
// loops); false, with the reason on stderr, when it could not be done.
bool ReimprimirUltimaCaixa(QWidget *janela);
bool SalvarResumoPdf(QWidget *janela, const QString &arquivo);

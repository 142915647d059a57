#include "forms/NumEdit.h"

#include "core/FormatSettings.h"
#include "core/FormatoNumero.h"
#include "forms/TocadorSom.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMetaMethod>
#include <algorithm>
#include <cmath>

namespace zelta {

namespace {

QChar separadorDecimal() { return formatSettings().decimalSeparator; }

bool ehTeclaDeCopia(QKeyEvent *e) {
    return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
}

bool ehComControl(const QKeyEvent *e) { return e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier); }

// Keys the window handles (moving between fields, closing, confirming).
bool ehTeclaDaJanela(QChar c) { return c == u'\r' || c == u'\n' || c == u'\t' || c == QChar(0x1b); }

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent) {
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    setValue(0);
}

void TNumEdit::setAlignment(Qt::Alignment a) {
    FAlignment = a & Qt::AlignHorizontal_Mask;
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setDecimals(int decimais) {
    FDecimals = std::clamp(decimais, 0, 255);
    setValue(Value());
}

void TNumEdit::setShowSeparator(bool mostrar) {
    FShowSeparator = mostrar;
    update();
}

double TNumEdit::Value() const {
    const QChar sep = separadorDecimal();
    const QString t = text();
    QString digitos = QStringLiteral("0");
    bool temSeparador = false;
    for (QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            digitos += c;
        } else if (c == sep && !temSeparador) {
            digitos += u'.';
            temSeparador = true;
        }
    }
    if (digitos.endsWith(u'.')) digitos += u'0';
    double v = digitos.toDouble();
    if (digitos != QStringLiteral("0") && t.startsWith(u'-')) v = -v;
    return v == 0 ? 0.0 : v;
}

QString TNumEdit::textoFixo(double v) const {
    QString t = QString::number(v == 0 ? 0.0 : v, 'f', FDecimals);
    t.replace(u'.', separadorDecimal());
    return t;
}

void TNumEdit::setValue(double v) {
    setText(textoFixo(v));
    if (hasFocus()) selectAll();
    update();
}

QString TNumEdit::textoExibido() const { return FormatarNumero(Value(), FDecimals, FShowSeparator); }

bool TNumEdit::todoSelecionado() const {
    // An empty text counts as all selected: whatever is typed replaces it.
    return selectionLength() == text().size();
}

bool TNumEdit::dentroDaFaixa(double v) const {
    return (FMinValue == 0 && FMaxValue == 0) || (FMinValue <= v && v <= FMaxValue);
}

void TNumEdit::bipar() { tocadorSom().bip(); }

bool TNumEdit::event(QEvent *e) {
    // Only the clipboard keys are the edit's own: Ctrl+Z, Ctrl+A and the
    // like stay free for the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (ehComControl(k) && !ehTeclaDeCopia(k) && !k->text().isEmpty()) {
            e->ignore();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TNumEdit::keyPressEvent(QKeyEvent *e) {
    if (ehTeclaDeCopia(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    QChar c;
    if (e->key() == Qt::Key_Backspace) {
        c = u'\b';
    } else {
        const QString t = e->text();
        // Moving, deleting forward and the window's keys are not typing.
        if (t.isEmpty() || ehTeclaDaJanela(t.front())) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        if (ehComControl(e)) {
            bipar();
            return;
        }
        c = t.front();
    }

    const QChar sep = separadorDecimal();
    if (c == u',' || c == u'.') c = sep;
    const bool digito = c >= u'0' && c <= u'9';
    if (!digito && c != u'-' && c != sep && c != u'\b') {
        bipar();
        return;
    }
    if (c != u'-' && cursorPosition() == 0 && !hasSelectedText() && Value() < 0) {
        bipar();
        return;
    }
    if (c == sep && FDecimals == 0) {
        bipar();
        return;
    }

    QString texto = text();
    const int caret = cursorPosition();

    if (c == u'-') {
        if (todoSelecionado()) {
            insert(QStringLiteral("-"));
            return;
        }
        // Toggles the sign; the caret stays by the same digit.
        const double v = Value();
        if (v > 0) {
            setText(u'-' + texto);
            setCursorPosition(caret + 1);
        } else if (v < 0) {
            setText(texto.mid(1));
            setCursorPosition(std::max(0, caret - 1));
        }
        return;
    }

    if (c == sep) {
        const qsizetype existente = texto.indexOf(sep);
        if (existente >= 0 && !todoSelecionado()) {
            setCursorPosition(int(existente) + 1);
            return;
        }
        if (!todoSelecionado()) {
            const int inicio = hasSelectedText() ? selectionStart() : caret;
            if (texto.size() - inicio > FDecimals) {
                setText(texto.left(inicio + FDecimals));
                setCursorPosition(inicio);
            }
        }
        insert(QString(sep));
        return;
    }

    if (c == u'\b') {
        // Backspace never drops a decimal of its own accord: it deletes the
        // one before the caret and nothing else.
        QLineEdit::keyPressEvent(e);
        return;
    }

    // A digit among complete decimals: the last decimal makes room, or at
    // the end there is no room at all.
    const qsizetype posSep = texto.indexOf(sep);
    if (!hasSelectedText() && posSep >= 0 && caret > posSep && texto.size() - posSep - 1 >= FDecimals) {
        if (caret >= texto.size()) {
            bipar();
            return;
        }
        texto.chop(1);
        setText(texto);
        setCursorPosition(caret);
    }
    insert(QString(c));
}

void TNumEdit::focusInEvent(QFocusEvent *e) {
    QLineEdit::focusInEvent(e);
    if (dentro_) return; // back from another window: still in the control
    dentro_ = true;
    if (e->reason() == Qt::MouseFocusReason) selecionarNoClique_ = true;
    // Separators vanish while editing.
    setText(textoFixo(Value()));
    selectAll();
    emit OnEnter();
}

void TNumEdit::focusOutEvent(QFocusEvent *e) {
    QWidget *novo = QApplication::focusWidget();
    const bool outroControle = novo && novo != this && novo->window() == window();
    QLineEdit::focusOutEvent(e);
    update();
    // Another window or a menu took the focus: the control is still the
    // window's current one.
    if (!outroControle) return;
    selecionarNoClique_ = false;
    if (dentroDaFaixa(Value())) {
        dentro_ = false;
        emit OnExit();
        return;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::OnOutOfRange)))
        emit OnOutOfRange();
    else
        bipar();
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TNumEdit::mousePressEvent(QMouseEvent *e) {
    // The click that brought the focus selects everything rather than
    // placing the caret.
    if (selecionarNoClique_ && e->button() == Qt::LeftButton) {
        selecionarNoClique_ = false;
        selectAll();
        e->accept();
        return;
    }
    selecionarNoClique_ = false;
    QLineEdit::mousePressEvent(e);
}

void TNumEdit::paintEvent(QPaintEvent *e) {
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame op;
    initStyleOption(&op);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &op, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &op, this).marginsRemoved(textMargins());
    r.adjust(2, 0, -2, 0); // the edit's own margin, so the text does not jump on focus
    Qt::Alignment a = Qt::AlignLeft;
    if (FAlignment & Qt::AlignRight) {
        a = Qt::AlignRight;
        r.adjust(0, 0, -1, 0);
    } else if (FAlignment & Qt::AlignHCenter) {
        a = Qt::AlignHCenter;
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(r, int(a | Qt::AlignVCenter), textoExibido());
}

} // namespace zelta

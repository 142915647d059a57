#include "db/Identificador.h"

#include "db/DatabaseError.h"

namespace zelta::db {
namespace {

class Leitor {
public:
    explicit Leitor(const QString &t) : t_(t) {}

    QString ler() {
        QString s = expressao();
        espacos();
        if (i_ != t_.size()) falhar();
        return s;
    }

private:
    // expressao := nome [ "(" expressao ")" ]
    QString expressao() {
        QString s = nome();
        espacos();
        if (i_ < t_.size() && t_[i_] == u'(') {
            ++i_;
            s += u'(' + expressao() + u')';
            espacos();
            if (i_ >= t_.size() || t_[i_] != u')') falhar();
            ++i_;
        }
        return s;
    }

    // nome := parte { "." parte }
    QString nome() {
        QString s = parte();
        while (i_ < t_.size() && t_[i_] == u'.') {
            ++i_;
            s += u'.' + parte();
        }
        return s;
    }

    QString parte() {
        espacos();
        QString p;
        if (i_ < t_.size() && t_[i_] == u'"') {
            ++i_;
            for (;;) {
                if (i_ >= t_.size()) falhar();
                if (t_[i_] == u'"') {
                    if (i_ + 1 < t_.size() && t_[i_ + 1] == u'"') {
                        p += u'"';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                p += t_[i_++];
            }
        } else {
            const auto letra = [](QChar c) { return c.isLetter() || c == u'_'; };
            if (i_ >= t_.size() || !letra(t_[i_])) falhar();
            while (i_ < t_.size() && (letra(t_[i_]) || t_[i_].isDigit() || t_[i_] == u'$')) p += t_[i_++];
            // As the server folds unquoted names: ASCII letters only.
            for (QChar &c : p)
                if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
        }
        if (p.isEmpty()) falhar();
        p.replace(u'"', QStringLiteral("\"\""));
        return u'"' + p + u'"';
    }

    void espacos() {
        while (i_ < t_.size() && t_[i_].isSpace()) ++i_;
    }

    [[noreturn]] void falhar() const {
        throw DatabaseError(QStringLiteral("Nome inválido para o banco de dados: %1").arg(t_), QStringLiteral("42602"));
    }

    const QString &t_;
    qsizetype i_ = 0;
};

} // namespace

QString identificadorSql(const QString &nome) { return Leitor(nome).ler(); }

} // namespace zelta::db

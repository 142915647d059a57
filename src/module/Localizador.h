#pragma once
// Translations of the UI toolkit's own texts (buttons of standard dialogs,
// context menus of edits...) from a file the plant may put next to the
// program: an INI whose sections are languages and whose lines read
// "Context/Source text=Translation".
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <map>
#include <utility>

namespace zelta {

class TLocalizador : public QTranslator {
public:
    // Raises zelta::Erro when the file exists but cannot be read.
    void carregar(const QString &arquivo);
    const QStringList &idiomas() const { return idiomas_; }
    // Index from 0; beyond the last language defined it takes the last.
    void selecionarIdioma(int indice);
    int idiomaSelecionado() const { return indice_; }
    bool ativo() const { return ativo_; }
    void setAtivo(bool a) { ativo_ = a; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;

private:
    QStringList idiomas_;
    std::map<QString, std::map<std::pair<QString, QString>, QString>> textos_;
    int indice_ = -1;
    bool ativo_ = false;
};

} // namespace zelta

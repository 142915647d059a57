#pragma once
// The module's home of its database connection: Database1 under the name
// "Data_Base", the language dispatcher and the localizer of the toolkit's
// texts. One instance lives from the module's load to LibExit.
#include "db/Database.h"
#include "module/Localizador.h"

#include <QObject>
#include <QStringList>

namespace zelta {

// The module's language switch: three languages numbered from 1.
class TLangDispatcher {
public:
    static const QStringList &idiomas(); // "Portuguese", "Spanish", "English"
    int activeLanguage() const { return ativo_; }
    // Numbers outside 1..3 leave the language unchanged.
    void setActiveLanguage(int idioma);

private:
    int ativo_ = 1;
};

class TDataModule_Library : public QObject {
    Q_OBJECT
    // Read by the host-side checks and the tests through Qt's properties.
    Q_PROPERTY(QStringList parametros READ parametros)
    Q_PROPERTY(int idiomaAtivo READ idiomaAtivo)
    Q_PROPERTY(bool localizadorAtivo READ localizadorAtivo)

public:
    explicit TDataModule_Library(QObject *parent = nullptr);
    ~TDataModule_Library() override;

    db::Database Database1{QStringLiteral("Data_Base")};
    TLangDispatcher siLangDispatcher_Main;
    TLocalizador cxLocalizer;

    // Runs ZELTA.PKG_ZELTA.SET_EMPRESA on "Data_Base".
    void SetEmpresa(double codigoEmpresa);

    // Design parameter list: the account comes from the deployment settings
    // ([banco] servidor, usuario, senha), never from the program.
    static QStringList parametrosProjeto();

    // The localisation file next to the running program.
    static QString arquivoLocalizacao();

    // Installs the localizer in the application once there is one.
    void instalarLocalizador();

    // The list with any password masked.
    QStringList parametros() const;
    int idiomaAtivo() const { return siLangDispatcher_Main.activeLanguage(); }
    bool localizadorAtivo() const { return cxLocalizer.ativo(); }

private:
    void DataModuleCreate();
    void Database1AfterConnect(db::Database &db);
    bool tradutorInstalado_ = false;
};

// "DEFAULT COMPANY" as a number with the decimal separator in effect; 1 when
// absent, empty or not a number.
double EmpresaPadrao(const QString &valor);

} // namespace zelta

#include "module/DataModuleLibrary.h"

#include "core/Configuracao.h"
#include "core/FormatSettings.h"
#include "core/TratadorExcecoes.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelta {

const QStringList &TLangDispatcher::idiomas() {
    static const QStringList l{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    return l;
}

void TLangDispatcher::setActiveLanguage(int idioma) {
    if (idioma >= 1 && idioma <= idiomas().size()) ativo_ = idioma;
}

double EmpresaPadrao(const QString &valor) {
    double v = 0;
    if (valor.trimmed().isEmpty() || !TryStrToFloat(valor, v)) return 1;
    return v;
}

TDataModule_Library::TDataModule_Library(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.setParams(parametrosProjeto());
    Database1.setAfterConnect([this](db::Database &db) { Database1AfterConnect(db); });
    // A broken localisation file is reported, and the module still loads.
    ProtegerEvento([this] { DataModuleCreate(); });
}

TDataModule_Library::~TDataModule_Library() {
    if (tradutorInstalado_ && QCoreApplication::instance()) QCoreApplication::removeTranslator(&cxLocalizer);
}

QStringList TDataModule_Library::parametrosProjeto() {
    const Configuracao cfg;
    return {
        QStringLiteral("SERVER NAME=") + cfg.valor(QStringLiteral("banco/servidor")),
        QStringLiteral("USER NAME=") + cfg.valor(QStringLiteral("banco/usuario")),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("PASSWORD=") + cfg.valor(QStringLiteral("banco/senha")),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

QString TDataModule_Library::arquivoLocalizacao() {
    // The folder of the running program (inside a host, the host's).
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).absolutePath() + QStringLiteral("/traducaodevexpress.ini");
}

void TDataModule_Library::DataModuleCreate() {
    const QString arquivo = arquivoLocalizacao();
    if (!QFileInfo::exists(arquivo)) return;
    cxLocalizer.carregar(arquivo);
    cxLocalizer.selecionarIdioma(1);
    cxLocalizer.setAtivo(true);
    instalarLocalizador();
}

void TDataModule_Library::instalarLocalizador() {
    if (!cxLocalizer.ativo() || tradutorInstalado_ || !QCoreApplication::instance()) return;
    tradutorInstalado_ = QCoreApplication::installTranslator(&cxLocalizer);
}

void TDataModule_Library::Database1AfterConnect(db::Database &db) {
    db::Query q(db.databaseName());
    // The role grants the ERP's rights to the session; PostgreSQL checks
    // membership, so no role password exists. Bound, never spliced.
    const QString papel = Configuracao().valor(QStringLiteral("banco/papel"), QStringLiteral("zelta_user"));
    if (!papel.isEmpty()) {
        q.setSql(QStringLiteral("select set_config('role', :papel, false)"));
        q.paramByName(QStringLiteral("papel")).setText(papel);
        q.open();
    }
    q.setSql(QStringLiteral("CALL ZELTA.SET_NLS_PARAMETERS()"));
    q.execSql();
    q.setSql(QStringLiteral("CALL ZELTA.PKG_ZELTA__SET_EMPRESA(:empresa)"));
    q.paramByName(QStringLiteral("empresa")).setFloat(EmpresaPadrao(db.paramValue(QStringLiteral("DEFAULT COMPANY"))));
    q.execSql();
}

QStringList TDataModule_Library::parametros() const {
    QStringList l = Database1.params();
    for (QString &linha : l)
        if (linha.startsWith(QStringLiteral("PASSWORD="), Qt::CaseInsensitive) && linha.size() > 9)
            linha = QStringLiteral("PASSWORD=***");
    return l;
}

void TDataModule_Library::SetEmpresa(double codigoEmpresa) {
    db::Query q;
    q.setSql(QStringLiteral("CALL ZELTA.PKG_ZELTA__SET_EMPRESA(:empresa)"));
    q.paramByName(QStringLiteral("empresa")).setFloat(codigoEmpresa);
    q.execSql();
}

} // namespace zelta

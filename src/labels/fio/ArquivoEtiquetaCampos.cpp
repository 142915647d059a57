#include "labels/fio/ArquivoEtiquetaCampos.h"

#include "core/Erro.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta::etiquetas {
namespace {

// Replacements of a taken name before the label gives up.
constexpr int kTrocasNome = 10;

QString textoErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The box number as a file-name part: nothing in it may name a folder.
QString parteSegura(const QString &numeroCaixa) {
    QString s = numeroCaixa;
    for (QChar &c : s)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'_';
    return s;
}

} // namespace

QString PastaArquivoEtiqueta() {
    // Each OS user has a folder of its own: a folder shared by name would
    // belong to whoever made it first and refuse everyone after.
    const uid_t uid = ::geteuid();
    QString pasta = QDir::tempPath() + QStringLiteral("/ZELTA-") + QString::number(uid);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid)
        pasta = QFile::decodeName(runtime) + QStringLiteral("/ZELTA");

    const QByteArray caminho = QFile::encodeName(pasta);
    if (::mkdir(caminho.constData(), 0700) == 0) {
        // The umask may have taken bits away; a folder just made is ours to set.
        ::chmod(caminho.constData(), 0700);
    } else if (errno != EEXIST) {
        throw Erro(QStringLiteral("Não foi possível criar a pasta temporária %1: %2").arg(pasta, textoErrno()));
    }
    // Files are created in it by predictable names: it must be ours alone,
    // and the folder itself, not something a link points at.
    if (::lstat(caminho.constData(), &st) != 0)
        throw Erro(QStringLiteral("Pasta temporária %1 inacessível: %2").arg(pasta, textoErrno()));
    if (S_ISLNK(st.st_mode))
        throw Erro(QStringLiteral("A pasta temporária %1 é um link simbólico; apague-o.").arg(pasta));
    if (!S_ISDIR(st.st_mode))
        throw Erro(QStringLiteral("A pasta temporária %1 não é uma pasta; apague-a.").arg(pasta));
    if (st.st_uid != uid)
        throw Erro(QStringLiteral("A pasta temporária %1 é do usuário de uid %2, não deste (uid %3).")
                       .arg(pasta)
                       .arg(st.st_uid)
                       .arg(uid));
    if ((st.st_mode & 07777) != 0700)
        throw Erro(QStringLiteral("A pasta temporária %1 tem modo %2; deve ser 0700 (só do usuário).")
                       .arg(pasta, QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'))));
    return pasta + u'/';
}

QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa, const Relogio &relogio) {
    const QString base = pasta + QStringLiteral("etiqueta_") + parteSegura(numeroCaixa);
    QString nome = base;
    int trocas = 0;
    while (QFileInfo::exists(nome) || QFileInfo(nome).isSymLink()) {
        if (++trocas > kTrocasNome)
            throw Erro(QStringLiteral("Não foi possível criar o arquivo temporário da etiqueta: %1").arg(nome));
        const QDateTime agora = relogio ? relogio() : QDateTime::currentDateTime();
        nome = base + agora.toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    }
    return nome;
}

} // namespace zelta::etiquetas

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
    const QString pasta = QDir::tempPath() + QStringLiteral("/ZELTA");
    const QByteArray caminho = QFile::encodeName(pasta);
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST)
        throw Erro(QStringLiteral("Não foi possível criar a pasta temporária %1: %2").arg(pasta, textoErrno()));
    struct stat st {};
    if (::lstat(caminho.constData(), &st) != 0)
        throw Erro(QStringLiteral("Pasta temporária %1 inacessível: %2").arg(pasta, textoErrno()));
    // Files are created in it by predictable names: it must be ours alone.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Erro(QStringLiteral("A pasta temporária %1 não é uma pasta do usuário").arg(pasta));
    if ((st.st_mode & 077) != 0 && ::chmod(caminho.constData(), 0700) != 0)
        throw Erro(QStringLiteral("Não foi possível proteger a pasta temporária %1: %2").arg(pasta, textoErrno()));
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

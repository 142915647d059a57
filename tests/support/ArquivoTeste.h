#pragma once
// Files a test writes for the code under test and reads back from it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace zelta::teste {

// The file's bytes, or "<ausente>" so that a missing file fails a comparison
// with a readable message.
inline QByteArray lerArquivo(const QString &caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Writes `conteudo` to `nome` in `dir` and returns the file's path.
inline QString gravarArquivo(const QTemporaryDir &dir, const char *nome, const QByteArray &conteudo) {
    const QString caminho = dir.filePath(QString::fromLatin1(nome));
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly)) f.write(conteudo);
    return caminho;
}

} // namespace zelta::teste

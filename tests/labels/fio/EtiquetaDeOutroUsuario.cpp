// A legacy label file printed by another OS user: run by the tests as a
// child process under another uid. It writes the lines given as arguments
// into the label file folder of whoever runs it, in the code page the lines
// declare, and sends the file to the port, as the label thread does.
//
//     etiqueta_outro_usuario <port> <box number> <line>...
//
// Prints "pasta <folder>" and exits 0 when the label went; otherwise the
// message on standard error and a non-zero exit.
#include "core/Erro.h"
#include "labels/fio/ArquivoEtiquetaCampos.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/PaginaCodigo.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace zelta;
using namespace zelta::etiquetas;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("uso: etiqueta_outro_usuario <porta> <caixa> <linha>...\n", stderr);
        return 2;
    }
    QString arquivo;
    try {
        const QString pasta = PastaArquivoEtiqueta();
        arquivo = NomeArquivoEtiqueta(pasta, args.at(2), {});
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Erro(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(arquivo, f.errorString()));
        CodificadorZpl codificador;
        for (qsizetype i = 3; i < args.size(); ++i) {
            QByteArray linha;
            const QString fora = codificador.codificar(args.at(i), linha);
            if (!fora.isEmpty()) throw Erro(QStringLiteral("caractere fora da página: ") + fora);
            f.write(linha + "\r\n");
        }
        f.close();
        const bool falhou = ImprimirArquivoPorta(arquivo, args.at(1), [](const QString &texto, int) {
            std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
        });
        QFile::remove(arquivo);
        std::printf("pasta %s\n", pasta.toLocal8Bit().constData());
        return falhou ? 1 : 0;
    } catch (const Erro &e) {
        if (!arquivo.isEmpty()) QFile::remove(arquivo);
        std::fprintf(stderr, "%s\n", e.mensagem().toLocal8Bit().constData());
        return 3;
    }
}

#pragma once
// What each send put on a printer, for the label archive. The send routines
// tell what they sent (bytes, where, whether it went); a label run that
// wants to keep them opens a collector on its thread around its print
// step. Without a collector the sends are not kept anywhere.
#include <QByteArray>
#include <QString>
#include <vector>

namespace zelta::etiquetas {

struct EnvioEtiqueta {
    QByteArray conteudo;   // exactly the bytes handed to the port or job
    char tipo = 'Z';       // 'Z' label text, 'A' legacy file to a port, 'S' legacy file to the spooler
    QString paginaCodigo;  // how the bytes are written ("UTF-8", "Windows-1252", "Latin-1")
    QString porta;         // empty: the default printer
    bool enviada = false;
    QString mensagem;      // why it failed
    // Filled from the collector's notes when registered.
    double idLayout = 0;
    QString resolucao;
};

class ColetaEnvios {
public:
    ColetaEnvios();
    ~ColetaEnvios();
    ColetaEnvios(const ColetaEnvios &) = delete;
    ColetaEnvios &operator=(const ColetaEnvios &) = delete;

    // Called by the send routines; nothing happens without a collector on
    // this thread. A send with an empty page gets the one noted for the
    // label (a legacy file's ^CI).
    static void Registrar(EnvioEtiqueta envio);
    static void Registrar(const QByteArray &conteudo, char tipo, const QString &pagina, const QString &porta,
                          bool enviada, const QString &mensagem);
    // What the print step knows and the send does not.
    static void AnotarLayout(double idLayout);
    static void AnotarResolucao(const QString &resolucao);
    static void AnotarPagina(const QString &pagina);

    std::vector<EnvioEtiqueta> envios;

private:
    double layout_ = 0;
    QString resolucao_;
    QString pagina_;
    ColetaEnvios *anterior_;
};

} // namespace zelta::etiquetas

#include "labels/saida/PortaImpressora.h"

#include "labels/saida/DestinoArquivo.h"
#include "labels/saida/DestinoRede.h"
#include "labels/saida/DestinoTextoPadrao.h"

namespace zelta::etiquetas {

namespace {

bool SoDigitos(const QString &s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// host:port, host: or [v6]:port; false when the name is a path.
bool InterpretarRede(const QString &porta, EnderecoPorta &e) {
    if (porta.contains(u'/') || porta.contains(u'\\')) return false;
    const qsizetype dois = porta.lastIndexOf(u':');
    if (dois <= 0) return false;
    const QString numero = porta.mid(dois + 1);
    QString host = porta.left(dois);
    if (!SoDigitos(numero)) return false;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return false; // a bare IPv6 address needs brackets
    if (host.isEmpty()) return false;
    quint16 p = PortaTcpPadrao;
    if (!numero.isEmpty()) {
        bool ok = false;
        const uint n = numero.toUInt(&ok);
        // A number that is no TCP port still names a printer: it just fails to connect.
        p = (ok && n >= 1 && n <= 65535) ? quint16(n) : 0;
    }
    e.tipo = TipoPorta::Rede;
    e.host = host;
    e.portaTcp = p;
    return true;
}

} // namespace

EnderecoPorta InterpretarPorta(const QString &porta, bool aceitaPrn) {
    EnderecoPorta e;
    if (porta == u"TSPRN" || (aceitaPrn && porta == u"PRN")) {
        e.tipo = TipoPorta::ImpressoraPadrao;
        return e;
    }
    if (InterpretarRede(porta, e)) return e;
    e.tipo = TipoPorta::Arquivo;
    e.caminho = porta;
    return e;
}

std::unique_ptr<DestinoImpressora> CriarDestino(const EnderecoPorta &endereco) {
    switch (endereco.tipo) {
    case TipoPorta::ImpressoraPadrao:
        return std::make_unique<DestinoTextoPadrao>();
    case TipoPorta::Rede:
        return std::make_unique<DestinoRede>(endereco.host, endereco.portaTcp);
    case TipoPorta::Arquivo:
        break;
    }
    return std::make_unique<DestinoArquivo>(endereco.caminho);
}

} // namespace zelta::etiquetas

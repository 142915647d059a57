#include "labels/saida/PortaImpressora.h"

#include "core/Configuracao.h"
#include "core/Texto.h"
#include "labels/saida/DestinoArquivo.h"
#include "labels/saida/DestinoFilaCups.h"
#include "labels/saida/DestinoRede.h"
#include "labels/saida/DestinoTextoPadrao.h"

#include <QDateTime>
#include <QFileInfo>
#include <mutex>

namespace zelta::etiquetas {

namespace {

bool SoDigitos(const QString &s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// host:port, host: or [v6]:port; false when the name is something else.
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

// "LPT2" -> 2 when prefixo is "LPT" and 1 <= n <= maximo; 0 otherwise.
int NumeroDispositivo(const QString &porta, QLatin1StringView prefixo, int maximo) {
    if (porta.size() != prefixo.size() + 1 || !porta.startsWith(prefixo, Qt::CaseInsensitive)) return 0;
    const int n = porta.back().digitValue();
    return n >= 1 && n <= maximo ? n : 0;
}

// A name CUPS accepts for a queue, and nothing a path or a typo would hold.
bool NomeDeFila(const QString &porta) {
    if (porta.isEmpty() || porta.front() == u'.' || porta.front() == u'-') return false;
    for (QChar c : porta)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_') return false;
    return true;
}

EnderecoPorta Dispositivo(const QString &nome, const QString &caminho) {
    EnderecoPorta e;
    if (!caminho.startsWith(u'/')) {
        e.motivo = QStringLiteral("A porta %1 não tem dispositivo configurado ([impressora] %1).").arg(nome);
        return e;
    }
    e.tipo = TipoPorta::Arquivo;
    e.caminho = caminho;
    e.soDispositivo = true;
    return e;
}

ConfiguracaoSaida LerConfiguracao(const Configuracao &cfg) {
    ConfiguracaoSaida c;
    bool ok = false;
    const int ms = cfg.valor(QStringLiteral("impressora/tempo_limite_ms")).trimmed().toInt(&ok);
    if (ok && ms > 0) c.tempoLimiteMs = ms;
    for (int i = 0; i < 3; ++i)
        c.lpt[i] = cfg.valor(QStringLiteral("impressora/LPT%1").arg(i + 1), QStringLiteral("/dev/usb/lp%1").arg(i))
                       .trimmed();
    for (int i = 0; i < 9; ++i)
        c.com[i] =
            cfg.valor(QStringLiteral("impressora/COM%1").arg(i + 1), QStringLiteral("/dev/ttyS%1").arg(i)).trimmed();
    return c;
}

} // namespace

ConfiguracaoSaida ConfiguracaoSaidaAtual() {
    // Every label asks; the file is parsed again only when it changed.
    static std::mutex m;
    static QString arquivo;
    static QDateTime modificado;
    static qint64 tamanho = -1;
    static bool lida = false;
    static ConfiguracaoSaida atual;

    const QString agora = Configuracao::arquivoPadrao();
    const QFileInfo info(agora);
    const QDateTime mod = info.exists() ? info.lastModified() : QDateTime();
    const qint64 tam = info.exists() ? info.size() : -1;
    std::lock_guard l(m);
    if (!lida || agora != arquivo || mod != modificado || tam != tamanho) {
        atual = LerConfiguracao(Configuracao(agora));
        arquivo = agora;
        modificado = mod;
        tamanho = tam;
        lida = true;
    }
    return atual;
}

EnderecoPorta InterpretarPorta(const QString &porta, bool aceitaPrn) {
    return InterpretarPorta(porta, aceitaPrn, ConfiguracaoSaidaAtual());
}

EnderecoPorta InterpretarPorta(const QString &bruta, bool aceitaPrn, const ConfiguracaoSaida &cfg) {
    // The plant types these names: a blank around one is no part of it.
    const QString porta = Aparar(bruta);
    EnderecoPorta e;
    if (porta == u"TSPRN" || (aceitaPrn && porta == u"PRN")) {
        e.tipo = TipoPorta::ImpressoraPadrao;
        return e;
    }
    // PRN as a device is the first parallel port, as it always was.
    if (porta.compare(u"PRN", Qt::CaseInsensitive) == 0) return Dispositivo(QStringLiteral("LPT1"), cfg.lpt[0]);
    if (const int n = NumeroDispositivo(porta, QLatin1StringView("LPT"), 3))
        return Dispositivo(QStringLiteral("LPT%1").arg(n), cfg.lpt[n - 1]);
    if (const int n = NumeroDispositivo(porta, QLatin1StringView("COM"), 9))
        return Dispositivo(QStringLiteral("COM%1").arg(n), cfg.com[n - 1]);
    if (InterpretarRede(porta, e)) return e;
    if (porta.startsWith(u'/')) {
        e.tipo = TipoPorta::Arquivo;
        e.caminho = porta;
        return e;
    }
    if (NomeDeFila(porta)) {
        e.tipo = TipoPorta::FilaCups;
        e.caminho = porta;
        return e;
    }
    e.motivo = porta.isEmpty()
                   ? QStringLiteral("Nenhuma porta de impressora informada.")
                   : QStringLiteral("\"%1\" não é uma porta de impressora: use host:porta, um caminho absoluto, "
                                    "TSPRN, LPT1 a LPT3, COM1 a COM9 ou o nome de uma fila do CUPS.")
                         .arg(porta);
    return e;
}

namespace {

// A name that is no port: every step fails, nothing is touched.
class DestinoInvalido : public DestinoImpressora {
public:
    bool abrir() override { return false; }
    bool reescrever() override { return false; }
    bool escrever(const QByteArray &) override { return false; }
    bool fechar() override { return false; }
};

} // namespace

std::unique_ptr<DestinoImpressora> CriarDestino(const EnderecoPorta &endereco, int prazoMs) {
    std::unique_ptr<DestinoImpressora> d;
    switch (endereco.tipo) {
    case TipoPorta::ImpressoraPadrao:
        d = std::make_unique<DestinoTextoPadrao>();
        break;
    case TipoPorta::Rede:
        d = std::make_unique<DestinoRede>(endereco.host, endereco.portaTcp);
        break;
    case TipoPorta::FilaCups:
        d = std::make_unique<DestinoFilaCups>(endereco.caminho);
        break;
    case TipoPorta::Arquivo:
        d = std::make_unique<DestinoArquivo>(endereco.caminho, !endereco.soDispositivo);
        break;
    case TipoPorta::Invalida:
        d = std::make_unique<DestinoInvalido>();
        break;
    }
    d->prazo_.setRemainingTime(prazoMs);
    return d;
}

QString DetalheFalha(const QString &porta, const EnderecoPorta &endereco, const DestinoImpressora *destino,
                     int prazoMs) {
    if (endereco.tipo == TipoPorta::Invalida) return endereco.motivo;
    if (destino && destino->prazoEsgotado())
        return QStringLiteral("A impressora da porta %1 não recebeu a etiqueta em %2 ms.")
            .arg(Aparar(porta))
            .arg(prazoMs);
    return {};
}

} // namespace zelta::etiquetas

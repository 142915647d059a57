#include "station/plc/LinkPlc.h"

#include "station/plc/ValorPlc.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zelta::estacao {

namespace {

constexpr int kTamanhoMaxNomeTag = 100;
constexpr int kEsperaSemBiblioteca = 50; // ms

bool canalValido(int canal) { return canal >= 0 && canal <= 100; }

} // namespace

LinkPlc::LinkPlc(const BibliotecaOpc *lib) : lib_(lib) {}

LinkPlc::~LinkPlc() {
    // A link left connected would keep its session on the PLC server.
    if (Conectado()) Desconectar();
}

bool LinkPlc::ConectarServidorOPC(const QString &servidor) {
    if (!lib_ || liberado_.load()) return false;
    try {
        {
            std::lock_guard lk(m_);
            if (conexao_ >= 0) return false; // one connection per link
        }
        const QByteArray nome = servidor.toUtf8();
        const int con = lib_->ConnectOPC("", nome.constData(), 1);
        if (con < 0) return false;
        int32_t taxa = 0;
        float bandaMorta = 0;
        const int grupo = lib_->AddOPCGroup(con, "", &taxa, &bandaMorta);
        taxa_ = taxa;
        if (grupo < 0) {
            lib_->DisconnectOPC(con);
            return false;
        }
        std::lock_guard lk(m_);
        conexao_ = con;
        grupo_ = grupo;
        if (lib_->WaitOPCReconnect) {
            try {
                vigia_ = std::thread([this, con] { vigiarReconexoes(con); });
            } catch (...) {
                // Without the watcher the cycle's RepetirConfirmacao still
                // repeats a word that failed.
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool LinkPlc::AdicionarTagOPC(const QString &tag, int canal) {
    int con, grupo;
    {
        std::lock_guard lk(m_);
        ++mynumselecteditems_;
        con = conexao_;
        grupo = grupo_;
    }
    if (!lib_ || con < 0 || !canalValido(canal) || liberado_.load()) return false;
    QString nome = tag.left(kTamanhoMaxNomeTag);
    if (nome.size() == kTamanhoMaxNomeTag && nome.back().isHighSurrogate()) nome.chop(1);
    const QByteArray utf8 = nome.toUtf8();
    const int item = lib_->AddOPCItem(con, grupo, utf8.constData());
    if (item <= 0) return false;
    std::lock_guard lk(m_);
    itens_[size_t(canal)] = item;
    return true;
}

bool LinkPlc::EscreverTagOPC(int canal, const QString &valor) {
    if (canal != kCanalConfirmacao) return escrever(canal, valor) == Escrita::Feita;
    if (valor.toUtf8().size() >= OPC_TEXT_SIZE) return false; // never owed: it cannot be written at all
    std::lock_guard lk(mConfirmacao_);
    return escreverNovaPalavra(valor) == Escrita::Feita;
}

bool LinkPlc::RepetirConfirmacao() {
    std::lock_guard lk(mConfirmacao_);
    if (!palavraDevida()) return true;
    // While the library is reconnecting every write fails at once anyway.
    if (!NoAr()) return false;
    return escreverPalavra() == Escrita::Feita || !palavraDevida();
}

bool LinkPlc::RepetirFimDeCaixa() {
    std::lock_guard lk(mConfirmacao_);
    if (palavra_ != u"1" || !NoAr()) return false;
    const bool ocupado = escreverNovaPalavra(QStringLiteral("0")) == Escrita::Feita;
    // "Ready" stays the word either way: owed if it does not get through.
    return escreverNovaPalavra(QStringLiteral("1")) == Escrita::Feita && ocupado;
}

LinkPlc::Escrita LinkPlc::escreverNovaPalavra(const QString &valor) {
    // The PLC acts on the latest word: an older one still owed is past.
    palavra_ = valor;
    entregue_ = recusada_ = false;
    falhas_ = 0;
    return escreverPalavra();
}

int LinkPlc::reconexoes() const {
    if (!lib_ || !lib_->GetOPCReconnectCount) return 0;
    int con;
    {
        std::lock_guard lk(m_);
        con = conexao_;
    }
    return con < 0 ? 0 : std::max(0, lib_->GetOPCReconnectCount(con));
}

bool LinkPlc::palavraDevida() const {
    if (palavra_.isEmpty()) return false;
    const int sessao = reconexoes();
    // A new server may not have it, and may accept what the old one refused.
    return !(entregue_ && sessaoEntregue_ >= sessao) && !(recusada_ && sessaoFalhas_ >= sessao);
}

LinkPlc::Escrita LinkPlc::escreverPalavra() {
    // Counted before the write: a reconnection during it is a later session,
    // whose server may not have the word.
    const int sessao = reconexoes();
    const Escrita e = escrever(kCanalConfirmacao, palavra_);
    switch (e) {
    case Escrita::Feita:
        entregue_ = true;
        sessaoEntregue_ = sessao;
        falhas_ = 0;
        break;
    case Escrita::NaoTentada:
        // Released or never connected: there is no PLC to owe anything.
        palavra_.clear();
        break;
    case Escrita::Falhou:
        entregue_ = false;
        if (sessao != sessaoFalhas_) {
            sessaoFalhas_ = sessao;
            falhas_ = 0;
            recusada_ = false;
        }
        // A second failure with the link up is the server refusing the
        // value rather than a lost word: not tried again in this session
        // (a link that was failing after all is repaired, and the next
        // session gets the word).
        if (++falhas_ > 1 && NoAr()) recusada_ = true;
        break;
    }
    return e;
}

void LinkPlc::vigiarReconexoes(int con) {
    int32_t vistas = 0;
    while (lib_->WaitOPCReconnect(con, &vistas, -1) == OPC_WAIT_CHANGED) {
        std::lock_guard lk(mConfirmacao_);
        if (liberado_.load()) return;
        if (palavraDevida()) escreverPalavra();
    }
}

LinkPlc::Escrita LinkPlc::escrever(int canal, const QString &valor) {
    if (!lib_ || !canalValido(canal) || liberado_.load()) return Escrita::NaoTentada;
    int con, grupo, item;
    {
        std::lock_guard lk(m_);
        con = conexao_;
        grupo = grupo_;
        item = itens_[size_t(canal)];
    }
    if (con < 0 || item == 0) return Escrita::NaoTentada;
    const QByteArray utf8 = valor.toUtf8();
    OpcVariant v{};
    v.type = OPC_TEXT;
    if (utf8.size() >= OPC_TEXT_SIZE) return Escrita::NaoTentada; // a cut value would be a wrong value
    std::memcpy(v.text, utf8.constData(), size_t(utf8.size()));
    const bool ok = lib_->WriteOPCItem(con, grupo, item, &v, 0) == 1;
    if (!ok) {
        anotarFalha("WriteOPCItem");
        return Escrita::Falhou;
    }
    if (medirReacao_ && canal == kCanalConfirmacao && valor == u"0") registrarReacao(con, grupo, item);
    return Escrita::Feita;
}

void LinkPlc::registrarReacao(int con, int grupo, int itemConfirmacao) {
    if (!lib_->GetOPCItemTimes) return;
    // The change that woke the cycle: the latest one of the identifier and
    // the data items (the PLC changes nothing while it waits for "0").
    std::array<int, kQtdeTagLeitura + 2> itens{};
    {
        std::lock_guard lk(m_);
        itens[0] = itens_[kCanalIdentificador];
        std::copy_n(itens_.begin(), kQtdeTagLeitura + 1, itens.begin() + 1);
    }
    int64_t mudanca = 0, escrita = 0, nada = 0;
    for (int item : itens) {
        int64_t m = 0;
        if (lib_->GetOPCItemTimes(con, grupo, item, &m, &nada) == 1) mudanca = std::max(mudanca, m);
    }
    if (mudanca == 0) return;
    if (lib_->GetOPCItemTimes(con, grupo, itemConfirmacao, &nada, &escrita) != 1) return;
    std::lock_guard lk(mReacao_);
    reacoes_.push_back(escrita - mudanca);
}

std::vector<int64_t> LinkPlc::ReacoesNs() const {
    std::lock_guard lk(mReacao_);
    return reacoes_;
}

LinkPlc::ResultadoLeitura LinkPlc::LerStringPlc(bool diretoDoServidor) {
    ResultadoLeitura r;
    // Released, cancelled or a link the library is re-establishing: a failed
    // read then means "nothing now", not a PLC fault.
    auto linkFora = [this](int con) {
        return liberado_.load() || cancelamento_.pedida() ||
               (lib_->GetOPCConnectionState && lib_->GetOPCConnectionState(con) == OPC_LINK_DOWN);
    };
    int con, grupo, ident;
    std::array<int, kQtdeTagLeitura + 1> dados{};
    {
        std::lock_guard lk(m_);
        con = conexao_;
        grupo = grupo_;
        ident = itens_[kCanalIdentificador];
        std::copy_n(itens_.begin(), dados.size(), dados.begin());
    }
    // Released, cancelled or never connected: nothing to read and nothing
    // wrong either.
    if (!lib_ || con < 0 || liberado_.load() || cancelamento_.pedida()) {
        r.tipo = Leitura::LinkFora;
        return r;
    }

    // Slot 0 is the identifier, slot 1 + i the data channel i.
    constexpr size_t kTodos = kQtdeTagLeitura + 2;
    std::array<int, kTodos> todos{};
    todos[0] = ident;
    std::copy(dados.begin(), dados.end(), todos.begin() + 1);
    std::array<OpcVariant, kTodos> valores{};
    std::array<int32_t, kTodos> qualidades{};
    qualidades.fill(OPC_QUALITY_GOOD);
    const bool direto = lib_->ReadOPCItemsDirect != nullptr;
    auto lerDireto = [&](size_t de, size_t quantos) {
        const bool ok = lib_->ReadOPCItemsDirect(con, grupo, int(quantos), todos.data() + de, valores.data() + de,
                                                 qualidades.data() + de) == 1;
        if (!ok) anotarFalha("ReadOPCItemsDirect");
        return ok;
    };

    if (diretoDoServidor && direto) {
        // Identifier and data as the server holds them at one moment. A
        // request that fails as a whole is the link's trouble (a server
        // going down answers so before the link is seen down); an
        // identifier the server cannot read fails on its own quality below.
        if (!lerDireto(0, kTodos)) {
            r.tipo = Leitura::LinkFora;
            return r;
        }
        if (qualidades[0] == OPC_QUALITY_BAD) {
            r.tipo = Leitura::ErroIdentificador;
            return r;
        }
    } else if (lib_->ReadOPCItem(con, grupo, ident, &valores[0], nullptr, &qualidades[0]) != 1) {
        anotarFalha("ReadOPCItem");
        r.tipo = linkFora(con) ? Leitura::LinkFora : Leitura::ErroIdentificador;
        return r;
    }
    // A value kept from before a failure is not the PLC's word now.
    if (qualidades[0] != OPC_QUALITY_GOOD || TextoValorPlc(valores[0]) != QStringLiteral("1")) return r;

    if (!(diretoDoServidor && direto)) {
        // The data come straight from the server when the library can: it
        // samples each item on its own, so buffered data the PLC wrote
        // before raising the identifier may still be on its way.
        bool ok = true;
        if (direto)
            ok = lerDireto(1, kTodos - 1);
        else
            for (size_t i = 1; i < kTodos && ok; ++i)
                ok = lib_->ReadOPCItem(con, grupo, todos[i], &valores[i], nullptr, nullptr) == 1;
        if (!ok) {
            if (!direto) anotarFalha("ReadOPCItem");
            r.tipo = linkFora(con) ? Leitura::LinkFora : Leitura::ErroDados;
            return r;
        }
    }
    for (size_t i = 1; i < kTodos; ++i) {
        if (qualidades[i] == OPC_QUALITY_BAD) {
            r.tipo = Leitura::ErroDados;
            return r;
        }
        if (TextoValorPlc(valores[i]).isEmpty()) continue; // past the end of the PLC's text
        const auto codigo = CodigoCaracterePlc(valores[i]);
        if (!codigo) {
            r.tipo = Leitura::ErroDados;
            return r;
        }
        const char32_t c = *codigo;
        r.texto += QString::fromUcs4(&c, 1);
    }
    r.tipo = Leitura::Texto;
    return r;
}

LinkPlc::Espera LinkPlc::AguardarIdentificador(int timeoutMs) {
    if (cancelamento_.pedida()) return Espera::Cancelada;
    int con, grupo, ident;
    {
        std::lock_guard lk(m_);
        con = conexao_;
        grupo = grupo_;
        ident = itens_[kCanalIdentificador];
    }
    if (!lib_ || con < 0 || ident == 0) return Espera::Falhou;

    if (lib_->WaitOPCItemChange) {
        switch (lib_->WaitOPCItemChange(con, grupo, ident, timeoutMs)) {
        case OPC_WAIT_CHANGED: return Espera::Mudou;
        case OPC_WAIT_TIMEOUT: return Espera::Tempo;
        case OPC_WAIT_CANCELLED: return Espera::Cancelada;
        default:
            // Desconectar closes the handles under a waiting call: that is
            // a cancellation, not a failure.
            return cancelamento_.pedida() ? Espera::Cancelada : Espera::Falhou;
        }
    }

    const int ms = timeoutMs < 0 ? kEsperaSemBiblioteca : std::min(timeoutMs, kEsperaSemBiblioteca);
    if (cancelamento_.dormir(std::chrono::milliseconds(ms))) return Espera::Cancelada;
    return Espera::Tempo;
}

LinkPlc::Espera LinkPlc::AguardarMudanca(int timeoutMs) {
    if (cancelamento_.pedida()) return Espera::Cancelada;
    if (!lib_ || !lib_->WaitOPCItemsChange) return AguardarIdentificador(timeoutMs);
    int con, grupo;
    std::array<int, kQtdeTagLeitura + 2> itens{};
    {
        std::lock_guard lk(m_);
        con = conexao_;
        grupo = grupo_;
        itens[0] = itens_[kCanalIdentificador];
        std::copy_n(itens_.begin(), kQtdeTagLeitura + 1, itens.begin() + 1);
    }
    if (con < 0 || std::find(itens.begin(), itens.end(), 0) != itens.end()) return Espera::Falhou;
    switch (lib_->WaitOPCItemsChange(con, grupo, int(itens.size()), itens.data(), timeoutMs)) {
    case OPC_WAIT_CHANGED: return Espera::Mudou;
    case OPC_WAIT_TIMEOUT: return Espera::Tempo;
    case OPC_WAIT_CANCELLED: return Espera::Cancelada;
    default:
        if (cancelamento_.pedida()) return Espera::Cancelada;
        anotarFalha("WaitOPCItemsChange");
        return Espera::Falhou;
    }
}

bool LinkPlc::NoAr() const {
    int con;
    {
        std::lock_guard lk(m_);
        con = conexao_;
    }
    if (!lib_ || con < 0 || liberado_.load()) return false;
    return !lib_->GetOPCConnectionState || lib_->GetOPCConnectionState(con) == OPC_LINK_UP;
}

void LinkPlc::Cancelar() {
    cancelamento_.pedir();
    int con;
    {
        std::lock_guard lk(m_);
        con = conexao_;
    }
    if (lib_ && con >= 0 && lib_->CancelOPCWait) lib_->CancelOPCWait(con);
}

void LinkPlc::Desconectar() {
    // Flags first: a cycle woken or failed by what follows must see that the
    // link was let go on purpose.
    liberado_.store(true);
    Cancelar();
    if (!lib_) return;

    int con, grupo;
    std::array<int, 101> itens{};
    std::thread vigia;
    {
        std::lock_guard lk(m_);
        con = conexao_;
        grupo = grupo_;
        itens = itens_;
        conexao_ = -1;
        grupo_ = -1;
        itens_.fill(0);
        mynumselecteditems_ = 0;
        vigia = std::move(vigia_);
    }
    if (con < 0) return;
    for (int item : itens)
        if (item != 0) lib_->RemoveOPCItem(con, grupo, item);
    if (grupo >= 0) lib_->RemoveOPCGroup(con, grupo);
    // Also ends the watcher's wait.
    lib_->DisconnectOPC(con);
    if (vigia.joinable()) vigia.join();
}

bool LinkPlc::Conectado() const {
    std::lock_guard lk(m_);
    return conexao_ >= 0;
}

int LinkPlc::ItensAdicionados() const {
    std::lock_guard lk(m_);
    return int(std::count_if(itens_.begin(), itens_.end(), [](int h) { return h != 0; }));
}

int LinkPlc::HandleConexao() const {
    std::lock_guard lk(m_);
    return conexao_;
}

int LinkPlc::HandleGrupo() const {
    std::lock_guard lk(m_);
    return grupo_;
}

void LinkPlc::anotarFalha(const char *chamada) {
    const QString texto = QString::fromLatin1(chamada) + QStringLiteral(": ") + UltimoErro();
    std::lock_guard lk(mFalha_);
    ultimaFalha_ = texto;
    quandoFalhou_ = std::chrono::steady_clock::now();
}

QString LinkPlc::Diagnostico() const {
    int con;
    {
        std::lock_guard lk(m_);
        con = conexao_;
    }
    QString estado;
    if (!lib_) estado = QStringLiteral("biblioteca não carregada");
    else if (con < 0) estado = QStringLiteral("sem conexão");
    else if (!lib_->GetOPCConnectionState) estado = QStringLiteral("conexão %1").arg(con);
    else {
        const int e = lib_->GetOPCConnectionState(con);
        estado = QStringLiteral("conexão %1 %2").arg(con).arg(e == OPC_LINK_UP     ? QStringLiteral("no ar")
                                                               : e == OPC_LINK_DOWN ? QStringLiteral("caída (reconectando)")
                                                                                    : QStringLiteral("desconhecida"));
    }
    if (liberado_.load()) estado += QStringLiteral(", liberada");
    if (cancelamento_.pedida()) estado += QStringLiteral(", esperas canceladas");
    {
        // A confirmation write under way (up to the library's request
        // timeout) is not waited for.
        std::unique_lock lk(mConfirmacao_, std::try_to_lock);
        if (!lk.owns_lock()) estado += QStringLiteral(", confirmação sendo escrita");
        else if (palavraDevida()) estado += QStringLiteral(", confirmação devida ao CLP: \"") + palavra_ + u'"';
    }
    std::lock_guard lk(mFalha_);
    if (ultimaFalha_.isEmpty()) return estado + QStringLiteral("; nenhuma falha");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          quandoFalhou_).count();
    return estado + QStringLiteral("; última falha há %1 ms: %2").arg(ms).arg(ultimaFalha_);
}

QString LinkPlc::UltimoErro() const {
    if (!lib_ || !lib_->GetOPCLastError) return {};
    char texto[512] = {};
    const uint32_t codigo = lib_->GetOPCLastError(texto, sizeof texto);
    QString s = QString::fromUtf8(texto);
    if (s.isEmpty() && codigo != 0)
        s = QStringLiteral("0x") + QStringLiteral("%1").arg(codigo, 8, 16, QLatin1Char('0')).toUpper();
    return s;
}

} // namespace zelta::estacao

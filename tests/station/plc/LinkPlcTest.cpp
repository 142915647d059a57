// The station's PLC link against the real OPC library and the PLC
// simulator, driven with the simulator's directives (!set, !ident).
#include "station/plc/LinkPlc.h"

#include "OpcTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zelta::estacao;
using namespace std::chrono_literals;
using Leitura = LinkPlc::Leitura;
using Espera = LinkPlc::Espera;

namespace {

const BibliotecaOpc &lib() { return BibliotecaOpc::Carregar(ZELTA_PASTA_BIBLIOTECA_OPC); }

QString itemDados(int i) { return QStringLiteral("ns=1;s=Esteira.Dados[%1]").arg(i); }

// The 34 items of a run, in the station's order.
void adicionarItens(LinkPlc &link) {
    ASSERT_TRUE(link.AdicionarTagOPC("ns=1;s=Esteira.Confirmacao", LinkPlc::kCanalConfirmacao)) << qPrintable(link.UltimoErro());
    ASSERT_TRUE(link.AdicionarTagOPC("ns=1;s=Esteira.Identificador", LinkPlc::kCanalIdentificador));
    for (int i = 0; i <= LinkPlc::kQtdeTagLeitura; ++i) ASSERT_TRUE(link.AdicionarTagOPC(itemDados(i), i));
}

std::unique_ptr<LinkPlc> conectar(const opctest::PlcSim &sim) {
    auto link = std::make_unique<LinkPlc>(&lib());
    EXPECT_TRUE(link->ConectarServidorOPC(QString::fromStdString(sim.endpoint()))) << qPrintable(link->UltimoErro());
    adicionarItens(*link);
    return link;
}

// Sends the directives and waits until the simulator has applied them all.
void aplicar(opctest::PlcSim &sim, const std::vector<std::string> &diretivas) {
    for (const auto &d : diretivas) sim.send(d);
    sim.send("!sleep 0");
    ASSERT_FALSE(sim.waitFor("esperou 0 ms").empty());
}

// Data items 0..31 holding the given values ("" = no value).
std::vector<std::string> dados(const std::vector<std::string> &valores) {
    std::vector<std::string> d;
    for (size_t i = 0; i < 32; ++i) d.push_back("!set " + std::to_string(i) + " " + (i < valores.size() ? valores[i] : ""));
    return d;
}

std::vector<std::string> codigos(const std::u32string &s) {
    std::vector<std::string> v;
    for (char32_t c : s) v.push_back(std::to_string(uint32_t(c)));
    return v;
}

bool igual(const LinkPlc::ResultadoLeitura &a, const LinkPlc::ResultadoLeitura &b) {
    return a.tipo == b.tipo && a.texto == b.texto;
}

// Reads until cond holds (the library's subscription delivers changes a
// little after the simulator makes them), sleeping on the identifier between
// reads. Gives the last reading.
LinkPlc::ResultadoLeitura lerAte(LinkPlc &link, const std::function<bool(const LinkPlc::ResultadoLeitura &)> &cond,
                                 std::chrono::seconds prazo = 10s) {
    const auto limite = std::chrono::steady_clock::now() + prazo;
    for (;;) {
        auto r = link.LerStringPlc();
        if (cond(r) || std::chrono::steady_clock::now() > limite) return r;
        link.AguardarIdentificador(100);
    }
}

std::string nomeLeitura(Leitura l) {
    switch (l) {
    case Leitura::Nada: return "Nada";
    case Leitura::Texto: return "Texto";
    case Leitura::ErroIdentificador: return "ErroIdentificador";
    case Leitura::ErroDados: return "ErroDados";
    case Leitura::LinkFora: return "LinkFora";
    }
    return "?";
}

} // namespace

// One simulator with Int32 items, one with String items, each with a link.
class LinkPlcSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simInt = new opctest::PlcSim();
        simTexto = new opctest::PlcSim({"--ident-type", "String", "--data-type", "String"});
        linkInt = conectar(*simInt).release();
        linkTexto = conectar(*simTexto).release();
    }
    static void TearDownTestSuite() {
        delete linkInt;
        delete linkTexto;
        delete simInt;
        delete simTexto;
    }
    static opctest::PlcSim *simInt, *simTexto;
    static LinkPlc *linkInt, *linkTexto;
};
opctest::PlcSim *LinkPlcSim::simInt = nullptr;
opctest::PlcSim *LinkPlcSim::simTexto = nullptr;
LinkPlc *LinkPlcSim::linkInt = nullptr;
LinkPlc *LinkPlcSim::linkTexto = nullptr;

TEST_F(LinkPlcSim, LeituraDoTextoDoClp) {
    const struct {
        const char *nome;
        bool texto; // String items (else Int32)
        std::string ident;
        std::vector<std::string> dados;
        Leitura esperado;
        QString lido;
    } casos[] = {
        {"identificador Int32 1", false, "1", codigos(U"000000000000000000000%00%99030g"), Leitura::Texto,
         "000000000000000000000%00%99030g"},
        {"identificador texto \"1\"", true, "1", codigos(U"000000000000000000000%00%99030g"), Leitura::Texto,
         "000000000000000000000%00%99030g"},
        {"identificador \"1.0\"", true, "1.0", {}, Leitura::Nada, ""},
        {"identificador \" 1\"", true, " 1", {}, Leitura::Nada, ""},
        {"identificador 0", false, "0", {}, Leitura::Nada, ""},
        {"item vazio encurta o texto", true, "1", {"65", "66", "", "67"}, Leitura::Texto, "ABC"},
        {"fora do plano básico, com sinal", false, "1", {"128512", "65"}, Leitura::Texto, QString::fromUtf8("😀A")},
        {"texto de sinal +", true, "1", {"+48", "0049"}, Leitura::Texto, "01"},
        {"letra no item", true, "1", {"48", "49", "A", "50"}, Leitura::ErroDados, "01"},
        {"espaço antes do número", true, "1", {"48", " 48"}, Leitura::ErroDados, "0"},
        {"código zero", false, "1", {"48", "0", "49"}, Leitura::ErroDados, "0"},
        {"além do Unicode", false, "1", {"1114112"}, Leitura::ErroDados, ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        opctest::PlcSim &sim = c.texto ? *simTexto : *simInt;
        LinkPlc &link = c.texto ? *linkTexto : *linkInt;

        // A known reading different from the expected one first, so that the
        // change of the identifier can be seen arriving: "1" over "Q" when
        // nothing is expected, else "0".
        const bool antesLido = c.esperado == Leitura::Nada;
        const LinkPlc::ResultadoLeitura antes{antesLido ? Leitura::Texto : Leitura::Nada, antesLido ? "Q" : ""};
        auto diretivas = dados(antesLido ? codigos(U"Q") : c.dados);
        diretivas.push_back(std::string("!set ident ") + (antesLido ? "1" : "0"));
        aplicar(sim, diretivas);
        const auto lidoAntes = lerAte(link, [&](const auto &r) { return igual(r, antes); });
        ASSERT_TRUE(igual(lidoAntes, antes)) << nomeLeitura(lidoAntes.tipo) << " " << lidoAntes.texto.toStdString();

        aplicar(sim, {"!set ident " + c.ident});
        const auto r = lerAte(link, [&](const auto &r) { return !igual(r, antes); });
        EXPECT_EQ(nomeLeitura(r.tipo), nomeLeitura(c.esperado));
        EXPECT_EQ(r.texto.toStdString(), c.lido.toStdString());
    }
}

TEST_F(LinkPlcSim, ItemRecusadoNaoImpedeOsOutros) {
    LinkPlc link(&lib());
    ASSERT_TRUE(link.ConectarServidorOPC(QString::fromStdString(simInt->endpoint())));
    int aceitos = 0;
    for (int canal : {98, 99}) aceitos += link.AdicionarTagOPC(canal == 98 ? "ns=1;s=Esteira.Confirmacao" : "ns=1;s=Esteira.Identificador", canal);
    for (int i = 0; i <= 31; ++i) {
        const bool ok = link.AdicionarTagOPC(i == 5 ? QStringLiteral("ns=1;s=Esteira.NaoExiste") : itemDados(i), i);
        EXPECT_EQ(ok, i != 5) << i;
        if (i == 5) {
            EXPECT_FALSE(link.UltimoErro().isEmpty());
        }
        aceitos += ok;
    }
    EXPECT_EQ(aceitos, 33);
    EXPECT_EQ(link.ItensAdicionados(), 33);
    EXPECT_EQ(lib().NumberOfOPCItems(link.HandleConexao(), link.HandleGrupo()), 33);
    // No item on the channel: nothing is written.
    EXPECT_FALSE(link.EscreverTagOPC(5, "1"));
}

TEST_F(LinkPlcSim, ServidorQueNaoConectaDaFalso) {
    for (const std::string &servidor : {std::string(), "opc.tcp://127.0.0.1:" + std::to_string(opctest::closedPort())}) {
        LinkPlc link(&lib());
        EXPECT_FALSE(link.ConectarServidorOPC(QString::fromStdString(servidor))) << servidor;
        EXPECT_FALSE(link.Conectado());
        EXPECT_FALSE(link.AdicionarTagOPC("ns=1;s=Esteira.Identificador", 99));
        EXPECT_EQ(link.AguardarIdentificador(1000), Espera::Falhou); // at once: nothing to wait on
    }
}

TEST_F(LinkPlcSim, ConfirmacaoEscritaChegaAoClp) {
    for (const char *valor : {"0", "1"}) {
        EXPECT_TRUE(linkInt->EscreverTagOPC(LinkPlc::kCanalConfirmacao, valor)) << qPrintable(linkInt->UltimoErro());
        EXPECT_FALSE(simInt->waitFor(std::string("confirmação = \"") + valor + "\"").empty()) << valor;
    }
    // The confirmation is an Int32: a text that is no number is refused,
    // tried once more, then dropped; the next word goes.
    EXPECT_FALSE(linkInt->EscreverTagOPC(LinkPlc::kCanalConfirmacao, "A"));
    EXPECT_FALSE(linkInt->UltimoErro().isEmpty());
    EXPECT_TRUE(linkInt->RepetirConfirmacao()) << qPrintable(linkInt->Diagnostico());
    EXPECT_TRUE(linkInt->RepetirConfirmacao());
    EXPECT_TRUE(linkInt->EscreverTagOPC(LinkPlc::kCanalConfirmacao, "0")) << qPrintable(linkInt->Diagnostico());
    EXPECT_FALSE(simInt->waitFor("confirmação = \"0\"").empty());
}

TEST_F(LinkPlcSim, DesconectarLiberaTudoEAcordaQuemEspera) {
    auto link = conectar(*simInt);
    ASSERT_TRUE(link->EscreverTagOPC(LinkPlc::kCanalConfirmacao, "0"));
    const int con = link->HandleConexao(), grupo = link->HandleGrupo();
    ASSERT_EQ(lib().NumberOfOPCItems(con, grupo), 34);

    // The automation thread, as the cycle runs it: wait, read what changed.
    // The identifier's first value wakes it once; after reading it, it
    // sleeps on the identifier again.
    std::promise<void> emDia;
    auto ciclo = std::async(std::launch::async, [&] {
        bool avisou = false;
        for (;;) {
            const Espera e = link->AguardarIdentificador(-1);
            if (e == Espera::Mudou) {
                link->LerStringPlc();
                if (!avisou) emDia.set_value();
                avisou = true;
            } else if (e != Espera::Tempo) {
                if (!avisou) emDia.set_value();
                return e;
            }
        }
    });
    ASSERT_EQ(emDia.get_future().wait_for(30s), std::future_status::ready);
    link->Desconectar();
    ASSERT_EQ(ciclo.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ciclo.get(), Espera::Cancelada);

    char nome[128];
    EXPECT_EQ(lib().NumberOfOPCItems(con, grupo), -1);
    EXPECT_EQ(lib().GetOPCItemName(con, grupo, 0, nome, sizeof nome), -1);
    EXPECT_FALSE(link->Conectado());
    EXPECT_TRUE(link->Liberado());
    EXPECT_EQ(link->ItensAdicionados(), 0);
    EXPECT_EQ(link->LerStringPlc().tipo, Leitura::LinkFora);
    EXPECT_FALSE(link->EscreverTagOPC(LinkPlc::kCanalConfirmacao, "1"));
    EXPECT_EQ(link->AguardarIdentificador(-1), Espera::Cancelada);
    EXPECT_NO_THROW(link->Desconectar());
}

TEST_F(LinkPlcSim, CancelarAcordaAgoraEDepois) {
    auto link = conectar(*simInt);
    std::promise<void> esperando;
    auto espera = std::async(std::launch::async, [&] {
        esperando.set_value();
        for (;;) {
            const Espera e = link->AguardarIdentificador(-1);
            if (e == Espera::Mudou) link->LerStringPlc();
            else if (e != Espera::Tempo) return e;
        }
    });
    esperando.get_future().wait();
    link->Cancelar();
    ASSERT_EQ(espera.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(espera.get(), Espera::Cancelada);
    EXPECT_EQ(link->AguardarIdentificador(-1), Espera::Cancelada);
    EXPECT_EQ(link->LerStringPlc().tipo, Leitura::LinkFora);
    // Still connected: the main thread releases it as usual.
    EXPECT_TRUE(link->Conectado());
    link->Desconectar();
    EXPECT_FALSE(link->Conectado());
}

TEST(LinkPlc, ClpQueCaiNaoDaErroDeIdentificador) {
    opctest::PlcSim sim;
    auto link = conectar(sim);
    auto d = dados(codigos(U"OK"));
    d.push_back("!set ident 1");
    aplicar(sim, d);
    ASSERT_EQ(lerAte(*link, [](const auto &r) { return r.tipo == Leitura::Texto; }).texto.toStdString(), "OK");

    sim.kill();
    // A request to the dead server fails as a whole: the link's trouble.
    // Once it has failed the library has taken the link down.
    EXPECT_EQ(nomeLeitura(link->LerStringPlc(true).tipo), "LinkFora");
    const auto r = link->LerStringPlc();
    if (lib().GetOPCConnectionState) {
        // The library is re-establishing the link: nothing to read, no error;
        // the value kept from before is never taken for a live one.
        EXPECT_TRUE(r.tipo == Leitura::LinkFora || r.tipo == Leitura::Nada) << nomeLeitura(r.tipo);
    } else {
        // An older library cannot tell a lost link from a failed read.
        EXPECT_EQ(nomeLeitura(r.tipo), "ErroIdentificador");
    }
    link->Desconectar();
}

// The confirmation words the simulator received, in order.
std::vector<std::string> confirmacoesRecebidas(const opctest::PlcSim &sim) {
    std::vector<std::string> v;
    const std::string log = sim.log(), marca = "confirmação = \"";
    for (size_t i = log.find(marca); i != std::string::npos; i = log.find(marca, i)) {
        i += marca.size();
        v.push_back(log.substr(i, log.find('"', i) - i));
    }
    return v;
}

std::string juntar(const std::vector<std::string> &v) {
    std::string s;
    for (const auto &p : v) s += (s.empty() ? "" : " ") + p;
    return s;
}

// The PLC's server is restarted (a new process on the same port, holding
// nothing) around the station's handshake words, step after step on one
// link. The link says its latest word to each new server by itself, with no
// box and no call of the cycle, and a server never gets an older word after
// a newer one.
TEST(LinkPlc, ConfirmacaoDepoisDeReiniciarOClp) {
    const struct {
        const char *nome;
        std::vector<std::string> antes;   // written while the server is up
        std::vector<std::string> durante; // written while it is down (they fail)
        std::string depois;               // written as soon as the link is back ("" none)
        // What the new server may receive, each a whole sequence.
        std::vector<std::vector<std::string>> permitidas;
    } passos[] = {
        {"linha ociosa: pronto dito antes da queda", {"0", "1"}, {}, "", {{"1"}}},
        {"pronto antes da queda, ocupado perdido nela", {}, {"0"}, "", {{"0"}}},
        {"pronto e ocupado perdidos na queda", {}, {"1", "0"}, "", {{"0"}}},
        // The repeat and a new word race: the newest is the last either way.
        {"palavra nova logo na volta", {}, {}, "1", {{"1"}, {"0", "1"}}},
    };
    auto sim = std::make_unique<opctest::PlcSim>();
    const std::string porta = std::to_string(sim->port());
    auto link = conectar(*sim);
    int32_t reconexoes = 0;
    for (const auto &p : passos) {
        SCOPED_TRACE(p.nome);
        for (const auto &w : p.antes) {
            ASSERT_TRUE(link->EscreverTagOPC(LinkPlc::kCanalConfirmacao, QString::fromStdString(w)));
            ASSERT_FALSE(sim->waitFor("confirmação = \"" + w + "\"").empty());
        }
        sim->kill();
        for (const auto &w : p.durante) EXPECT_FALSE(link->EscreverTagOPC(LinkPlc::kCanalConfirmacao, QString::fromStdString(w)));
        EXPECT_EQ(link->RepetirConfirmacao(), p.durante.empty());

        sim = std::make_unique<opctest::PlcSim>(std::vector<std::string>{"--port", porta});
        if (!p.depois.empty()) {
            ASSERT_EQ(lib().WaitOPCReconnect(link->HandleConexao(), &reconexoes, 60000), OPC_WAIT_CHANGED);
            EXPECT_TRUE(link->EscreverTagOPC(LinkPlc::kCanalConfirmacao, QString::fromStdString(p.depois)));
        }
        const std::string ultima = p.permitidas.front().back();
        ASSERT_FALSE(sim->waitFor("confirmação = \"" + ultima + "\"", 60s).empty())
            << sim->log() << qPrintable(link->Diagnostico());
        // Nothing owed, so no write is under way: the server has had all.
        EXPECT_TRUE(link->RepetirConfirmacao()) << qPrintable(link->Diagnostico());
        const auto recebidas = confirmacoesRecebidas(*sim);
        EXPECT_NE(std::find(p.permitidas.begin(), p.permitidas.end(), recebidas), p.permitidas.end())
            << juntar(recebidas);
    }
    link->Desconectar();
}

// A PLC restarted holding another identifier: the identifier the library
// kept from before (1) never reads as a box; the new one is taken once the
// new subscription reports it.
TEST(LinkPlc, IdentificadorGuardadoNaQuedaNaoViraCaixa) {
    const std::vector<std::string> lenta{"--min-publishing-interval", "1000"};
    auto sim = std::make_unique<opctest::PlcSim>(lenta);
    std::vector<std::string> mesmaPorta = lenta;
    mesmaPorta.insert(mesmaPorta.end(), {"--port", std::to_string(sim->port())});
    auto link = conectar(*sim);
    auto d = dados(codigos(U"OK"));
    d.push_back("!set ident 1");
    aplicar(*sim, d);
    ASSERT_EQ(lerAte(*link, [](const auto &r) { return r.tipo == Leitura::Texto; }).texto.toStdString(), "OK");

    sim->kill();
    sim = std::make_unique<opctest::PlcSim>(mesmaPorta);
    int32_t reconexoes = 0;
    ASSERT_EQ(lib().WaitOPCReconnect(link->HandleConexao(), &reconexoes, 30000), OPC_WAIT_CHANGED);
    // Every reading from the repair on, until the new identifier has come.
    for (bool novo = false;;) {
        const auto r = link->LerStringPlc();
        EXPECT_EQ(nomeLeitura(r.tipo), "Nada") << r.texto.toStdString();
        if (novo) break;
        novo = link->AguardarIdentificador(10000) == Espera::Mudou;
        ASSERT_TRUE(novo) << qPrintable(link->Diagnostico());
    }
    link->Desconectar();
}

TEST(LinkPlc, SemBibliotecaNadaAconteceNemFalhaAlto) {
    LinkPlc link(nullptr);
    EXPECT_FALSE(link.ConectarServidorOPC("opc.tcp://127.0.0.1:4840"));
    EXPECT_FALSE(link.AdicionarTagOPC("ns=1;s=Esteira.Identificador", 99));
    EXPECT_FALSE(link.EscreverTagOPC(98, "1"));
    EXPECT_EQ(link.LerStringPlc().tipo, Leitura::LinkFora);
    EXPECT_EQ(link.AguardarIdentificador(-1), Espera::Falhou);
    EXPECT_TRUE(link.UltimoErro().isEmpty());
    EXPECT_NO_THROW(link.Desconectar());
    EXPECT_TRUE(link.Liberado());
    EXPECT_EQ(link.AguardarIdentificador(-1), Espera::Cancelada);
}

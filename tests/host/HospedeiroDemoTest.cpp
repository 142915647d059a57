// The host program end to end on the demo plant: it loads the module, opens
// the station, picks the line it was told and starts the automation.
#include "OpcTestSupport.h"
#include "Simuladores.h"
#include "db/Query.h"
#include "support/BancoTeste.h"
#include "support/ProcessoFilho.h"
#include "support/SimuladorImpressora.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string rodar(const std::string &comando) {
    std::string saida;
    FILE *p = popen(comando.c_str(), "r");
    if (!p) return saida;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) saida += buf.data();
    pclose(p);
    return saida;
}

TEST(HospedeiroDemo, AbreNaLinhaPedidaEInicia) {
    zelta::teste::carregarDemo();
    // The test's login runs the demo operator's lines.
    zelta::teste::concederLinhasDoOperador();
    const std::string base = "QT_QPA_PLATFORM=offscreen ClientName=ESTACAO-DEMO " ZELTA_HOST " --fechar-apos 1500 ";
    const std::string conn = " '" + zelta::teste::conninfo().toStdString() + "' 2>&1";

    // The reader line's devices: the reader simulator (a process of its own)
    // and a scale on a pseudo-terminal. The reader sends a short reading over
    // and over, as a scanner facing a box does, whenever the host opens its
    // port; the run logs it.
    zelta::teste::ProcessoFilho leitor(QStringLiteral(ZELTA_SIM_LEITOR),
                                       {QStringLiteral("--leituras"), QStringLiteral("00004010120000000"),
                                        QStringLiteral("--intervalo"), QStringLiteral("200")});
    const QString linhaLeitor = leitor.aguardarLinha(QStringLiteral("SERIAL "));
    ASSERT_FALSE(linhaLeitor.isEmpty()) << "the reader simulator did not start";
    const std::string portaLeitor = linhaLeitor.mid(7).toStdString();
    zelta::simuladores::ParPty balanca;
    zelta::teste::banco().executeScript(
        ("UPDATE zelta_pcp.parametro_balanca SET porta_leitor = '" + portaLeitor +
         "' WHERE estacao = 'ESTACAO-DEMO'; UPDATE zelta_pcp.parametro_balanca_item SET porta = '" +
         balanca.caminhoDispositivo().toStdString() + "' WHERE id_parametro_balanca_item = 1;"));
    const std::string saida = rodar(base + "--linha 2 --iniciar --mostrar-progresso" + conn);
    leitor.parar();
    // Whoever feeds the line from outside reads the screen's progress: each
    // box takes it from waiting to reading and back to waiting.
    const std::string aguardando = "progresso: ERP Disponível - Aguardando...\n";
    const size_t espera = saida.find(aguardando);
    const size_t lendo = saida.find("progresso: Lendo Peso...\n", espera);
    ASSERT_NE(espera, std::string::npos) << saida;
    ASSERT_NE(lendo, std::string::npos) << saida;
    EXPECT_NE(saida.find(aguardando, lendo), std::string::npos) << saida;
    EXPECT_NE(saida.find("linha selecionada: Esteira 2 - Embalagem (leitor e balança)"), std::string::npos) << saida;
    EXPECT_NE(saida.find("automação iniciada"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Módulo descarregado"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("caixa de mensagem fechada"), std::string::npos) << saida;
    {
        zelta::db::Query q;
        q.setSql(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica "
                                "WHERE mensagem_erro = 'ERROR_0019: Layout de etiqueta com diferença no tamanho de "
                                "caracteres permitidos.: 00004010120000000'"));
        q.open();
        EXPECT_GT(q.field(0).asInteger(), 0) << saida;
    }

    const std::string semLinha = rodar(base + "--linha 99 --iniciar" + conn);
    EXPECT_NE(semLinha.find("linha 99 não está na lista da estação"), std::string::npos) << semLinha;
    EXPECT_EQ(semLinha.find("automação iniciada"), std::string::npos) << semLinha;
}

// The PLC line through the host: the module finds the OPC library next to
// the host, the run takes the PLC's boxes and the log gets their rows.
TEST(HospedeiroDemo, LinhaDoClpRecebeCaixas) {
    opctest::PlcSim sim;
    {
        zelta::db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(sim.endpoint()));
        q.execSql();
    }
    // The station's label printer: the printer simulator.
    zelta::teste::SimuladorImpressora impressora;
    {
        zelta::db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET porta_impressora_1 = :p "
                                "WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("p")).setText(impressora.endereco());
        q.execSql();
    }
    sim.send("000040101100000000301%05%0g");
    sim.send("000040101100000000301%00%21400g");
    sim.send("000040101100000000401%05%21400g");
    // Each printed label holds the line for its 0.8 s confirmation.
    const std::string base = "QT_QPA_PLATFORM=offscreen ClientName=ESTACAO-DEMO " ZELTA_HOST " --fechar-apos 9000 ";
    const std::string conn = " '" + zelta::teste::conninfo().toStdString() + "' 2>&1";
    const std::string saida = rodar(base + "--linha 1 --iniciar" + conn);
    EXPECT_NE(saida.find("automação iniciada"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Módulo descarregado"), std::string::npos) << saida;

    zelta::db::Query q;
    q.setSql(QStringLiteral("SELECT mensagem_erro FROM zelta_pcp.producao_automatica "
                            "WHERE id_pre_etiqueta = 1000000003 ORDER BY id_producao_automatica"));
    q.open();
    ASSERT_EQ(q.recordCount(), 2) << saida;
    EXPECT_TRUE(q.field(0).asString().startsWith(QStringLiteral("ERROR_0002")));
    q.next();
    EXPECT_TRUE(q.field(0).asString().startsWith(QStringLiteral("ERROR_0010")));
    EXPECT_FALSE(sim.waitFor("caixa 2: estação confirmou").empty());

    // Each refused box got its error label (its log row's id in the bar
    // code); the recorded one its production label (product and box number).
    q.setSql(QStringLiteral("SELECT id_producao_automatica FROM zelta_pcp.producao_automatica "
                            "WHERE id_pre_etiqueta = 1000000003 ORDER BY id_producao_automatica"));
    q.open();
    QStringList esperados;
    for (; !q.eof(); q.next()) esperados << q.field(0).asString();
    q.setSql(QStringLiteral("SELECT numero_caixa FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = 1000000004"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1) << saida;
    esperados << QStringLiteral("000040101") + q.field(0).asString();
    ASSERT_TRUE(impressora.aguardarTrabalhos(3)) << impressora.saida().toStdString();
    QStringList lidos;
    for (int j = 0; j < impressora.quantidadeTrabalhos(); ++j)
        for (const QString &png : impressora.imagens(j)) lidos << zelta::teste::SimuladorImpressora::decodificar(png);
    EXPECT_EQ(lidos, esperados) << impressora.saida().toStdString();
}

// A harness stops the host with SIGTERM: the windows close the normal way
// (the run stops, its devices are released, the module unloads) and the
// host exits 0. On the way, the operator's stand-in answers the message a
// printer that refuses the label raises, and the box ends with its code.
TEST(HospedeiroDemo, SinalFechaAsJanelasEOperadorRespondeMensagens) {
    using namespace std::chrono_literals;
    opctest::PlcSim sim;
    {
        zelta::db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s, "
                                "porta_impressora_1 = '127.0.0.1:1' WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(sim.endpoint()));
        q.execSql();
    }
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString ini = pasta.filePath(QStringLiteral("modulo.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[impressora]\ntempo_limite_ms=300\n");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ClientName", "ESTACAO-DEMO");
    qputenv("ZELTA_CONFIG", ini.toLocal8Bit());
    sim.send("000040101100000000701%05%21400g");
    zelta::teste::ProcessoFilho host(QStringLiteral(ZELTA_HOST),
                                     {QStringLiteral("--linha"), QStringLiteral("1"), QStringLiteral("--iniciar"),
                                      QStringLiteral("--responder-apos"), QStringLiteral("100"),
                                      zelta::teste::conninfo()});
    ASSERT_FALSE(host.aguardarLinha(QStringLiteral("automação iniciada"), 60s).isEmpty());
    EXPECT_FALSE(host.aguardarLinha(QStringLiteral("caixa de mensagem respondida"), 30s).isEmpty());
    EXPECT_FALSE(sim.waitFor("caixa 1: estação confirmou", 30s).empty()) << sim.log();

    ::kill(pid_t(host.processo().processId()), SIGTERM);
    ASSERT_TRUE(host.processo().waitForFinished(30000));
    const QString resto = QString::fromUtf8(host.processo().readAllStandardOutput());
    EXPECT_EQ(host.processo().exitStatus(), QProcess::NormalExit);
#if !defined(__SANITIZE_ADDRESS__)
    // Under the leak checker the exit code is the checker's: the module is
    // unloaded before the host exits, so its one-time allocations (and
    // libpq's Kerberos ones) show as leaks of an unknown module.
    EXPECT_EQ(host.processo().exitCode(), 0) << resto.toStdString();
#endif
    EXPECT_TRUE(resto.contains(QStringLiteral("sinal recebido"))) << resto.toStdString();
    EXPECT_TRUE(resto.contains(QStringLiteral("Módulo descarregado"))) << resto.toStdString();

    zelta::db::Query q;
    q.setSql(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica "
                            "WHERE id_pre_etiqueta = 1000000007"));
    q.open();
    // The box has its outcome although its label never reached a printer.
    EXPECT_GE(q.field(0).asInteger(), 1);
}

} // namespace

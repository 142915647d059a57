// The station on the demo's reader-and-scale line (line 2, workstation
// ESTACAO-DEMO) with its reader and scale on pseudo-terminals: the CPU of a
// run waiting for readings, the CPU of a 7 s weighing window with the scale
// sending 10 frames a second, and the time from the reading's last byte to
// the cycle posting Sincronizar.
//
// The database is built from the migrations and the demo plant on the
// server the PG* variables name (e.g. under pg_virtualenv), or on
// ZELTA_BENCH_CONNINFO's. --segundos N (60) sizes the idle run, --caixas N
// (300) the latency run, --janela-ms N (7000) the weighing window's run.
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "Medidas.h"
#include "Simuladores.h"
#include "core/FormatSettings.h"
#include "core/ThreadPrincipal.h"
#include "db/Database.h"
#include "db/Query.h"
#include "peripherals/PortaSerial.h"
#include "station/ciclo/CicloProducao.h"
#include "station/ciclo/Consulta.h"
#include "station/core/ConsultasCiclo.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/ciclo/VerificacaoPreEtiqueta.h"
#include "station/leitor/PerifericosEstacao.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using namespace zelta;
using namespace zelta::estacao;
using zelta::simuladores::ParPty;
using Relogio = std::chrono::steady_clock;
using bench::cpuSegundos;
using bench::parar;
using bench::resumo;
using bench::rodar;

namespace {

const QString kAguardando = QStringLiteral("ERP Disponível - Aguardando...");
const QString kLendoPeso = QStringLiteral("Lendo Peso...");

std::unique_ptr<db::Database> g_banco;

void preparar() { g_banco = bench::criarBancoDemo("zelta_bench_leitor"); }

// The workstation's reader and default scale item on our pseudo-terminals,
// in the frame form the bench's scale writes.
void apontarDispositivos(const QString &leitor, const QString &balanca) {
    db::Query q;
    q.setSql(QStringLiteral(
        "UPDATE zelta_pcp.parametro_balanca SET porta_leitor = :leitor, posicoes_estab = 1, posicoes_peso = 3, "
        "tamanho_string = 6, numero_decimais = 3, terminal_sem_porta_serial = 0 WHERE estacao = 'ESTACAO-DEMO'"));
    q.paramByName(QStringLiteral("leitor")).setText(leitor);
    q.execSql();
    db::Query item;
    item.setSql(QStringLiteral(
        "UPDATE zelta_pcp.parametro_balanca_item SET porta = :balanca, padrao = 1, tamanho_buffer = 8 "
        "WHERE id_parametro_balanca_item = 1"));
    item.paramByName(QStringLiteral("balanca")).setText(balanca);
    item.execSql();
    db::Query rede;
    rede.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca_item SET padrao = 0 "
                               "WHERE id_parametro_balanca_item <> 1"));
    rede.execSql();
}

void janela(int ms) {
    db::Query q;
    q.setSql(QStringLiteral("UPDATE zelta_pcp.linha_producao SET timeout_pesagem = :ms WHERE id_linha_producao = 2"));
    q.paramByName(QStringLiteral("ms")).setInteger(ms);
    q.execSql();
}

// The reader's packet: product 40101, a pre-label of line 2, temperature,
// line type and pieces, between the demo's start and end strings.
QByteArray leitura(int i) {
    return "\x02" "000040101" + QByteArray::number(2000000001LL + i % 300) + "01%05%\r\n";
}

QByteArray quadro(double kg) {
    return "\x02S " + QByteArray::number(qRound64(kg * 1000)).rightJustified(6, '0') + "\x03";
}

// The box's string as the stages see it (the weight's check); every box
// passes and none is recorded.
struct Captura : EtapasCaixa {
    Resultado<OrdemProduto> OrdemEProduto(const QString &, const PreEtiquetaCaixa &, const ProcessoCaixa &,
                                          ContextoCiclo &) override {
        return {};
    }
    Resultado<PesosCaixa> Pesos(const QString &, const PesoEPecas &, const OrdemProduto &, ContextoCiclo &) override {
        return {};
    }
    Resultado<LoteCaixa> Lote(const CaixaVerificada &c, ContextoCiclo &) override {
        std::lock_guard l(m);
        strings << c.FRetorno;
        return {};
    }
    Resultado<RegistroCaixa> Registrar(const CaixaVerificada &, LoteCaixa, ContextoCiclo &) override { return {}; }
    void ImprimirEtiquetaErro(double, double, ContextoCiclo &) override {}
    std::mutex m;
    QStringList strings;
};

struct Dispositivos {
    QTemporaryDir pasta;
    ParPty leitor, balanca;
    Dispositivos() {
        if (!pasta.isValid() || !leitor.criarLink(pasta.filePath(QStringLiteral("leitor"))) ||
            !balanca.criarLink(pasta.filePath(QStringLiteral("balanca")))) {
            std::fprintf(stderr, "bench: pseudo-terminais indisponíveis\n");
            std::exit(1);
        }
        apontarDispositivos(pasta.filePath(QStringLiteral("leitor")), pasta.filePath(QStringLiteral("balanca")));
    }
};

// A real run, as the window makes it on start.
std::shared_ptr<TThreadLeitura> novaExecucao(const std::shared_ptr<CamposCompartilhados> &campos,
                                             std::function<void(const QString &)> progresso, std::shared_ptr<EtapasCaixa> etapas) {
    ContextoExecucao c = bench::contextoDemo(2);
    c.campos = campos;
    c.progresso = std::move(progresso);
    auto t = MontarThreadLeitura(c, std::move(etapas));
    if (t->ConfiguracaoFalhou() || !PerifericosDe(*t) || !PerifericosDe(*t)->ComPortLeitor->conectado()) {
        std::fprintf(stderr, "bench: a linha do leitor não foi montada: %s\n", t->vERRO().toUtf8().constData());
        std::exit(1);
    }
    return t;
}

// Turns the event loop until the run's window shows "Aguardando" for the
// n-th time (the progress texts come on the main thread), or limite.
class Aguardando {
public:
    std::function<void(const QString &)> progresso() {
        return [this](const QString &s) {
            if (s != kAguardando) return;
            ++vezes_;
            if (loop_ && vezes_ >= alvo_) loop_->quit();
        };
    }
    bool esperar(int n, std::chrono::milliseconds limite) {
        if (vezes_ >= n) return true;
        QEventLoop loop;
        QTimer::singleShot(limite, &loop, &QEventLoop::quit);
        loop_ = &loop;
        alvo_ = n;
        loop.exec();
        loop_ = nullptr;
        return vezes_ >= n;
    }
    int vezes() const { return vezes_; }

private:
    int vezes_ = 0, alvo_ = 0;
    QEventLoop *loop_ = nullptr;
};

// The cycle clears the reader's field as each box starts: a reading that
// came before is discarded by design. A reading written once the field has
// been set at least `minimo` times in all and is empty is the new box's.
// Waits on the fields' signal, at most 10 s.
bool esperarInicioDaCaixa(CamposCompartilhados &c, uint64_t minimo) {
    const auto prazo = Relogio::now() + std::chrono::seconds(10);
    for (;;) {
        const uint64_t vista = c.sinal.versao();
        uint64_t vezes = 0;
        const bool vazio = c.vRetornoComPortLeitor.ler(vezes).isEmpty();
        if (vezes >= minimo && vazio) return true;
        if (Relogio::now() >= prazo) return false;
        c.sinal.aguardar(vista, prazo);
    }
}

uint64_t vezesLeitor(const CamposCompartilhados &c) {
    uint64_t vezes = 0;
    c.vRetornoComPortLeitor.ler(vezes);
    return vezes;
}

void ocioso(int segundos) {
    auto campos = std::make_shared<CamposCompartilhados>();
    Aguardando aguardando;
    auto t = novaExecucao(campos, aguardando.progresso(), EtapasPadrao());
    t->Iniciar();
    // Settled once the window shows the run waiting for a reading.
    if (!aguardando.esperar(1, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench: a execução não chegou a \"%s\"\n", kAguardando.toUtf8().constData());
        std::exit(1);
    }
    const double cpu0 = cpuSegundos();
    const auto t0 = Relogio::now();
    rodar(segundos * 1000); // idle on purpose: the figure is the CPU of a run waiting for readings
    const double cpu = cpuSegundos() - cpu0;
    const double parede = std::chrono::duration<double>(Relogio::now() - t0).count();
    std::printf("linha do leitor aguardando leituras por %.0f s: CPU %.3f s = %.3f %% de um núcleo (processo inteiro)\n",
                parede, cpu, 100.0 * cpu / parede);
    parar(*t);
}

// One box with the line's 7 s window while the scale sends 10 frames a
// second; the frames are written by a timer on the main thread's event loop
// (the devices' thread), so their cost is in the figure.
void pesagem(Dispositivos &d, int janelaMs) {
    janela(janelaMs);
    auto campos = std::make_shared<CamposCompartilhados>();
    auto captura = std::make_shared<Captura>();
    Aguardando aguardando;
    auto t = novaExecucao(campos, aguardando.progresso(), captura);
    const uint64_t antes = vezesLeitor(*campos);
    t->Iniciar();
    if (!esperarInicioDaCaixa(*campos, antes + 1)) {
        std::fprintf(stderr, "bench: a execução não começou a primeira caixa\n");
        std::exit(1);
    }

    int quadros = 0;
    QTimer escala;
    QObject::connect(&escala, &QTimer::timeout, [&] {
        d.balanca.escrever(quadro(12.345));
        ++quadros;
    });
    const double cpu0 = cpuSegundos();
    const auto t0 = Relogio::now();
    escala.start(100);
    d.leitor.escrever(leitura(0));
    const bool terminou = aguardando.esperar(2, std::chrono::milliseconds(janelaMs + 30'000)); // the box has ended
    escala.stop();
    if (!terminou) bench::falha("a caixa da janela de pesagem não terminou");
    const double cpu = cpuSegundos() - cpu0;
    const double parede = std::chrono::duration<double>(Relogio::now() - t0).count();
    std::printf("janela de pesagem de %.1f s, balança a 10 quadros/s (%d quadros, QTimer da thread principal): "
                "CPU %.3f s em %.2f s = %.3f %% de um núcleo (processo inteiro, escrita dos quadros incluída)\n",
                janelaMs / 1000.0, quadros, cpu, parede, 100.0 * cpu / parede);
    {
        std::lock_guard l(captura->m);
        if (captura->strings.size() != 1 || !captura->strings.front().endsWith(QStringLiteral("12345g"))) {
            std::printf("  atenção: a caixa não chegou às etapas com o peso (%s)\n",
                        captura->strings.join(u',').toUtf8().constData());
            bench::falha("a caixa da janela de pesagem não chegou às etapas com o peso");
        }
    }
    parar(*t);
}

// The reader path built as TThreadLeitura builds it, with a postar of our
// own: EntradaLeitor's first postar of a box, made with the weighing on, is
// Sincronizar's, stamped on the automation thread as it is posted. A bench
// thread writes each reading, then a scale frame once the window is open,
// and the next reading only after the box has ended (the window shows
// "Aguardando") and the next box has started (esperarInicioDaCaixa): a
// reading that arrives before is discarded by design.
void latencia(Dispositivos &d, int caixas) {
    janela(20);
    auto campos = std::make_shared<CamposCompartilhados>();
    ContextoExecucao ctx = bench::contextoDemo(2);
    ctx.campos = campos;

    std::mutex m;
    std::condition_variable cv;
    bool armado = false, sincronizou = false, recusada = false;
    Relogio::time_point postadoEm;
    int aguardando = 0;

    auto perifericos = CriarPerifericosEstacao(campos, ctx.nomeBanco);
    perifericos->VerificarPerifericos(ctx.linha, ctx.parametros, ctx.nomeEstacao);
    EntradaLeitor::Ligacoes l;
    l.campos = campos;
    l.dispositivos = perifericos;
    l.postar = [&](std::function<void()> f) {
        const auto agora = Relogio::now();
        {
            std::lock_guard g(m);
            if (armado) {
                armado = false;
                if (campos->pesagemAtiva) {
                    postadoEm = agora;
                    sincronizou = true;
                } else {
                    recusada = true; // the checks failed: LimparBuffers, no weighing
                }
            }
        }
        cv.notify_all();
        PostarNaThreadPrincipal(std::move(f));
    };
    l.progresso = [&](const QString &s) {
        if (s != kAguardando) return;
        {
            std::lock_guard g(m);
            ++aguardando;
        }
        cv.notify_all();
    };
    auto entrada = std::make_shared<EntradaLeitor>(std::move(l), perifericos->parametroPeriferico(),
                                                   perifericos->objBalanca());

    std::map<QString, int> finais;
    const uint64_t vezesInicio = vezesLeitor(*campos);
    std::thread automacao([&] {
        auto postar = [](std::function<void()> f) { PostarNaThreadPrincipal(std::move(f)); };
        ContextoCiclo cc{ctx, false};
        CicloProducao ciclo(cc, *entrada, EtapasPadrao(), postar,
                            ctx.linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32());
        postar([e = entrada] { e->Aguardando(); });
        while (ciclo.Executar()) {
            std::lock_guard g(m);
            ++finais[ciclo.estado().temErro() ? ciclo.estado().vERRO : QStringLiteral("sem erro")];
        }
    });

    // Splits the latency where the main thread hands the reading to the
    // fields: a waiter on the fields' signal, as the automation thread is.
    bool campoArmado = false, fimObservador = false;
    Relogio::time_point campoEm;
    std::thread observador([&] {
        for (;;) {
            const uint64_t vista = campos->sinal.versao();
            const bool cheio = !campos->vRetornoComPortLeitor.ler().isEmpty();
            const auto agora = Relogio::now();
            {
                std::lock_guard g(m);
                if (fimObservador) return;
                if (cheio && campoArmado) {
                    campoArmado = false;
                    campoEm = agora;
                }
            }
            campos->sinal.aguardar(vista);
        }
    });

    std::vector<double> ms, ateCampo, doCampo;
    int perdidas = 0, recusadas = 0, antesDaEscrita = 0;
    QEventLoop loop;
    std::thread escritor([&] {
        using namespace std::chrono_literals;
        auto esperarAguardando = [&](int desde) {
            std::unique_lock g(m);
            return cv.wait_for(g, 10s, [&] { return aguardando > desde; });
        };
        esperarAguardando(0);
        esperarInicioDaCaixa(*campos, vezesInicio + 1);
        for (int i = 0; i < caixas; ++i) {
            const uint64_t vezesAntes = vezesLeitor(*campos);
            int visto;
            {
                std::lock_guard g(m);
                armado = campoArmado = true;
                sincronizou = recusada = false;
                visto = aguardando;
            }
            d.leitor.escrever(leitura(i));
            const auto escrito = Relogio::now();
            std::unique_lock g(m);
            if (!cv.wait_for(g, 5s, [&] { return sincronizou || recusada; })) {
                armado = false;
                ++perdidas;
                continue;
            }
            if (recusada) {
                ++recusadas;
            } else {
                const double v = std::chrono::duration<double, std::milli>(postadoEm - escrito).count();
                if (v < 0) ++antesDaEscrita; // this thread was held off the core between write() and the clock
                ms.push_back(std::max(0.0, v));
                if (!campoArmado) {
                    ateCampo.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(campoEm - escrito).count()));
                    doCampo.push_back(std::chrono::duration<double, std::milli>(postadoEm - campoEm).count());
                }
                g.unlock();
                d.balanca.escrever(quadro(12.345));
                g.lock();
            }
            g.unlock();
            esperarAguardando(visto);
            // The reading set the field once; the next box's start clears it.
            esperarInicioDaCaixa(*campos, vezesAntes + 2);
        }
        PostarNaThreadPrincipal([&loop] { loop.quit(); });
    });
    loop.exec();
    escritor.join();
    {
        std::lock_guard g(m);
        fimObservador = true;
    }
    entrada->Parar(); // wakes the observer too
    automacao.join();
    observador.join();
    entrada->DesconectarThread();
    // The calls still queued refer to the input: a call posted behind them
    // runs once they have.
    {
        QEventLoop vazia;
        PostarNaThreadPrincipal([&vazia] { vazia.quit(); });
        vazia.exec();
    }

    std::printf("leituras no leitor, janela de 20 ms (%d leituras):\n", caixas);
    resumo("último byte da leitura → Sincronizar postado", ms);
    resumo("  dos quais: último byte → leitura nos campos", ateCampo);
    resumo("  e: leitura nos campos → Sincronizar postado", doCampo);
    if (perdidas || recusadas || antesDaEscrita)
        std::printf("  %d leituras sem caixa, %d recusadas nas verificações, %d postadas antes do relógio da escrita\n",
                    perdidas, recusadas, antesDaEscrita);
    for (const auto &[texto, n] : finais) std::printf("  caixas terminadas (%s): %d\n", texto.toUtf8().constData(), n);
    if (ms.empty()) bench::falha("nenhuma leitura chegou ao Sincronizar");
}

// The figures depend on what else the machine runs: its cores and load.
void maquina(const char *quando) {
    double carga[3] = {0, 0, 0};
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &carga[0], &carga[1], &carga[2]) != 3) carga[0] = carga[1] = carga[2] = 0;
        std::fclose(f);
    }
    std::printf("máquina %s: %u núcleos, carga média %.2f / %.2f / %.2f (1, 5, 15 min)\n", quando,
                std::thread::hardware_concurrency(), carga[0], carga[1], carga[2]);
}

// What the checks between the fields and Sincronizar cost on their own: a
// thread woken by its timer runs the same two queries (the pre-label, its
// line) at the latency run's pace; the figure is its wake-up plus queries.
void referenciaConsultas(int vezes) {
    std::vector<double> ms;
    std::thread t([&] {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock g(m);
        for (int i = 0; i < vezes; ++i) {
            const auto hora = Relogio::now() + std::chrono::milliseconds(50);
            cv.wait_until(g, hora, [] { return false; });
            db::Query q = Consulta(QStringLiteral("Data_Base"), sql::Q_PreEtiquetaLinha);
            q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(2000000001LL + i % 300);
            q.open();
            const Registro linha =
                LinhaProducao(q.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value().toInt32(), QStringLiteral("Data_Base"));
            if (linha.vazio()) std::fprintf(stderr, "bench: linha da pré-etiqueta não encontrada\n");
            ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - hora).count());
        }
    });
    t.join();
    std::printf("referência, sem a estação (%d vezes):\n", vezes);
    resumo("thread acordada → as duas consultas feitas", ms);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setDecimalSeparator(u',');
    preparar();
    Dispositivos d; // the workstation's rows point at these for every run
    maquina("no início");
    using bench::argumento;
    using bench::tamanho;
    ocioso(argumento(argc, argv, "--segundos", tamanho(60, 1)));
    pesagem(d, std::max(0, argumento(argc, argv, "--janela-ms", tamanho(7000, 300))));
    const int caixas = std::max(1, argumento(argc, argv, "--caixas", tamanho(300, 5)));
    latencia(d, caixas);
    referenciaConsultas(caixas);
    maquina("no fim");
    AguardarFimDasThreads(10'000);
    g_banco.reset();
    return bench::statusSaida();
}

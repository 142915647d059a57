// One production label through the ZPL print, without the label thread's
// pause: resolution look-up, layout read, the data SELECT with its bound
// parameters, filling, the send to a network printer on loopback (raw TCP,
// one connection per label) and the recorded use. Also the filling alone.
//
// Run: pg_virtualenv -t build/bench/labels/bench_impressao_zpl
//      ZELTA_BENCH_ETIQUETAS (default 2000) labels per run.
#include "BancoBench.h"
#include "Medidas.h"
#include "db/Query.h"
#include "labels/zpl/ImpressaoZpl.h"
#include "labels/zpl/PreenchimentoZpl.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace zelta;
using namespace zelta::etiquetas;

namespace {

// A box label of the usual size: product, weights, dates, lot, box number
// as text and as a bar code.
const char *const kZpl =
    "^XA^CI28^PW800^LL600\n"
    "^FO30,30^A0N,40,40^FD<<DESCRICAO_PRODUTO>>^FS\n"
    "^FO30,80^A0N,28,28^FDCódigo: <<CODIGO_PRODUTO>>^FS\n"
    "^FO30,120^A0N,28,28^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS\n"
    "^FO30,160^A0N,28,28^FDPeso bruto: <<PESO_BRUTO>> kg^FS\n"
    "^FO30,200^A0N,28,28^FDProdução: <<DATA_PRODUCAO>>^FS\n"
    "^FO30,240^A0N,28,28^FDValidade: <<DATA_VALIDADE>>^FS\n"
    "^FO30,280^A0N,28,28^FDLote: <<NUMERO_LOTE>>^FS\n"
    "^FO30,320^A0N,28,28^FDCaixa: <<NUMERO_CAIXA>>^FS\n"
    "^FO30,380^BY3^BCN,120,Y,N,N^FD<<NUMERO_CAIXA>><<PESO_CODBAR>>^FS\n"
    "^XZ";

const char *const kSql =
    "select :CODIGO_PRODUTO as codigo_produto, 'Acém resfriado' as descricao_produto,\n"
    "       to_char(:PESO_LIQUIDO, 'FM99990.000') as peso_liquido, to_char(:PESO_BRUTO, 'FM99990.000') as peso_bruto,\n"
    "       to_char(:PESO_LIQUIDO * 1000, 'FM000000') as peso_codbar,\n"
    "       to_char(:DATA_PRODUCAO, 'DD/MM/YYYY') as data_producao, to_char(:DATA_VALIDADE, 'DD/MM/YYYY') as data_validade,\n"
    "       :NUMERO_LOTE as numero_lote, :NUMERO_CAIXA as numero_caixa";

// A network label printer that takes every job and drops it.
class Impressora {
public:
    Impressora() {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(escuta_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(escuta_, 64) != 0 ||
            ::getsockname(escuta_, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
            std::perror("bench: printer");
            std::exit(1);
        }
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(escuta_, nullptr, nullptr);
                if (c < 0) break;
                char buf[4096];
                while (::read(c, buf, sizeof buf) > 0) {
                }
                ::close(c);
                ++trabalhos;
            }
        });
    }
    ~Impressora() {
        ::shutdown(escuta_, SHUT_RDWR);
        thread_.join();
        ::close(escuta_);
    }
    QString porta() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }
    std::atomic<int> trabalhos{0};

private:
    int escuta_ = -1;
    int porta_ = 0;
    std::thread thread_;
};

using bench::percentil;

TParametrosEtiquetaList parametros(int i) {
    TParametrosEtiquetaList l;
    l.Add(QStringLiteral("CODIGO_PRODUTO"), Variant("40101"), kTipoTexto);
    l.Add(QStringLiteral("PESO_LIQUIDO"), Variant(18.25 + i % 7), kTipoReal);
    l.Add(QStringLiteral("PESO_BRUTO"), Variant(19.4 + i % 7), kTipoReal);
    l.Add(QStringLiteral("DATA_PRODUCAO"), Variant(DateTime{46371.5}), kTipoDataHora);
    l.Add(QStringLiteral("DATA_VALIDADE"), Variant(DateTime{46461.0}), kTipoDataHora);
    l.Add(QStringLiteral("NUMERO_LOTE"), Variant(261215001.0), kTipoReal);
    l.Add(QStringLiteral("NUMERO_CAIXA"), Variant(QStringLiteral("%1").arg(4711000 + i, 10, 10, QChar(u'0'))),
          kTipoTexto);
    return l;
}

void imprimir(int etiquetas) {
    Impressora impressora;
    for (int i = 0; i < 50; ++i) ImprimirEtiquetaZPL(parametros(i), impressora.porta(), QString(), 1, QString());
    std::vector<double> ms;
    ms.reserve(size_t(etiquetas));
    const auto t0 = std::chrono::steady_clock::now();
    int falhas = 0;
    for (int i = 0; i < etiquetas; ++i) {
        const TParametrosEtiquetaList lista = parametros(i);
        const auto a = std::chrono::steady_clock::now();
        if (!ImprimirEtiquetaZPL(lista, impressora.porta(), QString(), 1, QString())) ++falhas;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d etiquetas em %.2f s (%.0f etiquetas/s)\n", etiquetas, s, double(etiquetas) / s);
    if (falhas) bench::falha("etiquetas não impressas");
    std::printf("  etiqueta impressa: p50 %.2f ms   p99 %.2f ms   máx %.2f ms\n", percentil(ms, 50), percentil(ms, 99),
                bench::maximo(ms));
}

void preencher(int etiquetas) {
    const std::vector<ColunaEtiqueta> linha = {
        {QStringLiteral("CODIGO_PRODUTO"), Variant("40101")},
        {QStringLiteral("DESCRICAO_PRODUTO"), Variant("Acém resfriado")},
        {QStringLiteral("PESO_LIQUIDO"), Variant("18.250")},
        {QStringLiteral("PESO_BRUTO"), Variant("19.400")},
        {QStringLiteral("PESO_CODBAR"), Variant("018250")},
        {QStringLiteral("DATA_PRODUCAO"), Variant("15/12/2026")},
        {QStringLiteral("DATA_VALIDADE"), Variant("15/03/2027")},
        {QStringLiteral("NUMERO_LOTE"), Variant(261215001.0)},
        {QStringLiteral("NUMERO_CAIXA"), Variant("0004711000")},
    };
    const QString modelo = QString::fromUtf8(kZpl);
    std::vector<double> us;
    us.reserve(size_t(etiquetas));
    size_t total = 0;
    for (int i = 0; i < etiquetas; ++i) {
        bool unicode = false;
        const auto a = std::chrono::steady_clock::now();
        total += size_t(PreencherEtiquetaZPL(modelo, linha, unicode).size());
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    }
    std::printf("  preenchimento só: p50 %.1f µs   p99 %.1f µs (%zu caracteres)\n", percentil(us, 50),
                percentil(us, 99), total / size_t(etiquetas));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const std::string info = bench::criarBanco("zelta_bench_impressao_zpl");
    db::Database banco(QStringLiteral("Data_Base"));
    banco.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(info)});
    banco.open();

    // The workstation's row for the connected company (203 dpi) and layout 1.
    qputenv("ClientName", "BENCHZPL");
    PGconn *c = bench::conectar(info);
    bench::executar(c, "INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Bench');"
                       "INSERT INTO zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao,"
                       " resolucao_impressora_zebra) VALUES (1, 1, 'BENCHZPL', '1')");
    const char *valores[] = {kSql, kZpl};
    PGresult *r = PQexecParams(c,
                               "INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout,"
                               " layout_etiqueta) VALUES (1, 'Caixa', $1, 1, $2)",
                               2, nullptr, valores, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "bench: %s\n", PQresultErrorMessage(r));
        return 1;
    }
    PQclear(r);
    {
        db::Query q;
        q.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(1)"));
        q.execSql();
    }

    const int etiquetas = std::max(10, bench::ambiente("ZELTA_BENCH_ETIQUETAS", bench::tamanho(2000, 10)));
    imprimir(etiquetas);
    preencher(etiquetas);
    PQfinish(c);
    return bench::statusSaida();
}

// The day summary against sums made here from the boxes the test records on
// the demo plant: a day of its own (so other tests' rows stay out), two
// lines, two products, refusals of two codes, and rows of the day before
// and after that must not count.
#include "Demo.h"
#include "station/core/ResumoDia.h"

#include <QDate>
#include <gtest/gtest.h>

#include <map>

using namespace zelta;
using namespace zelta::estacao;

namespace {

// quando holding a '-' is a full timestamp outside kDia; otherwise it is a time on kDia. A
// mensagem starting with ERROR_ marks a refusal.
struct Caixa {
    int linha;
    int64_t produto; // sequencial_produto
    double peso, tara;
    QString quando;  // time of day, or a whole timestamp for another day
    QString mensagem = QStringLiteral("Gerado Lote Entrada");
};

// A fixed day of this test's own, away from the production day the other tests write to.
const QDate kDia(2026, 3, 10);

void registrar(const std::vector<Caixa> &caixas) {
    // Ids run from 880001 up, one per box. Each serves as the box number and the log row's id.
    int64_t id = 880000;
    for (const Caixa &c : caixas) {
        ++id;
        teste::Entrada e;
        e.sequencialProduto = c.produto;
        e.idLinhaProducao = c.linha;
        e.peso = c.peso;
        e.taraTotal = c.tara;
        e.numeroCaixa = QString::number(id);
        // Only successes and ERROR_9992 messages get an entry. Other refusals leave the log row's
        // entry NULL.
        const bool registrada = !c.mensagem.startsWith(u"ERROR_") || c.mensagem.startsWith(u"ERROR_9992");
        const int64_t entrada = registrada ? teste::gravarEntrada(e) : 0;
        // "06:01:02" becomes "2026-03-10 06:01:02"; a value with a '-' is used as given.
        const QString quando = c.quando.contains(u'-') ? c.quando : kDia.toString(Qt::ISODate) + u' ' + c.quando;
        teste::executar(QStringLiteral("INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, "
                                       "id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
                                       "VALUES (:id, :linha, :entrada, :quando::timestamp, :mensagem)"),
                        {{"id", Variant(double(id))},
                         {"linha", Variant(int32_t(c.linha))},
                         {"entrada", entrada ? Variant(double(entrada)) : Variant()},
                         {"quando", Variant(quando)},
                         {"mensagem", Variant(c.mensagem)}});
    }
}

TEST(ResumoDia, TotaisIguaisAsSomasDasCaixas) {
    teste::garantirDemo();
    // The expected gross sums add only the entry's tare, which holds only if these products carry
    // no production tare.
    ASSERT_EQ(teste::valor(QStringLiteral("SELECT count(*) FROM zelta_ven.produto WHERE sequencial_produto IN "
                                          "(1001, 1002) AND coalesce(tara_producao, 0) <> 0")).toInt64(),
              0) << "the gross sums below add the entry's tare";
    const QString e5 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    const QString e2 = QStringLiteral("ERROR_0002: Produto não encontrado");
    const std::vector<Caixa> caixas{
        {1, 1001, 20.125, 1.4, QStringLiteral("06:01:02")},
        {1, 1001, 19.875, 1.4, QStringLiteral("06:40:00")},
        {1, 1002, 12.000, 0.9, QStringLiteral("07:15:30")},
        {2, 1002, 11.950, 0.9, QStringLiteral("07:59:59")},
        {2, 1001, 21.000, 1.5, QStringLiteral("13:00:00")},
        {1, 1001, 0, 0, QStringLiteral("06:05:00"), e5},
        {1, 1001, 0, 0, QStringLiteral("06:06:00"), e5},
        {2, 1001, 0, 0, QStringLiteral("08:00:00"), e2},
        // Outside the day.
        {1, 1001, 30, 2, QStringLiteral("2026-03-09 23:59:59")},
        {1, 1001, 30, 2, QStringLiteral("2026-03-11 00:00:00")},
    };
    registrar(caixas);

    for (const int linha : {0, 1, 2}) {
        SCOPED_TRACE(linha);
        // The sums, made here.
        qint64 n = 0;
        double liquido = 0, bruto = 0;
        std::map<QString, std::pair<qint64, double>> porProduto; // code: boxes, net
        std::map<QString, qint64> porErro;
        std::map<int, qint64> porHora;
        QString primeira, ultima;
        for (const Caixa &c : caixas) {
            // Rows with a full timestamp lie on the 9th and the 11th and must not count for kDia.
            if (c.quando.contains(u'-') || (linha && c.linha != linha)) continue;
            if (c.mensagem.startsWith(u"ERROR_")) {
                // The first 10 characters are the code, e.g. "ERROR_0005".
                ++porErro[c.mensagem.left(10)];
                continue;
            }
            ++n;
            liquido += c.peso;
            bruto += c.peso + c.tara;
            // The summary reports products by code: sequential 1001 is expected as 40101, any
            // other here as 40102.
            auto &p = porProduto[c.produto == 1001 ? QStringLiteral("40101") : QStringLiteral("40102")];
            ++p.first;
            p.second += c.peso;
            // The hour is the first two characters: "07:59:59" counts in hour 7.
            ++porHora[c.quando.left(2).toInt()];
            // HH:mm:ss strings have a fixed width, so comparing them as text orders them by time.
            if (primeira.isEmpty() || c.quando < primeira) primeira = c.quando;
            if (ultima.isEmpty() || c.quando > ultima) ultima = c.quando;
        }

        const ResumoDia r = LerResumoDia(kDia, linha);
        EXPECT_EQ(r.caixas, n);
        EXPECT_NEAR(r.liquidoKg, liquido, 1e-9);
        EXPECT_NEAR(r.brutoKg, bruto, 1e-9);
        EXPECT_EQ(r.primeira.time().toString(QStringLiteral("HH:mm:ss")), primeira);
        EXPECT_EQ(r.ultima.time().toString(QStringLiteral("HH:mm:ss")), ultima);
        ASSERT_EQ(r.produtos.size(), porProduto.size());
        for (const ResumoProduto &p : r.produtos) {
            EXPECT_EQ(p.caixas, porProduto[p.codigo].first) << p.codigo.toStdString();
            EXPECT_NEAR(p.liquidoKg, porProduto[p.codigo].second, 1e-9) << p.codigo.toStdString();
            EXPECT_FALSE(p.descricao.isEmpty());
        }
        ASSERT_EQ(r.recusas.size(), porErro.size());
        for (const ResumoErro &e : r.recusas) {
            EXPECT_EQ(e.caixas, porErro[e.codigo]) << e.codigo.toStdString();
            // The summary's description must be the tail of the full message.
            EXPECT_TRUE((e.codigo == u"ERROR_0005" ? e5 : e2).endsWith(e.descricao)) << e.descricao.toStdString();
        }
        ASSERT_EQ(r.porHora.size(), porHora.size());
        for (const ResumoHora &h : r.porHora) EXPECT_EQ(h.caixas, porHora[h.hora]) << h.hora;
    }

    // A day without boxes.
    const ResumoDia vazio = LerResumoDia(kDia.addDays(-30), 0);
    EXPECT_EQ(vazio.caixas, 0);
    EXPECT_FALSE(vazio.primeira.isValid());
    EXPECT_TRUE(vazio.produtos.empty());
}

} // namespace

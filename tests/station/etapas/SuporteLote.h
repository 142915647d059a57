#pragma once
// What the lot and recording tests share: their own rows in the demo plant
// (ids 7300..7399, pre-labels 7300000001..7300000999), a station's queries
// and context on a database name, and a box as steps 1 to 11 leave it.
#include "core/Variant.h"
#include "station/ciclo/EntradaCaixa.h"
#include "station/ciclo/EtapasCaixa.h"
#include "support/SqlTeste.h"

#include <QString>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>

namespace zelta::teste::lote {

// Statements with bound values on a database name (support/SqlTeste.h).
using teste::executar;
using teste::Parametros;
using teste::valor;

// First row; empty when there is none.
estacao::Registro linha(const char *sql, Parametros p = {});

// Demo plant, the operator's lines, and the rows of these tests: products
// 7300 and 7301 (codes 97300, 97301), destinations 7300 (lots, settings
// per case) and 7301 (lots of 60 kg sampling the first, the last and two
// spread boxes), sales orders 7300/7301, orders and items 7300..7306 (7302
// has no sales order, so no lot; 7306 plans 10 boxes). Idempotent.
void prepararFixture();

// Day n of a stretch of days no other test uses (2030-01-10 + n).
Variant dia(int n);
// The server's date (today), without time.
Variant hoje();

// One workstation: its queries and run context on a database name.
class Estacao {
public:
    explicit Estacao(const QString &banco = QStringLiteral("Data_Base"), bool linhaComClp = false);
    estacao::ContextoCiclo &contexto() { return contexto_; }
    estacao::ContextoExecucao &execucao() { return execucao_; }

private:
    estacao::ContextoExecucao execucao_;
    estacao::ContextoCiclo contexto_;
};

// A box after steps 1 to 11: pre-label, order 'ordem' and its item, product
// 7300 (or the one given), net weight, tare 1.2, 5 pieces, production day,
// validity 30 days on, line 2 of company 1.
struct Caixa {
    double preEtiqueta = 0, ordem = 7300, item = 7300, produto = 7300, peso = 10;
    Variant dia;
    int linha = 2;
};
estacao::CaixaVerificada caixaDe(const Caixa &c);

// A PLC line's conveyor for whole cycles: its strings one box at a time,
// then nothing. Counts the "ready" words the cycle gives.
class EsteiraDeTextos : public estacao::EntradaCaixa {
public:
    explicit EsteiraDeTextos(std::deque<QString> strings) : strings_(std::move(strings)) {}
    bool LinhaComClp() const override { return true; }
    QString LerDadosEsteira(estacao::EstadoCaixa &) override {
        if (strings_.empty()) return {};
        QString s = strings_.front();
        strings_.pop_front();
        return s;
    }
    void Aguardando() override { ++prontos; }
    void Sincronizar() override {}
    void EscreverConfirmacao(const QString &) override {}
    void Parar() override {}
    void DesconectarThread() override {}

    int prontos = 0;

private:
    std::deque<QString> strings_;
};

} // namespace zelta::teste::lote

#pragma once
// The demo plant as the station's tests see it (one-line SQL: support/SqlTeste.h).
#include "core/DateTime.h"
#include "db/Query.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>

namespace zelta::teste {

// Loads the demo plant once per program and lets the test login (the
// cluster's administrator) run the demo lines of company 1, as OPERADOR does.
void garantirDemo();

// The current production day of company 1: the day the demo's orders are for.
DateTime diaProducao();

// A station statement ready for binding.
db::Query consulta(const char *sql);

// The columns of every row, joined: "a|b,c|d"; the cursor is left on the
// first row.
QString linhas(db::Query &q, std::initializer_list<const char *> colunas);

// A production entry as the cycle records it (Q_InsereLoteEntrada) for a
// box of the demo; returns its id. 0 in an id means "none" where the
// cycle passes 0 (process, standard weight).
struct Entrada {
    int64_t idPreEtiqueta = 0;     // 0: no pre-label
    int64_t idTabelaPcp = 1;
    int64_t idItemTabelaPcp = 11;
    int64_t sequencialProduto = 1001;
    int64_t idLinhaProducao = 1;
    double peso = 20.0;
    double taraTotal = 1.4;
    int64_t quantidade = 10;
    double pesoPadraoReal = 0;
    int64_t idProcesso = 2;
    QString numeroCaixa = QStringLiteral("0000000001007");
};
int64_t gravarEntrada(const Entrada &e);

} // namespace zelta::teste


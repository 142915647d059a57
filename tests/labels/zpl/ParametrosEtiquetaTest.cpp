// The label parameter list: order, ownership, first match by upper-cased name.
#include "core/Erro.h"
#include "labels/zpl/ParametrosEtiqueta.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::etiquetas;

TEST(ParametrosEtiqueta, KeepsOrderAndFindsFirstMatchIgnoringCase) {
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(QStringLiteral("NUMERO_CAIXA"), Variant("000123"), kTipoTexto), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("peso"), Variant(12.5), kTipoReal), 1);
    EXPECT_EQ(lista.Add(QStringLiteral("Peso"), Variant(99.0), kTipoReal), 2); // duplicates are kept
    EXPECT_EQ(lista.Add(QStringLiteral("Descrição"), Variant("Acém"), kTipoTexto), 3);
    ASSERT_EQ(lista.Count(), 4);

    // A pointer handed out stays valid while the list grows.
    const PParametrosEtiqueta primeiro = lista.Get(0);
    for (int i = 0; i < 100; ++i) lista.Add(QStringLiteral("X%1").arg(i), Variant(int32_t(i)), kTipoInteiro);
    EXPECT_EQ(primeiro, lista[0]);
    EXPECT_EQ(primeiro->valor.toString(), QStringLiteral("000123"));

    struct Caso { QString nome; int indice; };
    const Caso casos[] = {
        {QStringLiteral("numero_caixa"), 0},
        {QStringLiteral("PESO"), 1},       // the first of the two
        {QStringLiteral("pEsO"), 1},
        {QStringLiteral("DESCRIÇÃO"), 3},  // accented letters upper-cased too
        {QStringLiteral("descrição"), 3},
        {QStringLiteral("PESO_LIQUIDO"), -1},
        {QString(), -1},
    };
    for (const Caso &c : casos) {
        const PParametrosEtiqueta p = lista.GetParam(c.nome);
        if (c.indice < 0) EXPECT_EQ(p, nullptr) << c.nome.toStdString();
        else EXPECT_EQ(p, lista.Get(c.indice)) << c.nome.toStdString();
    }
    EXPECT_EQ(lista.GetParam(QStringLiteral("peso"))->tipoDados, kTipoReal);
}

TEST(ParametrosEtiqueta, IndexOutOfRangeRaises) {
    TParametrosEtiquetaList lista;
    EXPECT_THROW(lista.Get(0), Erro);
    lista.Add(QStringLiteral("A"), Variant(), kTipoTexto);
    EXPECT_NO_THROW(lista.Get(0));
    EXPECT_THROW(lista.Get(1), Erro);
    EXPECT_THROW(lista.Get(-1), Erro);
    EXPECT_THROW(lista.Add(nullptr), Erro);
}

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace zelta::teste {
::testing::Environment *criarAmbiente();
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(zelta::teste::criarAmbiente());
    return RUN_ALL_TESTS();
}

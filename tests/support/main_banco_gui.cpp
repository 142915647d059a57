// Main of test programs that make windows: a QApplication (offscreen under
// the test command) and the test database.
#include <QApplication>
#include <gtest/gtest.h>

namespace zelta::teste {
::testing::Environment *criarAmbiente();
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(zelta::teste::criarAmbiente());
    return RUN_ALL_TESTS();
}

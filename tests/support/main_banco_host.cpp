// Main of test programs that play the host: no application object of their
// own, as a host that leaves it to the module.
#include <gtest/gtest.h>

namespace zelta::teste {
::testing::Environment *criarAmbiente();
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(zelta::teste::criarAmbiente());
    return RUN_ALL_TESTS();
}

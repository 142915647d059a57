// Loading the OPC library: every way the file can be wrong, then the right
// one, in this order (a successful load is for the life of the process).
#include "station/plc/BibliotecaOpc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using zelta::estacao::BibliotecaOpc;

namespace {

const char *kSemArquivo = "Ocorreu uma falha na carga da biblioteca dinâmica \"libzelta_opc.so\"!";

std::string erroAoCarregar(const QString &pasta) {
    try {
        BibliotecaOpc::Carregar(pasta);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "(carregou)";
}

} // namespace

TEST(BibliotecaOpc, FalhasDeCargaSaoRepetidasAteOArquivoCerto) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string arquivo = dir.filePath("libzelta_opc.so").toStdString();

    // No folder given: the executable's folder, which has no library here.
    EXPECT_EQ(erroAoCarregar({}), kSemArquivo);
    EXPECT_EQ(erroAoCarregar(dir.path()), kSemArquivo);

    std::ofstream(arquivo) << "not a library\n";
    const std::string naoCarrega = erroAoCarregar(dir.path());
    EXPECT_NE(naoCarrega, kSemArquivo);
    EXPECT_NE(naoCarrega.find(arquivo), std::string::npos) << naoCarrega;

    std::filesystem::copy_file(ZELTA_BIBLIOTECA_INCOMPLETA, arquivo,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string semFuncao = erroAoCarregar(dir.path());
    EXPECT_NE(semFuncao.find("\"AddOPCGroup\""), std::string::npos) << semFuncao;

    const BibliotecaOpc &lib = BibliotecaOpc::Carregar(ZELTA_PASTA_BIBLIOTECA_OPC);
    for (const void *f : {(const void *)lib.ConnectOPC, (const void *)lib.AddOPCGroup, (const void *)lib.AddOPCItem,
                          (const void *)lib.ReadOPCItem, (const void *)lib.WriteOPCItem, (const void *)lib.RemoveOPCItem,
                          (const void *)lib.RemoveOPCGroup, (const void *)lib.DisconnectOPC,
                          (const void *)lib.NumberOfOPCItems, (const void *)lib.GetOPCItemName,
                          (const void *)lib.ConvertFileTimeToVBDate, (const void *)lib.GetOPCLastError})
        EXPECT_NE(f, nullptr);

    // Loaded once: a later call, whatever the folder, gives the same library.
    EXPECT_EQ(&BibliotecaOpc::Carregar(dir.path()), &lib);
    EXPECT_EQ(&BibliotecaOpc::Carregar(), &lib);
}

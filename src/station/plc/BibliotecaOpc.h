#pragma once
// The OPC client library, loaded at run time from the folder of the host's
// executable and kept loaded until the process ends.
#include "OpcClient.h"

#include <QString>

namespace zelta::estacao {

inline constexpr const char *kArquivoBibliotecaOpc = "libzelta_opc.so";

struct BibliotecaOpc {
    ConnectOPCFunc ConnectOPC = nullptr;
    AddOPCGroupFunc AddOPCGroup = nullptr;
    AddOPCItemFunc AddOPCItem = nullptr;
    ReadOPCItemFunc ReadOPCItem = nullptr;
    WriteOPCItemFunc WriteOPCItem = nullptr;
    RemoveOPCItemFunc RemoveOPCItem = nullptr;
    RemoveOPCGroupFunc RemoveOPCGroup = nullptr;
    DisconnectOPCFunc DisconnectOPC = nullptr;
    NumberOfOPCItemsFunc NumberOfOPCItems = nullptr;
    GetOPCItemNameFunc GetOPCItemName = nullptr;
    ConvertFileTimeToVBDateFunc ConvertFileTimeToVBDate = nullptr;
    GetOPCLastErrorFunc GetOPCLastError = nullptr;
    WaitOPCItemChangeFunc WaitOPCItemChange = nullptr;
    CancelOPCWaitFunc CancelOPCWait = nullptr;
    GetOPCConnectionStateFunc GetOPCConnectionState = nullptr;
    ReadOPCItemsDirectFunc ReadOPCItemsDirect = nullptr;
    WaitOPCItemsChangeFunc WaitOPCItemsChange = nullptr;
    // Reconnections of the link, so that what a restarted PLC forgot is
    // said again.
    GetOPCReconnectCountFunc GetOPCReconnectCount = nullptr;
    WaitOPCReconnectFunc WaitOPCReconnect = nullptr;
    // Diagnostic (benchmarks): when the item's last change reached the
    // library and when its last write left it, monotonic nanoseconds.
    int (*GetOPCItemTimes)(int, int, int, int64_t *, int64_t *) = nullptr;

    // Loads kArquivoBibliotecaOpc from pasta (empty: the folder of the
    // running executable) once per process and resolves every entry point.
    // Throws std::runtime_error: a missing file gives
    // "Ocorreu uma falha na carga da biblioteca dinâmica \"libzelta_opc.so\"!",
    // a file that does not load gives the system's text, a missing entry
    // point names it. Safe to call from any thread.
    static const BibliotecaOpc &Carregar(const QString &pasta = {});
};

} // namespace zelta::estacao

// Stands in for a wrong build of the OPC library: right file name, only the
// first entry point.
extern "C" __attribute__((visibility("default"))) int ConnectOPC(const char *, const char *, int) {
    return -1;
}

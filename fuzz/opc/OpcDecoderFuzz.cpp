// Feeds arbitrary bytes through what the connection's receiver runs on the
// server's stream: chunk headers, ACK/ERR bodies, the chunk assembler and the
// response decoder. Any outcome but DecodeError is a finding.
#include "UaMessages.h"

#include <cstddef>
#include <cstdint>

using namespace zelta::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MessageAssembler assembler(1u << 20, 64);
    size_t at = 0;
    while (size - at >= kHeaderSize) {
        try {
            ChunkHeader h = parseChunkHeader(data + at, 65536);
            if (size - at < h.size) break;
            const uint8_t* chunk = data + at;
            at += h.size;
            if (isType(h, "ACK")) {
                decodeAcknowledge(chunk + kHeaderSize, h.size - kHeaderSize);
            } else if (isType(h, "ERR")) {
                decodeErrorMessage(chunk + kHeaderSize, h.size - kHeaderSize);
            } else if (auto m = assembler.feed(chunk, h.size)) {
                if (m->type == 'A') decodeErrorMessage(m->body.data(), m->body.size());
                else decodeResponse(m->body.data(), m->body.size());
            }
        } catch (const DecodeError&) {
            // The connection drops the stream here; the next input starts afresh.
            break;
        }
    }
    // The bare decoder too, with no framing in front.
    try {
        decodeResponse(data, size);
    } catch (const DecodeError&) {
    }
    return 0;
}

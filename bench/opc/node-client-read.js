// node-opcua's own client doing the same unbuffered reads as OpcReadBench,
// the reference our read round trip is compared with. Stays connected and
// runs one round per line read from stdin ("<reads>"), answering with one
// JSON line: {"reads":N,"median_us":M,"mean_us":A}. Ends at end of input.
// usage: node node-client-read.js <endpoint> <nodeId>
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const { createRequire } = require("module");
const load = createRequire(path.join(__dirname, "../../tools/plc-sim/package.json"));
const opcua = load("node-opcua");

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

async function main() {
  const [endpoint, nodeId] = [process.argv[2], process.argv[3]];
  opcua.setLogLevel(opcua.LogLevel.Error);
  const pki = fs.mkdtempSync(path.join(os.tmpdir(), "opc-bench-pki-"));
  const client = opcua.OPCUAClient.create({
    endpointMustExist: false,
    securityMode: opcua.MessageSecurityMode.None,
    securityPolicy: opcua.SecurityPolicy.None,
    connectionStrategy: { maxRetry: 0 },
    clientCertificateManager: new opcua.OPCUACertificateManager({ rootFolder: pki }),
  });
  await client.connect(endpoint);
  const session = await client.createSession();
  const item = { nodeId, attributeId: opcua.AttributeIds.Value };
  for (let i = 0; i < 50; ++i) await session.read(item);  // warm-up
  process.stdout.write(JSON.stringify({ ready: true }) + "\n");
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const count = parseInt(line, 10);
    if (!(count > 0)) continue;
    const us = [];
    for (let i = 0; i < count; ++i) {
      const t0 = process.hrtime.bigint();
      const dv = await session.read(item);
      us.push(Number(process.hrtime.bigint() - t0) / 1000);
      if (!dv.statusCode.isGood()) throw new Error("read failed: " + dv.statusCode.toString());
    }
    const mean = us.reduce((a, b) => a + b, 0) / us.length;
    process.stdout.write(JSON.stringify({ reads: count, median_us: median(us), mean_us: mean }) + "\n");
  }
  await session.close();
  await client.disconnect();
  fs.rmSync(pki, { recursive: true, force: true });
}
main().catch((e) => { process.stderr.write(String(e && e.stack || e) + "\n"); process.exit(1); });

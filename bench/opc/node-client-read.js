// The same unbuffered reads as OpcReadBench, done by node-opcua's own client:
// the reference our read round trip is compared with.
// usage: node node-client-read.js <endpoint> <nodeId> <reads>
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { createRequire } = require("module");
const load = createRequire(path.join(__dirname, "../../tools/plc-sim/package.json"));
const opcua = load("node-opcua");

async function main() {
  const [endpoint, nodeId, count] = [process.argv[2], process.argv[3], parseInt(process.argv[4] || "1000", 10)];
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
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < count; ++i) {
    const dv = await session.read(item);
    if (!dv.statusCode.isGood()) throw new Error("read failed: " + dv.statusCode.toString());
  }
  const ns = Number(process.hrtime.bigint() - t0);
  process.stdout.write(JSON.stringify({ reads: count, us_per_read: ns / count / 1000 }) + "\n");
  await session.close();
  await client.disconnect();
  fs.rmSync(pki, { recursive: true, force: true });
}
main().catch((e) => { process.stderr.write(String(e && e.stack || e) + "\n"); process.exit(1); });

// The PLC simulator's own behaviour, seen from an OPC UA client (node-opcua's)
// over loopback: what the station, the library tests and the benchmarks rely on.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { createRequire } = require("module");

const SIM_DIR = path.join(__dirname, "../../../tools/plc-sim");
const opcua = createRequire(path.join(SIM_DIR, "package.json"))("node-opcua");
opcua.setLogLevel(opcua.LogLevel.Error);

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "plc-sim-test-"));
process.on("exit", () => fs.rmSync(tmp, { recursive: true, force: true }));

const CONFIRM = "ns=1;s=Esteira.Confirmacao";
const IDENT = "ns=1;s=Esteira.Identificador";
const DATA = "ns=1;s=Esteira.Dados";

// The simulator as a child process fed through stdin; output kept as lines.
class Sim {
  constructor(args = []) {
    this.lines = [];
    this.waiters = [];
    this.proc = spawn("node", [path.join(SIM_DIR, "plc-sim.js"), "--port", "0", "--no-exit", ...args], {
      env: { ...process.env, TMPDIR: tmp },
      stdio: ["pipe", "pipe", "inherit"],
    });
    let buf = "";
    this.proc.stdout.on("data", (chunk) => {
      buf += chunk;
      let nl;
      while ((nl = buf.indexOf("\n")) >= 0) {
        this.lines.push(buf.slice(0, nl));
        buf = buf.slice(nl + 1);
        this.waiters = this.waiters.filter((w) => !w());
      }
    });
  }
  async start() {
    // Start-up makes a certificate: slow on a loaded machine.
    const ready = await this.waitFor("pronto ", 60000);
    this.endpoint = ready.slice(ready.indexOf("opc.tcp://"));
    this.port = Number(this.endpoint.split(":").pop());
    return this;
  }
  send(line) { this.proc.stdin.write(line + "\n"); }
  // Resolves with the first output line not yet consumed that contains text.
  waitFor(text, ms = 10000) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const i = this.lines.findIndex((l) => l.includes(text));
        if (i < 0) return false;
        const line = this.lines[i];
        this.lines.splice(0, i + 1);
        clearTimeout(timer);
        resolve(line);
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== look);
        reject(new Error(`no output line with "${text}"; last lines: ${this.lines.slice(-5).join(" | ")}`));
      }, ms);
      if (!look()) this.waiters.push(look);
    });
  }
  has(text) { return this.lines.some((l) => l.includes(text)); }
  // Resolves once every text has shown up, in any order (several PLCs write
  // as their own boxes go); consumes nothing.
  waitForAll(texts, ms = 10000) {
    return new Promise((resolve, reject) => {
      const look = () => {
        if (!texts.every((t) => this.has(t))) return false;
        clearTimeout(timer);
        resolve();
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== look);
        reject(new Error(`missing: ${texts.filter((t) => !this.has(t)).join(" | ")}`));
      }, ms);
      if (!look()) this.waiters.push(look);
    });
  }
  stop() {
    return new Promise((resolve) => {
      if (this.proc.exitCode !== null) return resolve();
      this.proc.once("exit", resolve);
      this.proc.kill("SIGTERM");
    });
  }
}

async function withSim(args, body) {
  const sim = new Sim(args);
  try {
    await sim.start();
    await body(sim);
  } finally {
    await sim.stop();
  }
}

async function connect(sim, requestedSessionTimeout = 60000) {
  const client = opcua.OPCUAClient.create({
    endpointMustExist: false,
    securityMode: opcua.MessageSecurityMode.None,
    securityPolicy: opcua.SecurityPolicy.None,
    connectionStrategy: { maxRetry: 0 },
    requestedSessionTimeout,
    clientCertificateManager: new opcua.OPCUACertificateManager({ rootFolder: path.join(tmp, "client") }),
  });
  await client.connect(sim.endpoint);
  const session = await client.createSession();
  session.close_ = async () => { await session.close(); await client.disconnect(); };
  return session;
}

const read = async (s, nodeId) => (await s.read({ nodeId, attributeId: opcua.AttributeIds.Value })).value;
const write = (s, nodeId, dataType, value) =>
  s.write({ nodeId, attributeId: opcua.AttributeIds.Value, value: { value: { dataType, value } } });
const writeConfirm = (s, v) => write(s, CONFIRM, opcua.DataType.Int32, v);

test("listens on loopback only", async () => {
  await withSim([], async (sim) => {
    // LISTEN sockets of the port in /proc: all must be 127.0.0.1.
    const hexPort = sim.port.toString(16).toUpperCase().padStart(4, "0");
    const listening = ["/proc/net/tcp", "/proc/net/tcp6"]
      .flatMap((f) => (fs.existsSync(f) ? fs.readFileSync(f, "utf8").split("\n").slice(1) : []))
      .map((l) => l.trim().split(/\s+/))
      .filter((c) => c.length > 3 && c[3] === "0A" && c[1].endsWith(":" + hexPort))
      .map((c) => c[1]);
    assert.deepEqual(listening, ["0100007F:" + hexPort]);
  });
});

test("session timeout is capped and publishing interval has the configured floor", async () => {
  await withSim(["--max-session-timeout", "4000", "--min-publishing-interval", "10"], async (sim) => {
    const s = await connect(sim, 600000);
    try {
      assert.equal(s.timeout, 4000);
      await sim.waitFor("sessão: tempo limite concedido 4000 ms");
      for (const [asked, granted] of [[0, 10], [3, 10], [250, 250]]) {
        // The raw request: node-opcua's subscription helper would turn 0 into 100.
        const r = await s.createSubscription({
          requestedPublishingInterval: asked, requestedLifetimeCount: 60, requestedMaxKeepAliveCount: 10,
          maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
        });
        assert.equal(r.revisedPublishingInterval, granted, `asked ${asked}`);
        await sim.waitFor(`intervalo de publicação concedido ${granted} ms`);
      }
    } finally { await s.close_(); }
  });
});

test("a box waits for READY, identifier drops on BUSY, the box ends on the READY after it", async () => {
  const timing = path.join(tmp, "timing.txt");
  await withSim(["--timing", timing], async (sim) => {
    const s = await connect(sim);
    try {
      sim.send("AB1");
      await sim.waitFor('caixa 1: esperando a estação ficar pronta');
      assert.equal((await read(s, IDENT)).value, 0);
      assert.equal((await read(s, `${DATA}[0]`)).value, null, "no data before READY");

      await writeConfirm(s, 1);
      await sim.waitFor('caixa 1: "AB1" nos itens de dados, identificador = 1');
      assert.equal((await read(s, IDENT)).value, 1);
      const codes = [];
      for (let i = 0; i < 4; ++i) codes.push((await read(s, `${DATA}[${i}]`)).value);
      assert.deepEqual(codes, [65, 66, 49, null]);

      // BUSY and READY back to back, both in flight at once: both count, in order.
      await Promise.all([writeConfirm(s, 0), writeConfirm(s, 1)]);
      await sim.waitFor("caixa 1: estação confirmou, identificador = 0");
      assert.equal((await read(s, IDENT)).value, 0);

      // READY is standing: the next box goes out at once; its shorter text
      // leaves the rest of the items empty.
      sim.send("Z");
      await sim.waitFor('caixa 2: "Z" nos itens de dados, identificador = 1');
      assert.equal(sim.has("caixa 2: esperando"), false);
      assert.equal((await read(s, `${DATA}[1]`)).value, null);
      await writeConfirm(s, 0);
      await sim.waitFor("caixa 2: estação ocupada, identificador = 0");
      await writeConfirm(s, 1);
      await sim.waitFor("caixa 2: estação confirmou");
    } finally { await s.close_(); }
  });
  const rows = fs.readFileSync(timing, "utf8").trim().split("\n").map((l) => l.split(" "));
  assert.deepEqual(rows.map((r) => r[0]), ["1", "2"]);
  for (const [, raised, saw0, saw1] of rows) {
    assert.ok(BigInt(raised) <= BigInt(saw0) && BigInt(saw0) <= BigInt(saw1), rows.join(" / "));
  }
});

test("keep-ident leaves the identifier at 1 until switched off", async () => {
  await withSim(["--keep-ident"], async (sim) => {
    const s = await connect(sim);
    try {
      await writeConfirm(s, 1);
      sim.send("X");
      await sim.waitFor("identificador = 1");
      await writeConfirm(s, 0);
      await writeConfirm(s, 1);
      await sim.waitFor("caixa 1: estação confirmou, identificador = 1");
      assert.equal((await read(s, IDENT)).value, 1);
      sim.send("!keepident off");
      sim.send("Y");
      await sim.waitFor('caixa 2: "Y"');
      await writeConfirm(s, 0);
      await sim.waitFor("caixa 2: estação ocupada, identificador = 0");
    } finally { await s.close_(); }
  });
});

test("array node carries the 32 values as one Int32 array", async () => {
  await withSim(["--array-node"], async (sim) => {
    const s = await connect(sim);
    try {
      await writeConfirm(s, 1);
      sim.send("7%g");
      await sim.waitFor("identificador = 1");
      const v = await read(s, DATA);
      assert.equal(v.dataType, opcua.DataType.Int32);
      assert.equal(v.arrayType, opcua.VariantArrayType.Array);
      assert.deepEqual(Array.from(v.value), [55, 37, 103, ...new Array(29).fill(0)]);
      sim.send("!set 1 57");
      await sim.waitFor(`${DATA}[1] = "57"`);
      assert.deepEqual(Array.from((await read(s, DATA)).value).slice(0, 3), [55, 57, 103]);
    } finally { await s.close_(); }
  });
});

test("data items take what their type can hold; bad commands are refused by name", async () => {
  await withSim(["--data-type", "String"], async (sim) => {
    const s = await connect(sim);
    try {
      sim.send("!set 3 A");
      await sim.waitFor(`${DATA}[3] = "A"`);
      assert.deepEqual(await read(s, `${DATA}[3]`), new opcua.Variant({ dataType: opcua.DataType.String, value: "A" }));
    } finally { await s.close_(); }
  });
  await withSim([], async (sim) => {
    for (const [line, answer] of [
      ["!set 3 A", '!set: valor inválido para Int32: "A"'],
      ["!set 32 1", "item desconhecido: 32"],
      ["!freeze soon", '!freeze: milissegundos inválidos: "soon"'],
      ["!keepident yes", '!keepident: "on" ou "off"'],
      ["!jump", "comando desconhecido: !jump"],
    ]) {
      sim.send(line);
      await sim.waitFor(answer);
    }
    // A malformed box is still a box: its characters go out as they are.
    const s = await connect(sim);
    try {
      await writeConfirm(s, 1);
      sim.send("\u00e7\t\u00a7");
      await sim.waitFor("caixa 1:");
      const codes = [];
      for (let i = 0; i < 3; ++i) codes.push((await read(s, `${DATA}[${i}]`)).value);
      assert.deepEqual(codes, [0xe7, 9, 0xa7]);
    } finally { await s.close_(); }
  });
});

test("restart keeps port and values; slow delays write completion; freeze stops all answers", async () => {
  await withSim([], async (sim) => {
    sim.send("!set 7 42");
    await sim.waitFor('Dados[7] = "42"');
    sim.send("!restart");
    const again = await sim.waitFor("pronto ", 60000);
    assert.equal(again.slice(again.indexOf("opc.tcp://")), sim.endpoint);
    const s = await connect(sim);
    try {
      assert.equal((await read(s, `${DATA}[7]`)).value, 42);

      sim.send("!slow 400");
      await sim.waitFor("escritas terminam 400 ms depois");
      let t0 = Date.now();
      await writeConfirm(s, 1);
      assert.ok(Date.now() - t0 >= 380, `write took ${Date.now() - t0} ms`);
      sim.send("!slow 0");
      await sim.waitFor("escritas sem atraso");

      // Margin for the time the "frozen" line takes to reach us.
      sim.send("!freeze 2000");
      await sim.waitFor("congelado por 2000 ms");
      t0 = Date.now();
      await read(s, IDENT);
      assert.ok(Date.now() - t0 >= 1000, `read answered after ${Date.now() - t0} ms`);
      await sim.waitFor("descongelado");
    } finally { await s.close_(); }
  });
});

test("several PLCs in one process: each input line goes to its own, boxes paced by --ritmo", async () => {
  const timing = path.join(tmp, "timing-varios.txt");
  await withSim(["--portas", "0,0", "--ritmo", "4", "--timing", timing], async (sim) => {
    // start() took the first "pronto" line: PLC 1's, the servers start in order.
    const second = await sim.waitFor("2: pronto ", 60000);
    const endpoints = [sim.endpoint, second.slice(second.indexOf("opc.tcp://"))];
    assert.notEqual(endpoints[0], endpoints[1]);
    const sessions = [];
    try {
      for (const endpoint of endpoints) sessions.push(await connect({ endpoint }));
      for (const s of sessions) await writeConfirm(s, 1);
      sim.send("3 XX");
      await sim.waitFor('linha sem número de CLP válido (1 a 2): "3 XX"');
      for (const line of ["1 AA", "2 BB", "1 AC", "2 !set 5 7"]) sim.send(line);
      await sim.waitForAll(['1: caixa 1: "AA" nos itens de dados', '2: caixa 1: "BB" nos itens de dados', `2: ${DATA}[5] = "7"`]);
      assert.deepEqual([(await read(sessions[1], `${DATA}[0]`)).value, (await read(sessions[1], `${DATA}[5]`)).value], [66, 7]);
      assert.equal((await read(sessions[0], `${DATA}[0]`)).value, 65);
      // Each PLC's boxes wait for its own station only.
      for (const [n, s] of [[1, sessions[0]], [2, sessions[1]]]) {
        await writeConfirm(s, 0);
        await writeConfirm(s, 1);
        await sim.waitForAll([`${n}: caixa 1: estação confirmou`]);
      }
      await sim.waitForAll(['1: caixa 2: "AC" nos itens de dados']);
      await writeConfirm(sessions[0], 0);
      await writeConfirm(sessions[0], 1);
      await sim.waitForAll(["1: caixa 2: estação confirmou"]);
    } finally {
      for (const s of sessions) await s.close_();
    }
  });
  const rows = fs.readFileSync(timing, "utf8").trim().split("\n").map((l) => l.split(" "));
  assert.deepEqual(rows.map((r) => r.slice(0, 2).join(" ")).sort(), ["1 1", "1 2", "2 1"]);
  const raised = (plc, box) => BigInt(rows.find((r) => r[0] === plc && r[1] === box)[2]);
  // A quarter of a second between PLC 1's boxes, however quick its station.
  assert.ok(raised("1", "2") - raised("1", "1") >= 250_000_000n, rows.join(" / "));
});

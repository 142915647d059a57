#!/usr/bin/env node
// Simulador do CLP da esteira: servidor OPC UA em loopback que entrega
// textos do CLP à estação como a esteira faz (32 itens de dados com os
// códigos dos caracteres, item identificador e item de confirmação).
// Uso completo: --help e README.md desta pasta.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const net = require("net");
const readline = require("readline");

function usage() {
  process.stdout.write(`uso: plc-sim.js [opções] [arquivo]
  --host ENDEREÇO     endereço em que o servidor escuta (padrão 127.0.0.1)
  --port N            porta TCP (0 = uma livre; padrão 4840)
  --portas P1,P2,...  um CLP por porta (0 = uma livre), todos neste processo; cada linha
                      da entrada começa pelo número do CLP (1, 2, ...) e um espaço
  --ritmo R           no máximo R caixas por segundo em cada CLP (a esteira: cada caixa
                      sobe no mínimo 1/R s depois da anterior)
  --data NODEID       base dos itens de dados; item i = base[i] (padrão ns=1;s=Esteira.Dados)
  --array-node        os 32 valores num só nó vetor (Int32[32] ou String[32]) em NODEID da base
  --ident NODEID      item identificador (padrão ns=1;s=Esteira.Identificador)
  --confirm NODEID    item de confirmação (padrão ns=1;s=Esteira.Confirmacao)
  --data-type T       Int32 | String (padrão Int32; posições sem caractere ficam vazias)
  --ident-type T      Int32 | String (padrão Int32)
  --confirm-type T    Int32 | String (padrão Int32)
  --confirm-timeout S segundos esperando a estação em cada passo da caixa (padrão 0 = sem limite)
  --keep-ident        nunca baixa o identificador (CLP que o deixa em 1)
  --max-session-timeout MS  teto do tempo limite de sessão concedido (padrão 3000000)
  --min-publishing-interval MS  menor intervalo de publicação (e de amostragem) concedido (padrão 50)
  --timing ARQUIVO    uma linha por caixa: "índice subiu_ns viu0_ns viu1_ns" (relógio monotônico);
                      com --portas, o número do CLP antes do índice
  --no-exit           continua servindo depois do fim da entrada
Sem arquivo (ou "-"), lê os textos da entrada padrão. Cada linha é o texto de
uma caixa, exceto "# ..." (comentário) e os comandos:
  !ident <texto>          grava o texto cru no identificador
  !set <item> <valor>     grava um valor num item (0..31, ident, confirm); sem valor = vazio
  !sleep <ms>             espera antes da linha seguinte
  !freeze <ms>            o servidor para de responder a tudo por ms
  !restart                derruba o servidor e o sobe de novo na mesma porta, com os mesmos valores
  !slow <ms>              cada escrita recebida só termina ms depois (0 = normal)
  !keepident on|off       liga/desliga --keep-ident
Com --portas, !freeze para todos os CLPs (é o processo que para).
`);
}

const opt = {
  host: "127.0.0.1",
  port: 4840,
  ports: null,
  rate: 0,
  data: "ns=1;s=Esteira.Dados",
  arrayNode: false,
  ident: "ns=1;s=Esteira.Identificador",
  confirm: "ns=1;s=Esteira.Confirmacao",
  dataType: "Int32",
  identType: "Int32",
  confirmType: "Int32",
  confirmTimeout: 0,
  keepIdent: false,
  // node-opcua's own limits, stated here so the log and --help show them.
  maxSessionTimeout: 50 * 60 * 1000,
  minPublishingInterval: 50,
  timing: null,
  exitAtEnd: true,
  file: "-",
};

function fail(message) {
  process.stderr.write(`plc-sim: ${message}\n`);
  process.exit(2);
}

function positive(text, name) {
  const n = Number(text);
  if (!Number.isFinite(n) || n <= 0) fail(`${name}: número positivo esperado, veio "${text}"`);
  return n;
}

const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  const a = args[i];
  const next = () => {
    if (i + 1 >= args.length) { usage(); process.exit(2); }
    return args[++i];
  };
  switch (a) {
    case "--host": opt.host = next(); break;
    case "--port": opt.port = parseInt(next(), 10); break;
    case "--portas": opt.ports = next().split(",").map((p) => parseInt(p, 10)); break;
    case "--ritmo": opt.rate = positive(next(), a); break;
    case "--data": opt.data = next(); break;
    case "--array-node": opt.arrayNode = true; break;
    case "--ident": opt.ident = next(); break;
    case "--confirm": opt.confirm = next(); break;
    case "--data-type": opt.dataType = next(); break;
    case "--ident-type": opt.identType = next(); break;
    case "--confirm-type": opt.confirmType = next(); break;
    case "--confirm-timeout": opt.confirmTimeout = parseFloat(next()); break;
    case "--keep-ident": opt.keepIdent = true; break;
    case "--max-session-timeout": opt.maxSessionTimeout = positive(next(), a); break;
    case "--min-publishing-interval": opt.minPublishingInterval = positive(next(), a); break;
    case "--timing": opt.timing = next(); break;
    case "--no-exit": opt.exitAtEnd = false; break;
    case "-h": case "--help": usage(); process.exit(0); break;
    default:
      if (a.startsWith("--")) { usage(); process.exit(2); }
      opt.file = a;
  }
}
for (const t of [opt.dataType, opt.identType, opt.confirmType]) {
  if (t !== "Int32" && t !== "String") { usage(); process.exit(2); }
}
const validPort = (p) => Number.isInteger(p) && p >= 0 && p <= 65535;
if (!validPort(opt.port)) fail("--port: porta inválida");
if (opt.ports && (opt.ports.length === 0 || !opt.ports.every(validPort))) fail("--portas: porta inválida");
if (!opt.ports) opt.ports = [opt.port];
const several = opt.ports.length > 1;

function say(line) { process.stdout.write(line + "\n"); }

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, opt.host, () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

const opcua = require("node-opcua");
opcua.setLogLevel(opcua.LogLevel ? opcua.LogLevel.Error : 3);

// Publishing and sampling floors are class-wide in node-opcua; the session
// timeout ceiling is a module constant, so it is applied to the request.
opcua.Subscription.minimumPublishingInterval = opt.minPublishingInterval;
opcua.MonitoredItem.minimumSamplingInterval = opt.minPublishingInterval;

const DATA_ITEMS = 32;

function dataEmpty() { return opt.dataType === "String" ? "" : (opt.arrayNode ? 0 : null); }

function variantOf(type, value, isArray = false) {
  const dataType = type === "String" ? opcua.DataType.String : opcua.DataType.Int32;
  if (isArray) {
    const items = value.map((x) => (type === "String" ? (x === null ? "" : String(x)) : (x === null ? 0 : x | 0)));
    return new opcua.Variant({ dataType, arrayType: opcua.VariantArrayType.Array,
                               value: type === "String" ? items : Int32Array.from(items) });
  }
  if (value === null || value === undefined) return new opcua.Variant({ dataType: opcua.DataType.Null });
  return new opcua.Variant({ dataType, value: type === "String" ? String(value) : value | 0 });
}

function textOf(value) { return value === null || value === undefined ? "" : String(value); }

// Parses an item value given on a command line; undefined when it does not fit the type.
function parseValue(type, text) {
  if (text === "") return null;
  if (type === "String") return text;
  if (!/^\s*-?\d+\s*$/.test(text)) return undefined;
  const n = Number(text);
  return n >= -2147483648 && n <= 2147483647 ? n : undefined;
}

function dataNodeName(i) { return `${opt.data}[${i}]`; }

const isOne = (v) => textOf(v) === "1";
const isZero = (v) => textOf(v) === "0";

let pki = null;
let timingFd = null;

function freeze(ms) {
  say(`congelado por ${ms} ms`);
  // Blocks the event loop without spinning: no request is read or answered.
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  say("descongelado");
}

// One line's PLC: its server, the values it holds, its boxes. Several of
// them share the process with --portas (a load run's fifty lines cost one
// node-opcua runtime instead of fifty).
class Clp {
  constructor(number, requestedPort) {
    this.number = number;
    this.requestedPort = requestedPort;
    this.prefix = several ? `${number}: ` : "";
    // The values the PLC holds, by item: they outlive a !restart.
    this.state = { data: new Array(DATA_ITEMS).fill(null), ident: 0, confirm: 0 };
    this.slowMs = 0;
    this.keepIdent = opt.keepIdent;
    this.server = null;
    this.port = 0;
    this.endpoint = "";
    this.nodes = {};  // data: [var]|var, ident, confirm
    this.lastRaised = null;
    // Every write a client makes, in arrival order; the box protocol listens here.
    this.writeListeners = [
      (item, value) => { if (item === "confirm") this.say(`confirmação = "${textOf(value)}"`); },
    ];
    // Lines of the input for this PLC, run in order by run().
    this.queue = [];
    this.wake = null;
    this.ended = false;
  }

  say(line) { say(this.prefix + line); }

  onClientWrite(item, value) {
    for (const f of [...this.writeListeners]) f(item, value);
  }

  hookWrites(v, item) {
    const original = v.writeValue.bind(v);
    v.writeValue = (context, dataValue, ...rest) => {
      const done = rest.pop();
      original(context, dataValue, ...rest, (err, status) => {
        if (!err && status && status.isGood && status.isGood()) {
          const written = v.readValue().value.value;
          if (item === "confirm") this.state.confirm = written;
          else if (item === "ident") this.state.ident = written;
          this.onClientWrite(item, written);
        }
        if (this.slowMs > 0) setTimeout(() => done(err, status), this.slowMs);
        else done(err, status);
      });
    };
  }

  async startServer() {
    for (let tentativa = 1; ; ++tentativa) {
      if (!this.port) this.port = this.requestedPort === 0 ? await freePort() : this.requestedPort;
      try {
        await this.startOn();
        return;
      } catch (e) {
        // A port seen free may be taken by another program before the server
        // binds it (its set-up takes seconds on a busy machine): pick
        // another. A port asked for, or kept across a restart, is not ours
        // to change.
        const ocupada = e && (e.code === "EADDRINUSE" || /EADDRINUSE/.test(String(e && e.message)));
        if (!ocupada || this.requestedPort !== 0 || this.endpoint || tentativa >= 5) throw e;
        this.port = 0;
      }
    }
  }

  async startOn() {
    // One folder for every PLC of the process: the servers started after the
    // first find its certificate made.
    const certManager = (name) => new opcua.OPCUACertificateManager({
      rootFolder: path.join(pki, name), automaticallyAcceptUnknownCertificate: true,
    });
    const s = new opcua.OPCUAServer({
      port: this.port,
      host: opt.host,  // the listening socket; without it node-opcua binds every interface
      hostname: opt.host,
      alternateHostname: [],
      resourcePath: "",
      securityModes: [opcua.MessageSecurityMode.None],
      securityPolicies: [opcua.SecurityPolicy.None],
      allowAnonymous: true,
      serverCertificateManager: certManager("server"),
      userCertificateManager: certManager("user"),
      buildInfo: { productName: "zelta-plc-sim", buildNumber: "1" },
      maxConnectionsPerEndpoint: 50,
      serverCapabilities: { minSupportedSampleRate: opt.minPublishingInterval },
    });
    await s.initialize();

    const createSession = s._on_CreateSessionRequest.bind(s);
    s._on_CreateSessionRequest = (message, channel) => {
      const r = message.request;
      r.requestedSessionTimeout = Math.min(r.requestedSessionTimeout || opt.maxSessionTimeout, opt.maxSessionTimeout);
      return createSession(message, channel);
    };
    s.on("create_session", (session) => {
      this.say(`sessão: tempo limite concedido ${session.sessionTimeout} ms`);
      session.on("new_subscription", (sub) => {
        this.say(`assinatura ${sub.id}: intervalo de publicação concedido ${sub.publishingInterval} ms`);
      });
    });

    const ns = s.engine.addressSpace.getOwnNamespace();
    const objects = s.engine.addressSpace.rootFolder.objects;
    const folder = ns.addObject({ organizedBy: objects, browseName: "Esteira" });
    const addVar = (nodeId, type, variant, isArray) => {
      const v = ns.addVariable({
        componentOf: folder,
        nodeId,
        browseName: nodeId.replace(/^ns=\d+;s=/, ""),
        dataType: type === "String" ? "String" : "Int32",
        valueRank: isArray ? 1 : -1,
        arrayDimensions: isArray ? [DATA_ITEMS] : undefined,
        minimumSamplingInterval: 0,  // changes are reported as they happen
        accessLevel: "CurrentRead | CurrentWrite",
        userAccessLevel: "CurrentRead | CurrentWrite",
      });
      v.setValueFromSource(variant, opcua.StatusCodes.Good);
      return v;
    };
    const st = this.state;
    if (opt.arrayNode) {
      this.nodes.data = addVar(opt.data, opt.dataType, variantOf(opt.dataType, st.data, true), true);
      this.hookWrites(this.nodes.data, "data");
    } else {
      this.nodes.data = st.data.map((x, i) => {
        const v = addVar(`${opt.data}[${i}]`, opt.dataType, variantOf(opt.dataType, x));
        this.hookWrites(v, `data ${i}`);
        return v;
      });
    }
    this.nodes.ident = addVar(opt.ident, opt.identType, variantOf(opt.identType, st.ident));
    this.hookWrites(this.nodes.ident, "ident");
    this.nodes.confirm = addVar(opt.confirm, opt.confirmType, variantOf(opt.confirmType, st.confirm));
    this.hookWrites(this.nodes.confirm, "confirm");

    try {
      await s.start();
    } catch (e) {
      try { await s.shutdown(0); } catch (_) { /* failed to start anyway */ }
      throw e;
    }
    this.server = s;
    const hostInUrl = opt.host.includes(":") ? `[${opt.host}]` : opt.host;
    this.endpoint = `opc.tcp://${hostInUrl}:${this.port}`;
    this.say(`pronto ${this.endpoint}`);
  }

  async shutdown() {
    const s = this.server;
    this.server = null;
    try { if (s) await s.shutdown(0); } catch (_) { /* shutting down anyway */ }
  }

  // --- the PLC's side of the items ------------------------------------------

  publishData(only) {
    const st = this.state;
    if (opt.arrayNode) {
      this.nodes.data.setValueFromSource(variantOf(opt.dataType, st.data, true), opcua.StatusCodes.Good);
    } else {
      const which = only === undefined ? [...st.data.keys()] : [only];
      for (const i of which) this.nodes.data[i].setValueFromSource(variantOf(opt.dataType, st.data[i]), opcua.StatusCodes.Good);
    }
  }

  setIdent(value) {
    this.state.ident = value;
    this.nodes.ident.setValueFromSource(variantOf(opt.identType, value), opcua.StatusCodes.Good);
  }

  setConfirm(value) {
    this.state.confirm = value;
    this.nodes.confirm.setValueFromSource(variantOf(opt.confirmType, value), opcua.StatusCodes.Good);
  }

  // --- commands -------------------------------------------------------------

  async restart() {
    this.say("reiniciando o servidor");
    await this.shutdown();
    await this.startServer();
  }

  async directive(line) {
    const [cmd, ...rest] = line.slice(1).split(" ");
    const arg = rest.join(" ");
    const st = this.state;
    const ms = () => {
      const n = Number(arg);
      if (arg.trim() === "" || !Number.isFinite(n) || n < 0) { this.say(`!${cmd}: milissegundos inválidos: "${arg}"`); return null; }
      return n;
    };
    if (cmd === "ident") {
      const v = parseValue(opt.identType, arg);
      if (v === undefined) { this.say(`!ident: valor inválido para ${opt.identType}: "${arg}"`); return; }
      this.setIdent(v);
      this.say(`identificador = "${textOf(st.ident)}"`);
    } else if (cmd === "set") {
      const [item, ...v] = rest;
      const text = v.join(" ");
      if (item === "ident" || item === "confirm") {
        const type = item === "ident" ? opt.identType : opt.confirmType;
        const value = parseValue(type, text);
        if (value === undefined) { this.say(`!set: valor inválido para ${type}: "${text}"`); return; }
        if (item === "ident") this.setIdent(value); else this.setConfirm(value);
        this.say(`${item === "ident" ? opt.ident : opt.confirm} = "${textOf(value)}"`);
        return;
      }
      const i = /^\d+$/.test(item || "") ? parseInt(item, 10) : -1;
      if (i < 0 || i >= DATA_ITEMS) { this.say(`item desconhecido: ${item}`); return; }
      const value = parseValue(opt.dataType, text);
      if (value === undefined) { this.say(`!set: valor inválido para ${opt.dataType}: "${text}"`); return; }
      st.data[i] = value;
      this.publishData(i);
      this.say(`${dataNodeName(i)} = "${textOf(value)}"`);
    } else if (cmd === "sleep") {
      const n = ms();
      if (n === null) return;
      await new Promise((r) => setTimeout(r, n));
      this.say(`esperou ${n} ms`);
    } else if (cmd === "freeze") {
      const n = ms();
      if (n !== null) freeze(n);
    } else if (cmd === "restart") {
      await this.restart();
    } else if (cmd === "slow") {
      const n = ms();
      if (n === null) return;
      this.slowMs = n;
      this.say(n > 0 ? `escritas terminam ${n} ms depois` : "escritas sem atraso");
    } else if (cmd === "keepident") {
      if (arg !== "on" && arg !== "off") { this.say(`!keepident: "on" ou "off", veio "${arg}"`); return; }
      this.keepIdent = arg === "on";
      this.say(`manter identificador: ${arg}`);
    } else {
      this.say(`comando desconhecido: !${cmd}`);
    }
  }

  // --- boxes ----------------------------------------------------------------

  // Resolves with the time of the next confirmation write that passes test,
  // or null after the confirmation timeout. atOnce runs inside the write
  // itself, before any later write is looked at.
  nextConfirmWrite(test, atOnce = () => {}) {
    const listeners = this.writeListeners;
    return new Promise((resolve) => {
      let timer = null;
      const listener = (item, value) => {
        if (item !== "confirm" || !test(value)) return;
        const t = process.hrtime.bigint();
        listeners.splice(listeners.indexOf(listener), 1);
        if (timer) clearTimeout(timer);
        atOnce(t);
        resolve(t);
      };
      listeners.push(listener);
      if (opt.confirmTimeout > 0) {
        timer = setTimeout(() => {
          listeners.splice(listeners.indexOf(listener), 1);
          resolve(null);
        }, opt.confirmTimeout * 1000);
      }
    });
  }

  writeTiming(n, raised, t0, t1) {
    if (timingFd === null) return;
    const ns = (t) => (t === null ? "-" : t.toString());
    fs.writeSync(timingFd, `${several ? this.number + " " : ""}${n} ${ns(raised)} ${ns(t0)} ${ns(t1)}\n`);
  }

  // The conveyor's pace: a box comes no sooner than 1/R s after the last.
  async pace() {
    if (!opt.rate || this.lastRaised === null) return;
    const due = this.lastRaised + BigInt(Math.round(1e9 / opt.rate));
    const wait = Number(due - process.hrtime.bigint()) / 1e6;
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
  }

  async feedBox(n, text) {
    const st = this.state;
    // The line's PLC hands over a box only to a station that said READY.
    if (!isOne(st.confirm)) {
      this.say(`caixa ${n}: esperando a estação ficar pronta (confirmação = "1")`);
      if ((await this.nextConfirmWrite(isOne)) === null) {
        this.say(`caixa ${n}: a estação não ficou pronta, caixa descartada`);
        this.writeTiming(n, null, null, null);
        return;
      }
    }
    await this.pace();
    const chars = Array.from(text);
    if (chars.length > DATA_ITEMS) this.say(`caixa ${n}: texto com ${chars.length} caracteres, usados os ${DATA_ITEMS} primeiros`);
    const used = chars.slice(0, DATA_ITEMS);
    for (let i = 0; i < DATA_ITEMS; ++i) {
      if (i < used.length) {
        const code = used[i].codePointAt(0);
        st.data[i] = opt.dataType === "String" ? String(code) : code;
      } else {
        st.data[i] = dataEmpty();
      }
    }
    // Every write a client makes from here on counts, however close together.
    // BUSY lowers the identifier and arms the READY watch within the same
    // write, so a "1" right behind the "0" is not missed.
    let saw1 = Promise.resolve(null);
    const saw0 = this.nextConfirmWrite(isZero, () => {
      saw1 = this.nextConfirmWrite(isOne);
      if (!this.keepIdent) this.setIdent(0);
    });
    this.publishData();
    this.setIdent(1);
    const raised = process.hrtime.bigint();
    this.lastRaised = raised;
    this.say(`caixa ${n}: "${used.join("")}" nos itens de dados, identificador = 1`);
    const t0 = await saw0;
    if (t0 !== null) this.say(`caixa ${n}: estação ocupada, identificador = ${textOf(st.ident)}`);
    const t1 = await saw1;
    if (t0 !== null && t1 !== null) this.say(`caixa ${n}: estação confirmou, identificador = ${textOf(st.ident)}`);
    else this.say(`caixa ${n}: sem confirmação da estação, identificador = ${textOf(st.ident)}`);
    this.writeTiming(n, raised, t0, t1);
  }

  // --- input ----------------------------------------------------------------

  push(line) {
    this.queue.push(line);
    if (this.wake) { this.wake(); this.wake = null; }
  }

  end() {
    this.ended = true;
    if (this.wake) { this.wake(); this.wake = null; }
  }

  async nextLine() {
    while (this.queue.length === 0 && !this.ended) await new Promise((r) => { this.wake = r; });
    return this.queue.length ? this.queue.shift() : null;
  }

  // A box runs until the station is done with it; commands read meanwhile run
  // at once, the next box waits for this one. Resolves at the end of the input.
  async run() {
    let n = 0;
    let box = Promise.resolve();
    for (let line; (line = await this.nextLine()) !== null;) {
      if (line.startsWith("!")) {
        await this.directive(line);
      } else {
        await box;
        box = this.feedBox(++n, line);
      }
    }
    await box;
    this.say(`fim da entrada: ${n} caixa(s)`);
  }
}

const plcs = [];

let stopping = false;
async function stop(code) {
  if (stopping) return;
  stopping = true;
  await Promise.all(plcs.map((c) => c.shutdown()));
  if (pki) fs.rmSync(pki, { recursive: true, force: true });
  process.exit(code);
}

async function main() {
  // Certificates go to a throw-away folder, never under the home directory.
  pki = fs.mkdtempSync(path.join(os.tmpdir(), "plc-sim-pki-"));
  if (opt.timing) timingFd = fs.openSync(opt.timing, "w");
  say(`limites: tempo limite de sessão até ${opt.maxSessionTimeout} ms, intervalo de publicação a partir de ${opt.minPublishingInterval} ms`);
  opt.ports.forEach((p, i) => plcs.push(new Clp(i + 1, p)));
  for (const c of plcs) await c.startServer();

  process.on("SIGINT", () => stop(0));
  process.on("SIGTERM", () => stop(0));

  const runs = plcs.map((c) => c.run());
  const input = opt.file === "-" ? process.stdin : fs.createReadStream(opt.file);
  const rl = readline.createInterface({ input, crlfDelay: Infinity });
  for await (const raw of rl) {
    let line = raw.replace(/\r$/, "");
    if (line === "" || line.startsWith("#")) continue;
    let target = plcs[0];
    if (several) {
      // "<PLC number> <line>"
      const m = /^(\d+) (.*)$/.exec(line);
      target = m ? plcs[parseInt(m[1], 10) - 1] : undefined;
      if (!target) { say(`linha sem número de CLP válido (1 a ${plcs.length}): "${line}"`); continue; }
      line = m[2];
      if (line === "" || line.startsWith("#")) continue;
    }
    target.push(line);
  }
  for (const c of plcs) c.end();
  await Promise.all(runs);
  if (opt.exitAtEnd) await stop(0);
}

main().catch((err) => {
  process.stderr.write(`plc-sim: ${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});

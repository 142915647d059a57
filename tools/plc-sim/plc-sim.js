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
  --timing ARQUIVO    uma linha por caixa: "índice subiu_ns viu0_ns viu1_ns" (relógio monotônico)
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
`);
}

const opt = {
  host: "127.0.0.1",
  port: 4840,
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
if (!Number.isInteger(opt.port) || opt.port < 0 || opt.port > 65535) fail("--port: porta inválida");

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

// The values the PLC holds, by item: they outlive a !restart.
const DATA_ITEMS = 32;
const state = {
  data: new Array(DATA_ITEMS).fill(null),  // null = empty position
  ident: 0,
  confirm: 0,
};
let slowMs = 0;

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

let pki = null;
let server = null;
let endpoint = "";
let port = 0;
const nodes = {};  // data: [var]|var, ident, confirm

// Every write a client makes, in arrival order; the box protocol listens here.
const writeListeners = [
  (item, value) => { if (item === "confirm") say(`confirmação = "${textOf(value)}"`); },
];
function onClientWrite(item, value) {
  for (const f of [...writeListeners]) f(item, value);
}

function hookWrites(v, item) {
  const original = v.writeValue.bind(v);
  v.writeValue = function (context, dataValue, ...rest) {
    const done = rest.pop();
    original(context, dataValue, ...rest, (err, status) => {
      if (!err && status && status.isGood && status.isGood()) {
        const written = v.readValue().value.value;
        if (item === "confirm") state.confirm = written;
        else if (item === "ident") state.ident = written;
        onClientWrite(item, written);
      }
      if (slowMs > 0) setTimeout(() => done(err, status), slowMs);
      else done(err, status);
    });
  };
}

async function startServer() {
  const certManager = (name) => new opcua.OPCUACertificateManager({
    rootFolder: path.join(pki, name), automaticallyAcceptUnknownCertificate: true,
  });
  const s = new opcua.OPCUAServer({
    port,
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
    say(`sessão: tempo limite concedido ${session.sessionTimeout} ms`);
    session.on("new_subscription", (sub) => {
      say(`assinatura ${sub.id}: intervalo de publicação concedido ${sub.publishingInterval} ms`);
    });
  });

  const ns = s.engine.addressSpace.getOwnNamespace();
  const objects = s.engine.addressSpace.rootFolder.objects;
  const folder = ns.addObject({ organizedBy: objects, browseName: "Esteira" });
  function addVar(nodeId, type, variant, isArray) {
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
  }
  if (opt.arrayNode) {
    nodes.data = addVar(opt.data, opt.dataType, variantOf(opt.dataType, state.data, true), true);
    hookWrites(nodes.data, "data");
  } else {
    nodes.data = state.data.map((x, i) => {
      const v = addVar(`${opt.data}[${i}]`, opt.dataType, variantOf(opt.dataType, x));
      hookWrites(v, `data ${i}`);
      return v;
    });
  }
  nodes.ident = addVar(opt.ident, opt.identType, variantOf(opt.identType, state.ident));
  hookWrites(nodes.ident, "ident");
  nodes.confirm = addVar(opt.confirm, opt.confirmType, variantOf(opt.confirmType, state.confirm));
  hookWrites(nodes.confirm, "confirm");

  await s.start();
  server = s;
  const hostInUrl = opt.host.includes(":") ? `[${opt.host}]` : opt.host;
  endpoint = `opc.tcp://${hostInUrl}:${port}`;
  say(`pronto ${endpoint}`);
}

// --- the PLC's side of the items --------------------------------------------

function dataNodeName(i) { return `${opt.data}[${i}]`; }

function publishData(only) {
  if (opt.arrayNode) {
    nodes.data.setValueFromSource(variantOf(opt.dataType, state.data, true), opcua.StatusCodes.Good);
  } else {
    const which = only === undefined ? [...state.data.keys()] : [only];
    for (const i of which) nodes.data[i].setValueFromSource(variantOf(opt.dataType, state.data[i]), opcua.StatusCodes.Good);
  }
}

function setIdent(value) {
  state.ident = value;
  nodes.ident.setValueFromSource(variantOf(opt.identType, value), opcua.StatusCodes.Good);
}

function setConfirm(value) {
  state.confirm = value;
  nodes.confirm.setValueFromSource(variantOf(opt.confirmType, value), opcua.StatusCodes.Good);
}

// --- commands ---------------------------------------------------------------

let stopping = false;
async function stop(code) {
  if (stopping) return;
  stopping = true;
  try { if (server) await server.shutdown(0); } catch (_) { /* shutting down anyway */ }
  if (pki) fs.rmSync(pki, { recursive: true, force: true });
  process.exit(code);
}

async function restart() {
  say("reiniciando o servidor");
  const old = server;
  server = null;
  try { await old.shutdown(0); } catch (_) { /* a new one follows */ }
  await startServer();
}

function freeze(ms) {
  say(`congelado por ${ms} ms`);
  // Blocks the event loop without spinning: no request is read or answered.
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  say("descongelado");
}

async function directive(line) {
  const [cmd, ...rest] = line.slice(1).split(" ");
  const arg = rest.join(" ");
  const ms = () => {
    const n = Number(arg);
    if (arg.trim() === "" || !Number.isFinite(n) || n < 0) { say(`!${cmd}: milissegundos inválidos: "${arg}"`); return null; }
    return n;
  };
  if (cmd === "ident") {
    const v = parseValue(opt.identType, arg);
    if (v === undefined) { say(`!ident: valor inválido para ${opt.identType}: "${arg}"`); return; }
    setIdent(v);
    say(`identificador = "${textOf(state.ident)}"`);
  } else if (cmd === "set") {
    const [item, ...v] = rest;
    const text = v.join(" ");
    if (item === "ident" || item === "confirm") {
      const type = item === "ident" ? opt.identType : opt.confirmType;
      const value = parseValue(type, text);
      if (value === undefined) { say(`!set: valor inválido para ${type}: "${text}"`); return; }
      if (item === "ident") setIdent(value); else setConfirm(value);
      say(`${item === "ident" ? opt.ident : opt.confirm} = "${textOf(value)}"`);
      return;
    }
    const i = /^\d+$/.test(item || "") ? parseInt(item, 10) : -1;
    if (i < 0 || i >= DATA_ITEMS) { say(`item desconhecido: ${item}`); return; }
    const value = parseValue(opt.dataType, text);
    if (value === undefined) { say(`!set: valor inválido para ${opt.dataType}: "${text}"`); return; }
    state.data[i] = value;
    publishData(i);
    say(`${dataNodeName(i)} = "${textOf(value)}"`);
  } else if (cmd === "sleep") {
    const n = ms();
    if (n === null) return;
    await new Promise((r) => setTimeout(r, n));
    say(`esperou ${n} ms`);
  } else if (cmd === "freeze") {
    const n = ms();
    if (n !== null) freeze(n);
  } else if (cmd === "restart") {
    await restart();
  } else if (cmd === "slow") {
    const n = ms();
    if (n === null) return;
    slowMs = n;
    say(n > 0 ? `escritas terminam ${n} ms depois` : "escritas sem atraso");
  } else if (cmd === "keepident") {
    if (arg !== "on" && arg !== "off") { say(`!keepident: "on" ou "off", veio "${arg}"`); return; }
    opt.keepIdent = arg === "on";
    say(`manter identificador: ${arg}`);
  } else {
    say(`comando desconhecido: !${cmd}`);
  }
}

// --- boxes ------------------------------------------------------------------

const isOne = (v) => textOf(v) === "1";
const isZero = (v) => textOf(v) === "0";

// Resolves with the time of the next confirmation write that passes test,
// or null after the confirmation timeout. atOnce runs inside the write
// itself, before any later write is looked at.
function nextConfirmWrite(test, atOnce = () => {}) {
  return new Promise((resolve) => {
    let timer = null;
    const listener = (item, value) => {
      if (item !== "confirm" || !test(value)) return;
      const t = process.hrtime.bigint();
      writeListeners.splice(writeListeners.indexOf(listener), 1);
      if (timer) clearTimeout(timer);
      atOnce(t);
      resolve(t);
    };
    writeListeners.push(listener);
    if (opt.confirmTimeout > 0) {
      timer = setTimeout(() => {
        writeListeners.splice(writeListeners.indexOf(listener), 1);
        resolve(null);
      }, opt.confirmTimeout * 1000);
    }
  });
}

let timingFd = null;

function writeTiming(n, raised, t0, t1) {
  if (timingFd === null) return;
  const ns = (t) => (t === null ? "-" : t.toString());
  fs.writeSync(timingFd, `${n} ${ns(raised)} ${ns(t0)} ${ns(t1)}\n`);
}

async function feedBox(n, text) {
  // The line's PLC hands over a box only to a station that said READY.
  if (!isOne(state.confirm)) {
    say(`caixa ${n}: esperando a estação ficar pronta (confirmação = "1")`);
    if ((await nextConfirmWrite(isOne)) === null) {
      say(`caixa ${n}: a estação não ficou pronta, caixa descartada`);
      writeTiming(n, null, null, null);
      return;
    }
  }
  const chars = Array.from(text);
  if (chars.length > DATA_ITEMS) say(`caixa ${n}: texto com ${chars.length} caracteres, usados os ${DATA_ITEMS} primeiros`);
  const used = chars.slice(0, DATA_ITEMS);
  for (let i = 0; i < DATA_ITEMS; ++i) {
    if (i < used.length) {
      const code = used[i].codePointAt(0);
      state.data[i] = opt.dataType === "String" ? String(code) : code;
    } else {
      state.data[i] = dataEmpty();
    }
  }
  // Every write a client makes from here on counts, however close together.
  // BUSY lowers the identifier and arms the READY watch within the same
  // write, so a "1" right behind the "0" is not missed.
  let saw1 = Promise.resolve(null);
  const saw0 = nextConfirmWrite(isZero, () => {
    saw1 = nextConfirmWrite(isOne);
    if (!opt.keepIdent) setIdent(0);
  });
  publishData();
  setIdent(1);
  const raised = process.hrtime.bigint();
  say(`caixa ${n}: "${used.join("")}" nos itens de dados, identificador = 1`);
  const t0 = await saw0;
  if (t0 !== null) say(`caixa ${n}: estação ocupada, identificador = ${textOf(state.ident)}`);
  const t1 = await saw1;
  if (t0 !== null && t1 !== null) say(`caixa ${n}: estação confirmou, identificador = ${textOf(state.ident)}`);
  else say(`caixa ${n}: sem confirmação da estação, identificador = ${textOf(state.ident)}`);
  writeTiming(n, raised, t0, t1);
}

async function main() {
  port = opt.port === 0 ? await freePort() : opt.port;
  // Certificates go to a throw-away folder, never under the home directory.
  pki = fs.mkdtempSync(path.join(os.tmpdir(), "plc-sim-pki-"));
  if (opt.timing) timingFd = fs.openSync(opt.timing, "w");
  say(`limites: tempo limite de sessão até ${opt.maxSessionTimeout} ms, intervalo de publicação a partir de ${opt.minPublishingInterval} ms`);
  await startServer();

  process.on("SIGINT", () => stop(0));
  process.on("SIGTERM", () => stop(0));

  const input = opt.file === "-" ? process.stdin : fs.createReadStream(opt.file);
  const rl = readline.createInterface({ input, crlfDelay: Infinity });
  let n = 0;
  // A box runs until the station is done with it; commands read meanwhile run
  // at once, the next box waits for this one.
  let box = Promise.resolve();
  for await (const raw of rl) {
    const line = raw.replace(/\r$/, "");
    if (line === "" || line.startsWith("#")) continue;
    if (line.startsWith("!")) {
      await directive(line);
    } else {
      await box;
      box = feedBox(++n, line);
    }
  }
  await box;
  say(`fim da entrada: ${n} caixa(s)`);
  if (opt.exitAtEnd) await stop(0);
}

main().catch((err) => {
  process.stderr.write(`plc-sim: ${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});

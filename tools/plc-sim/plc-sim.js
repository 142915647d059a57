#!/usr/bin/env node
// Simulador do CLP da esteira: servidor OPC UA em loopback que entrega
// textos do CLP à estação como a esteira faz (32 itens de dados com os
// códigos dos caracteres, item identificador e item de confirmação).
//
// Entrada (arquivo ou stdin), uma linha por caixa. Linhas especiais:
//   # comentário            ignorada
//   !ident <texto>          grava o texto cru no identificador (tipo String)
//   !set <item> <valor>     grava um valor num item (dados: 0..31, ident, confirm)
//   !sleep <ms>             espera
// Saída: uma linha por ação; a primeira útil é "pronto <endpoint>".
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const net = require("net");
const readline = require("readline");

function usage() {
  process.stdout.write(`uso: plc-sim.js [opções] [arquivo]
  --port N            porta TCP (0 = uma livre; padrão 4840)
  --data NODEID       base dos itens de dados; item i = base[i] (padrão ns=1;s=Esteira.Dados)
  --ident NODEID      item identificador (padrão ns=1;s=Esteira.Identificador)
  --confirm NODEID    item de confirmação (padrão ns=1;s=Esteira.Confirmacao)
  --data-type T       Int32 | String (padrão Int32; posições sem caractere ficam vazias)
  --ident-type T      Int32 | String (padrão Int32)
  --confirm-type T    Int32 | String (padrão Int32)
  --confirm-timeout S segundos esperando a estação por caixa (padrão 0 = sem limite)
  --no-exit           continua servindo depois do fim da entrada
Sem arquivo (ou "-"), lê os textos da entrada padrão.
`);
}

const opt = {
  port: 4840,
  data: "ns=1;s=Esteira.Dados",
  ident: "ns=1;s=Esteira.Identificador",
  confirm: "ns=1;s=Esteira.Confirmacao",
  dataType: "Int32",
  identType: "Int32",
  confirmType: "Int32",
  confirmTimeout: 0,
  exitAtEnd: true,
  file: "-",
};

const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  const a = args[i];
  const next = () => {
    if (i + 1 >= args.length) { usage(); process.exit(2); }
    return args[++i];
  };
  switch (a) {
    case "--port": opt.port = parseInt(next(), 10); break;
    case "--data": opt.data = next(); break;
    case "--ident": opt.ident = next(); break;
    case "--confirm": opt.confirm = next(); break;
    case "--data-type": opt.dataType = next(); break;
    case "--ident-type": opt.identType = next(); break;
    case "--confirm-type": opt.confirmType = next(); break;
    case "--confirm-timeout": opt.confirmTimeout = parseFloat(next()); break;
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

function say(line) { process.stdout.write(line + "\n"); }

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

async function main() {
  const opcua = require("node-opcua");
  opcua.setLogLevel(opcua.LogLevel ? opcua.LogLevel.Error : 3);

  const port = opt.port === 0 ? await freePort() : opt.port;
  // Certificates go to a throw-away folder, never under the home directory.
  const pki = fs.mkdtempSync(path.join(os.tmpdir(), "plc-sim-pki-"));
  const certManager = (name) => new opcua.OPCUACertificateManager({
    rootFolder: path.join(pki, name), automaticallyAcceptUnknownCertificate: true,
  });
  const server = new opcua.OPCUAServer({
    port,
    hostname: "127.0.0.1",
    alternateHostname: [],
    resourcePath: "",
    securityModes: [opcua.MessageSecurityMode.None],
    securityPolicies: [opcua.SecurityPolicy.None],
    allowAnonymous: true,
    serverCertificateManager: certManager("server"),
    userCertificateManager: certManager("user"),
    buildInfo: { productName: "zelta-plc-sim", buildNumber: "1" },
    maxConnectionsPerEndpoint: 50,
  });
  await server.initialize();

  const ns = server.engine.addressSpace.getOwnNamespace();
  const objects = server.engine.addressSpace.rootFolder.objects;
  const folder = ns.addObject({ organizedBy: objects, browseName: "Esteira" });

  const variables = new Map();
  const dt = (t) => (t === "String" ? opcua.DataType.String : opcua.DataType.Int32);
  function addVar(nodeId, type, initial) {
    const v = ns.addVariable({
      componentOf: folder,
      nodeId,
      browseName: nodeId.replace(/^ns=\d+;s=/, ""),
      dataType: type,
      accessLevel: "CurrentRead | CurrentWrite",
      userAccessLevel: "CurrentRead | CurrentWrite",
    });
    variables.set(nodeId, { v, type });
    setValue(nodeId, initial);
    return v;
  }
  function setValue(nodeId, value) {
    const { v, type } = variables.get(nodeId);
    let variant;
    if (value === null || value === undefined) {
      variant = new opcua.Variant({ dataType: opcua.DataType.Null });
    } else if (type === "String") {
      variant = new opcua.Variant({ dataType: opcua.DataType.String, value: String(value) });
    } else {
      variant = new opcua.Variant({ dataType: opcua.DataType.Int32, value: parseInt(value, 10) | 0 });
    }
    v.setValueFromSource(variant, opcua.StatusCodes.Good);
  }
  function valueText(nodeId) {
    const dv = variables.get(nodeId).v.readValue();
    const val = dv.value.value;
    return val === null || val === undefined ? "" : String(val);
  }

  const dataIds = [];
  for (let i = 0; i < 32; ++i) {
    dataIds.push(`${opt.data}[${i}]`);
    addVar(dataIds[i], opt.dataType, null);
  }
  addVar(opt.ident, opt.identType, 0);
  const confirmVar = addVar(opt.confirm, opt.confirmType, 0);

  // The station writes "0" (busy) and then "1" (ready); a write of "1" that
  // follows a "0" ends the box.
  let sawBusy = false;
  let onReady = null;
  confirmVar.on("value_changed", (dv) => {
    const text = dv.value.value === null ? "" : String(dv.value.value);
    say(`confirmação = "${text}"`);
    if (text === "0") sawBusy = true;
    else if (text === "1" && sawBusy && onReady) { const f = onReady; onReady = null; f(); }
  });

  await server.start();
  const endpoint = `opc.tcp://127.0.0.1:${port}`;
  say(`pronto ${endpoint}`);

  let stopping = false;
  async function stop(code) {
    if (stopping) return;
    stopping = true;
    try { await server.shutdown(0); } catch (_) { /* shutting down anyway */ }
    fs.rmSync(pki, { recursive: true, force: true });
    process.exit(code);
  }
  process.on("SIGINT", () => stop(0));
  process.on("SIGTERM", () => stop(0));

  function waitForStation() {
    return new Promise((resolve) => {
      sawBusy = false;
      let timer = null;
      onReady = () => { if (timer) clearTimeout(timer); resolve(true); };
      if (opt.confirmTimeout > 0) {
        timer = setTimeout(() => { onReady = null; resolve(false); }, opt.confirmTimeout * 1000);
      }
    });
  }

  async function feedBox(n, text) {
    if (text.length > 32) say(`caixa ${n}: texto com ${text.length} caracteres, usados os 32 primeiros`);
    const chars = text.slice(0, 32);
    for (let i = 0; i < 32; ++i) {
      if (i < chars.length) {
        const code = chars.charCodeAt(i);
        setValue(dataIds[i], opt.dataType === "String" ? String(code) : code);
      } else {
        setValue(dataIds[i], opt.dataType === "String" ? "" : null);
      }
    }
    setValue(opt.ident, 1);
    say(`caixa ${n}: "${chars}" nos itens de dados, identificador = 1`);
    const ok = await waitForStation();
    setValue(opt.ident, 0);
    say(ok ? `caixa ${n}: estação confirmou, identificador = 0`
           : `caixa ${n}: sem confirmação da estação, identificador = 0`);
  }

  async function directive(line) {
    const [cmd, ...rest] = line.slice(1).split(" ");
    const arg = rest.join(" ");
    if (cmd === "ident") {
      setValue(opt.ident, arg);
      say(`identificador = "${valueText(opt.ident)}"`);
    } else if (cmd === "set") {
      const [item, ...v] = rest;
      const nodeId = item === "ident" ? opt.ident : item === "confirm" ? opt.confirm : dataIds[parseInt(item, 10)];
      if (!nodeId) { say(`item desconhecido: ${item}`); return; }
      const value = v.join(" ");
      setValue(nodeId, value === "" ? null : value);
      say(`${nodeId} = "${valueText(nodeId)}"`);
    } else if (cmd === "sleep") {
      await new Promise((r) => setTimeout(r, parseInt(arg, 10) || 0));
      say(`esperou ${arg} ms`);
    } else {
      say(`comando desconhecido: !${cmd}`);
    }
  }

  const input = opt.file === "-" ? process.stdin : fs.createReadStream(opt.file);
  const rl = readline.createInterface({ input, crlfDelay: Infinity });
  let n = 0;
  for await (const raw of rl) {
    const line = raw.replace(/\r$/, "");
    if (line === "" || line.startsWith("#")) continue;
    if (line.startsWith("!")) await directive(line);
    else await feedBox(++n, line);
  }
  say(`fim da entrada: ${n} caixa(s)`);
  if (opt.exitAtEnd) await stop(0);
}

main().catch((err) => {
  process.stderr.write(`plc-sim: ${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});

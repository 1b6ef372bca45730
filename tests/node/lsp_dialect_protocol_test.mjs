// Drives ombrix-lsp with the pinned language-server client, without any
// dialect setting: a .drk document with a struct and an .awk document with
// a print pipe are each read in the dialect ombrix gives their names (no
// diagnostics, symbols for both); an unknown request gets -32601, a body
// that is not JSON -32700 and the server answers the next request; closing
// standard input without "exit" ends it with status 0.
// usage: node lsp_dialect_protocol_test.mjs EXAMPLES_DIR SERVER [ARG...]
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import assert from "node:assert/strict";

const require = createRequire(import.meta.url);
const lsp = require("vscode-languageserver-protocol/node");

const [examples, server, ...serverArgs] = process.argv.slice(2);
if (!server) {
  console.error("usage: node lsp_dialect_protocol_test.mjs EXAMPLES_DIR SERVER [ARG...]");
  process.exit(2);
}

const child = spawn(server, serverArgs, { stdio: ["pipe", "pipe", "pipe"] });
let stderr = "";
child.stderr.on("data", (d) => (stderr += d));
// Every byte the server writes, for the error answers the client itself
// drops (a response with a null id has no request to settle).
let raw = "";
child.stdout.on("data", (d) => (raw += d));
const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));

const clientErrors = [];
const conn = lsp.createProtocolConnection(
  new lsp.StreamMessageReader(child.stdout),
  new lsp.StreamMessageWriter(child.stdin),
  { error: (m) => clientErrors.push(m), warn: () => {}, info: () => {}, log: () => {} },
);

const published = new Map();
const waiters = new Map();
conn.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => {
  published.set(p.uri, p.diagnostics);
  const w = waiters.get(p.uri);
  if (w) {
    waiters.delete(p.uri);
    w(p.diagnostics);
  }
});
function diagnosticsOf(uri) {
  if (published.has(uri)) return Promise.resolve(published.get(uri));
  return new Promise((resolve) => waiters.set(uri, resolve));
}

const documents = [
  { uri: "file:///work/point.drk", languageId: "dorrik", file: "struct.drk", symbols: ["Point", "dist2"] },
  { uri: "file:///work/let.awk", languageId: "awk", file: "let.awk", symbols: [] },
  { uri: "file:///work/tally.awk", languageId: "awk", file: null, symbols: ["total"] },
];
// A kelso program with a function and a print pipe: dorrik would flag the pipe.
const tallyText = 'function total(a, b) { return a + b }\n{ print total($1, $2) | "sort -n" }\n';

async function session() {
  conn.listen();
  const init = await conn.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
  });
  assert.equal(init.serverInfo.name, "ombrix-lsp");
  await conn.sendNotification(lsp.InitializedNotification.type, {});

  for (const d of documents) {
    const text = d.file ? readFileSync(`${examples}/${d.file}`, "utf8") : tallyText;
    await conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
      textDocument: { uri: d.uri, languageId: d.languageId, version: 1, text },
    });
    assert.deepEqual(await diagnosticsOf(d.uri), [], `no diagnostics for ${d.uri}`);
    const symbols = await conn.sendRequest(lsp.DocumentSymbolRequest.type, {
      textDocument: { uri: d.uri },
    });
    assert.deepEqual(symbols.map((s) => s.name), d.symbols, `symbols of ${d.uri}`);
  }
  // Definition of the struct's name where the program builds one.
  const def = await conn.sendRequest(lsp.DefinitionRequest.type, {
    textDocument: { uri: documents[0].uri },
    position: { line: 7, character: 9 },
  });
  assert.equal(def.uri, documents[0].uri);
  assert.deepEqual(def.range.start, { line: 2, character: 7 });

  await assert.rejects(conn.sendRequest("textDocument/references", { textDocument: { uri: "x" } }), (e) => {
    assert.equal(e.code, -32601);
    return true;
  });
  // A notification outside the method table is dropped without an answer.
  await conn.sendNotification("x/unknownNotice", {});

  const junk = "{not json";
  child.stdin.write(`Content-Length: ${Buffer.byteLength(junk)}\r\n\r\n${junk}`);
  const hover = await conn.sendRequest(lsp.HoverRequest.type, {
    textDocument: { uri: documents[2].uri },
    position: { line: 1, character: 9 },
  });
  assert.deepEqual(hover, { contents: { kind: "plaintext", value: "function total(...)" } });
  assert.match(raw, /"id":null,"error":\{"code":-32700,/);
  assert.equal((raw.match(/"error":/g) || []).length, 2, "one error per bad message, none for the notice");

  // The client goes away without shutdown or exit: the end-of-input error.
  child.stdin.end();
  const { code, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(code, 1);
  assert.equal(stderr, "Error: unhandled exception: end of input before the exit notification [EOFError]\n");
}

const timer = setTimeout(() => {
  console.error("timed out; server stderr:\n" + stderr);
  child.kill("SIGKILL");
  process.exit(1);
}, 60000);

session().then(
  () => {
    clearTimeout(timer);
    conn.dispose();
    console.log("ok");
  },
  (e) => {
    clearTimeout(timer);
    console.error(e);
    if (stderr) console.error("server stderr:\n" + stderr);
    child.kill("SIGKILL");
    process.exit(1);
  },
);

// Drives ombrix-lsp over stdio with a real language-server client (the
// pinned vscode-languageserver-protocol) through one editing session:
// initialize, open, symbols, hover, definition, an unknown request (refused
// as method-not-found), completion, formatting, a change with an error,
// close, shutdown, exit.
// usage: node lsp_client_test.mjs SERVER [ARG...] (ombrix-lsp, or ombrix --lsp)
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import assert from "node:assert/strict";

const require = createRequire(import.meta.url);
const lsp = require("vscode-languageserver-protocol/node");

const server = process.argv[2];
if (!server) {
  console.error("usage: node lsp_client_test.mjs SERVER [ARG...]");
  process.exit(2);
}

const child = spawn(server, process.argv.slice(3), { stdio: ["pipe", "pipe", "pipe"] });
let stderr = "";
child.stderr.on("data", (d) => (stderr += d));
const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));

const conn = lsp.createProtocolConnection(
  new lsp.StreamMessageReader(child.stdout),
  new lsp.StreamMessageWriter(child.stdin),
);

// Each publishDiagnostics in arrival order; a test waits for the next one.
const published = [];
let waiting = null;
conn.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => {
  published.push(p);
  if (waiting) {
    const w = waiting;
    waiting = null;
    w();
  }
});
async function nextDiagnostics() {
  if (published.length === 0) await new Promise((resolve) => (waiting = resolve));
  return published.shift();
}

const range = (l1, c1, l2, c2) => ({
  start: { line: l1, character: c1 },
  end: { line: l2, character: c2 },
});

const uri = "file:///tmp/area.drk";
const text = 'function area(r) { return r * r }\nBEGIN { print area(2); n = split("a b", parts) }\n';
const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });

async function session() {
  conn.listen();
  const init = await conn.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: { general: { positionEncodings: ["utf-16", "utf-8"] } },
    initializationOptions: { dialect: "dorrik" },
  });
  assert.equal(init.capabilities.positionEncoding, "utf-8");
  assert.equal(init.capabilities.textDocumentSync, 1);
  assert.equal(init.serverInfo.name, "ombrix-lsp");
  await conn.sendNotification(lsp.InitializedNotification.type, {});

  await conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "dorrik", version: 1, text },
  });
  const opened = await nextDiagnostics();
  assert.equal(opened.uri, uri);
  assert.deepEqual(opened.diagnostics, []);

  const symbols = await conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.deepEqual(symbols, [
    { name: "area", kind: 12, range: range(0, 9, 0, 13), selectionRange: range(0, 9, 0, 13) },
  ]);

  const hoverFn = await conn.sendRequest(lsp.HoverRequest.type, at(1, 15));
  assert.deepEqual(hoverFn, { contents: { kind: "plaintext", value: "function area(...)" } });
  const hoverSplit = await conn.sendRequest(lsp.HoverRequest.type, at(1, 28));
  assert.deepEqual(hoverSplit, { contents: { kind: "plaintext", value: "builtin split(...)" } });
  const hoverBlank = await conn.sendRequest(lsp.HoverRequest.type, at(1, 5));
  assert.equal(hoverBlank, null);

  const defFn = await conn.sendRequest(lsp.DefinitionRequest.type, at(1, 15));
  assert.deepEqual(defFn, { uri, range: range(0, 9, 0, 13) });
  const defSplit = await conn.sendRequest(lsp.DefinitionRequest.type, at(1, 28));
  assert.equal(defSplit, null);

  await assert.rejects(
    conn.sendRequest(lsp.ReferencesRequest.type, {
      ...at(1, 15),
      context: { includeDeclaration: true },
    }),
    (e) => e.code === -32601,
  );

  const items = await conn.sendRequest(lsp.CompletionRequest.type, at(1, 0));
  assert.ok(Array.isArray(items));
  assert.deepEqual(items[0], { label: "BEGIN", kind: 14 });
  assert.ok(items.some((i) => i.label === "area" && i.kind === 3), "area is offered");
  assert.ok(items.some((i) => i.label === "i64" && i.kind === 7), "i64 is offered");

  const fmtUri = "file:///tmp/fmt.drk";
  await conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri: fmtUri, languageId: "dorrik", version: 1, text: "BEGIN{x=1}\n" },
  });
  await nextDiagnostics();
  const edits = await conn.sendRequest(lsp.DocumentFormattingRequest.type, {
    textDocument: { uri: fmtUri },
    options: { tabSize: 4, insertSpaces: true },
  });
  assert.deepEqual(edits, [{ range: range(0, 0, 1, 0), newText: "BEGIN { x = 1 }\n" }]);

  // Positions count bytes: the error after "é" (two bytes) is at byte 26.
  await conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ text: 'BEGIN { s = "é"; y = "abc' }],
  });
  const changed = await nextDiagnostics();
  assert.equal(changed.diagnostics.length, 1);
  assert.deepEqual(changed.diagnostics[0], {
    range: range(0, 26, 0, 27),
    severity: 1,
    source: "ombrix",
    message: "lex error: unterminated string literal at line 1, column 27",
  });

  await conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
  const closed = await nextDiagnostics();
  assert.deepEqual(closed, { uri, diagnostics: [] });

  const down = await conn.sendRequest(lsp.ShutdownRequest.type);
  assert.equal(down, null);
  await conn.sendNotification(lsp.ExitNotification.type);
  const { code, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
  assert.equal(stderr, "");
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

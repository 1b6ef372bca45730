// A long-lived type checker for ts-ombrix: ts-check-server.mjs SOCKET
// NODE_MODULES. It loads typescript once and keeps the library files parsed
// and bound, so a module checks in a fraction of a cold check's time.
// Requests are one JSON line each, {"ts": module file, "js": output file};
// the answer is one JSON line, {"ok": true} once the JavaScript is written,
// or {"ok": false, "msg": the diagnostics}. It leaves when idle for a while.
import fs from "node:fs";
import net from "node:net";
import path from "node:path";

const [sock, modules] = process.argv.slice(2);
const ts = (await import(path.join(modules, "typescript/lib/typescript.js"))).default;
const IDLE_MS = 60000;

const options = {
  strict: true,
  // The host libraries' own declarations are not ours to check.
  skipLibCheck: true,
  noEmit: false,
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ES2022,
  lib: ["lib.es2022.d.ts", "lib.dom.d.ts"],
  types: [],
};
const host = ts.createCompilerHost(options);
const libDir = path.dirname(host.getDefaultLibFileName(options));
const baseGetSourceFile = host.getSourceFile.bind(host);
const libFiles = new Map();
host.getSourceFile = (name, version, onError, create) => {
  if (!name.startsWith(libDir)) return baseGetSourceFile(name, version, onError, create);
  let sf = libFiles.get(name);
  if (sf === undefined) {
    sf = baseGetSourceFile(name, version, onError, create);
    libFiles.set(name, sf);
  }
  return sf;
};

function check(tsFile, jsFile) {
  const program = ts.createProgram([tsFile], { ...options, outDir: path.dirname(jsFile) }, host);
  const diags = ts.getPreEmitDiagnostics(program);
  if (diags.length > 0) {
    const msg = ts.formatDiagnostics(diags, {
      getCanonicalFileName: (f) => f,
      getCurrentDirectory: () => path.dirname(tsFile),
      getNewLine: () => "\n",
    });
    return { ok: false, msg };
  }
  let js = "";
  program.emit(undefined, (name, data) => {
    if (name.endsWith(".js")) js = data;
  });
  const tmp = jsFile + "." + process.pid + ".tmp";
  fs.writeFileSync(tmp, js, "latin1");
  fs.renameSync(tmp, jsFile);
  return { ok: true };
}

let idle = setTimeout(quit, IDLE_MS);
function quit() {
  server.close();
  try {
    fs.unlinkSync(sock);
  } catch {}
  process.exit(0);
}

const server = net.createServer((conn) => {
  let buf = "";
  conn.on("data", (d) => {
    buf += d.toString("utf8");
    let nl;
    while ((nl = buf.indexOf("\n")) >= 0) {
      const line = buf.slice(0, nl);
      buf = buf.slice(nl + 1);
      clearTimeout(idle);
      let answer;
      try {
        const req = JSON.parse(line);
        answer = check(req.ts, req.js);
      } catch (e) {
        answer = { ok: false, msg: "checker: " + (e && e.message ? e.message : String(e)) };
      }
      idle = setTimeout(quit, IDLE_MS);
      conn.write(JSON.stringify(answer) + "\n");
    }
  });
  conn.on("error", () => {});
});
try {
  fs.unlinkSync(sock);
} catch {}
server.listen(sock, () => {
  try {
    fs.unlinkSync(sock + ".lock");
  } catch {}
});

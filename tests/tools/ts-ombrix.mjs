// Acts as `ombrix ARGS...` with every plain run carried by the TypeScript
// back end: ts-ombrix.mjs HOST ARGS... emits the program for HOST, checks the
// module with tsc --strict (each distinct module once, cached by SHA-256),
// and runs it on the real host over standard input, the operands its ARGV. Any other invocation
// goes to ombrix unchanged; a run it cannot carry exits 2 with the reason.
// Environment: OMBRIX_BIN (the ombrix binary), TS_CACHE (cache directory),
// TS_NODE_MODULES (tests/node/node_modules), TS_OMBRIX_SIGIGN (the
// caller's mask of ignored signals, which node resets at its start),
// TS_OMBRIX_REASONS (a file each refusal's reason is appended to).
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { createHash } from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const [host, ...args] = process.argv.slice(2);
const ombrix = process.env.OMBRIX_BIN;
const cache = process.env.TS_CACHE;
const modules = process.env.TS_NODE_MODULES;

// Runs a child in this process's place: a signal sent to this process goes
// on to the child (node would otherwise die of it and leave the child
// running), and a child killed by a signal ends this process the same way.
// With `limit` (ms), a child still running then is killed and the run
// refused. Never resolves: the process ends with the child.
// A signal the caller ignored stays ignored: neither this process nor the
// child dies of it.
const kForwarded = ["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM"];
const sigIgnText = (process.env.TS_OMBRIX_SIGIGN || "").trim().replace(/^0x/i, "");
const ignoredMask = /^[0-9a-fA-F]+$/.test(sigIgnText) ? BigInt("0x" + sigIgnText) : 0n;
const ignored = kForwarded.filter((s) => (ignoredMask >> BigInt(os.constants.signals[s] - 1)) & 1n);
let workDir = null;
function removeWork() {
  if (workDir !== null) fs.rmSync(workDir, { recursive: true, force: true });
  workDir = null;
}
function runInPlace(cmd, cmdArgs, env, limit) {
  if (ignored.length > 0) {
    [cmd, cmdArgs] = ["/bin/sh", ["-c", "trap '' " + ignored.map((s) => s.slice(3)).join(" ") + '; exec "$@"', "sh", cmd, ...cmdArgs]];
  }
  // The listeners go in before the child starts: on a busy machine the
  // child can be signalled before this script runs its next line, and
  // without a listener node would die of the signal and leave it running.
  // A listener runs from the event loop, after `child` is set.
  let child = null;
  const forward = (sig) => {
    if (child && !ignored.includes(sig)) child.kill(sig);
  };
  for (const s of kForwarded) process.on(s, forward);
  child = spawn(cmd, cmdArgs, { stdio: "inherit", env });
  let timedOut = false;
  const timer = limit ? setTimeout(() => ((timedOut = true), child.kill("SIGKILL")), limit) : null;
  child.on("error", (e) => refuse("cannot start " + cmd + ": " + e.message));
  child.on("exit", (code, signal) => {
    if (timer) clearTimeout(timer);
    for (const s of kForwarded) process.removeListener(s, forward);
    if (timedOut) refuse("the host did not finish within " + limit / 1000 + " s");
    if (signal) {
      // Dying of the child's signal runs no exit handler: the work
      // directory goes first.
      removeWork();
      process.kill(process.pid, signal);
      // A signal node ignores (SIGPIPE) leaves it running: the status a
      // shell shows for such a death, then.
      process.exit(128 + (os.constants.signals[signal] ?? 0));
    }
    process.exit(code === null ? 2 : code);
  });
  return new Promise(() => {});
}

function passThrough() {
  return runInPlace(ombrix, args, process.env, 0);
}

function refuse(why) {
  if (process.env.TS_OMBRIX_REASONS) {
    try {
      fs.appendFileSync(process.env.TS_OMBRIX_REASONS, why.split("\n")[0] + "\n");
    } catch {}
  }
  process.stderr.write("ts-ombrix: " + why + "\n");
  process.exit(2);
}

// Which runs are plain: options that only set the program, its dialect and
// its variables, one program text or -f files, no operands.
const emitArgs = [];
let haveProgram = false;
let i = 0;
for (; i < args.length; i++) {
  const a = args[i];
  if (a === "--") {
    i++;
    break;
  }
  if (a === "-f" || a === "-F" || a === "-v" || a === "--dialect") {
    if (i + 1 >= args.length) await passThrough();
    if (a === "-f" && args[i + 1] === "-") refuse("a program on standard input cannot be carried");
    emitArgs.push(a, args[i + 1]);
    if (a === "-f") haveProgram = true;
    i++;
    continue;
  }
  if (/^-[fFv]./.test(a) || a.startsWith("--dialect=")) {
    emitArgs.push(a);
    if (a.startsWith("-f")) haveProgram = true;
    continue;
  }
  if (a === "--posix" || a === "-P") {
    emitArgs.push(a);
    continue;
  }
  if (a.startsWith("-") && a !== "-") await passThrough();
  break;
}
const rest = args.slice(i);
if (!haveProgram) {
  if (rest.length === 0) await passThrough();
  emitArgs.push("--", rest.shift());
}
if (["run", "image", "build", "test", "cache", "cqa", "lint", "fmt", "repl"].includes(emitArgs[emitArgs.length - 1]) && !haveProgram)
  await passThrough();
// Operands are the module's own arguments (ARGV) on the hosts that read
// files; options after the program are ombrix's to take.
if (rest.length > 0 && (host === "web" || rest.some((a) => a.startsWith("-") && a !== "-")))
  refuse("operands cannot be carried: " + rest.join(" "));

// What the interpreter's own tiers report (the VM's and JIT's trace, traced
// calls, arena counters) no compiled module writes.
const envOn = (name, test) => process.env[name] !== undefined && test(process.env[name]);
for (const [name, test, what] of [
  ["OMBRIX_JIT_DEBUG", (v) => v !== "", "the VM's and JIT's trace"],
  ["DORRIK_JIT_DEBUG", (v) => v !== "", "the VM's and JIT's trace"],
  ["OMBRIX_TRACE", (v) => v === "1", "traced calls"],
  ["DORRIK_TRACE", (v) => v === "1", "traced calls"],
  ["OMBRIX_REGION_STATS", (v) => v !== "" && v !== "0", "the arena counters"],
  ["DORRIK_CACHE_LOG", (v) => v !== "", "the program image cache's log"],
]) {
  if (envOn(name, test)) refuse(name + " asks for " + what + ", which only the interpreter writes");
}

// As ombrix does, the program files are exported, absolute, to the
// processes the program starts, unless the environment already names them.
const progFiles = [];
for (let k = 0; k < emitArgs.length; k++) {
  if (emitArgs[k] === "--") break;
  if (emitArgs[k] === "-f") progFiles.push(emitArgs[++k]);
  else if (/^-f./.test(emitArgs[k])) progFiles.push(emitArgs[k].slice(2));
}
const hostEnv = { ...process.env };
if (progFiles.length > 0 && !hostEnv.DK_PROGRAM_SOURCE_COUNT && !hostEnv.DK_PROGRAM_SOURCE) {
  const abs = progFiles.map((p) => (p.startsWith("/") ? p : (process.cwd() === "/" ? "" : process.cwd()) + "/" + p));
  hostEnv.DK_PROGRAM_SOURCE_COUNT = String(abs.length);
  abs.forEach((p, k) => (hostEnv["DK_PROGRAM_SOURCE_" + (k + 1)] = p));
  hostEnv.DK_PROGRAM_SOURCE = abs[0];
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "ts-ombrix-"));
workDir = work;
process.on("exit", removeWork);
const tsFile = path.join(work, "p.ts");
const emit = spawnSync(ombrix, ["--emit-ts", tsFile, "--ts-target", host, ...emitArgs], {
  stdio: ["ignore", "inherit", "pipe"],
});
if (emit.error) refuse("cannot start " + ombrix + ": " + emit.error.message);
if (emit.status !== 0) {
  const err = emit.stderr.toString();
  // A refusal may follow the analyses' warnings.
  const refusal = err.split("\n").find((l) => l.startsWith("ombrix: --emit-ts: "));
  if (refusal !== undefined) refuse("refused: " + refusal.trim());
  process.stderr.write(err);
  process.exit(emit.status === null ? 2 : emit.status);
}
// Warnings of the analyses are the program's own.
if (emit.stderr.length > 0) fs.writeSync(2, emit.stderr);
const text = fs.readFileSync(tsFile, "latin1");
const require_ts = () => createRequire(import.meta.url)(path.join(modules, "typescript/lib/typescript.js"));
const sha = createHash("sha256").update(text, "latin1").digest("hex");
fs.mkdirSync(cache, { recursive: true });
const jsCached = path.join(cache, sha + ".mjs");

// The checker servers (ts-check-server.mjs), a few so that parallel tests
// do not queue behind one; a run that cannot reach one starts it, and one
// that still cannot checks in its own process.
const SERVERS = Math.max(2, Math.floor(os.cpus().length / 2));
const serverScript = path.join(path.dirname(new URL(import.meta.url).pathname), "ts-check-server.mjs");

// One request; null when no server answers (none listening, or one too
// busy to answer within the time).
function ask(sock, req) {
  return new Promise((resolve) => {
    const c = net.createConnection(sock);
    c.setTimeout(15000, () => {
      c.destroy();
      resolve(null);
    });
    let buf = "";
    c.on("connect", () => c.write(JSON.stringify(req) + "\n"));
    c.on("data", (d) => {
      buf += d.toString("utf8");
      const nl = buf.indexOf("\n");
      if (nl >= 0) {
        c.end();
        resolve(JSON.parse(buf.slice(0, nl)));
      }
    });
    c.on("error", () => resolve(null));
    c.on("close", () => resolve(null));
  });
}

function startServer(sock) {
  const lock = sock + ".lock";
  try {
    // A lock left by a server that died while starting is stale.
    if (Date.now() - fs.statSync(lock).mtimeMs > 30000) fs.rmSync(lock, { force: true });
  } catch {}
  try {
    fs.writeFileSync(lock, String(process.pid), { flag: "wx" });
  } catch {
    return;
  }
  const child = spawn(process.execPath, [serverScript, sock, modules], { detached: true, stdio: "ignore" });
  child.unref();
}

async function checkWithServer(req) {
  const sock = path.join(cache, "check-" + (parseInt(sha.slice(0, 8), 16) % SERVERS) + ".sock");
  // A server that is starting gets a few seconds; one that is there but
  // does not answer in time is not waited for again.
  const deadline = Date.now() + 15000;
  for (let tries = 0; Date.now() < deadline; tries++) {
    const r = await ask(sock, req);
    if (r !== null) return r;
    if (fs.existsSync(sock) && tries > 0) return null;
    startServer(sock);
    await new Promise((res) => setTimeout(res, Math.min(50 * (tries + 1), 500)));
  }
  return null;
}

function checkHere() {
  const ts = require_ts();
  const options = {
    strict: true,
    // The host libraries' own declarations are not ours to check; halves the time.
    skipLibCheck: true,
    noEmit: false,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ES2022,
    lib: ["lib.es2022.d.ts", "lib.dom.d.ts"],
    types: [],
    outDir: work,
  };
  const program = ts.createProgram([tsFile], options);
  const diags = ts.getPreEmitDiagnostics(program);
  if (diags.length > 0) {
    const msg = ts.formatDiagnostics(diags, {
      getCanonicalFileName: (f) => f,
      getCurrentDirectory: () => work,
      getNewLine: () => "\n",
    });
    return { ok: false, msg };
  }
  let js = "";
  program.emit(undefined, (name, data) => {
    if (name.endsWith(".js")) js = data;
  });
  const tmp = jsCached + "." + process.pid + ".tmp";
  fs.writeFileSync(tmp, js, "latin1");
  fs.renameSync(tmp, jsCached);
  return { ok: true };
}

if (!fs.existsSync(jsCached)) {
  let r = process.env.TS_CHECK_IN_PROCESS ? null : await checkWithServer({ ts: tsFile, js: jsCached });
  if (r === null) r = checkHere();
  if (!r.ok) refuse("the module fails the type check:\n" + r.msg);
}

// The interpreter recurses as deep as its 512 MiB stack allows; the hosts
// get a stack as deep (a larger limit, and the engines told to use it) when
// the system lets the limit be raised.
const STACK_KB = 1000000;
const deepStack = spawnSync("/bin/sh", ["-c", "ulimit -s " + STACK_KB]).status === 0;
// Where the limit stays lower, the engines are told the stack they really
// have, so that a recursion too deep for it is the run's error, not a crash.
const fitStackKb = (() => {
  if (deepStack) return STACK_KB * 0.9;
  const kb = Number(String(spawnSync("/bin/sh", ["-c", "ulimit -s"]).stdout).trim());
  return Number.isFinite(kb) && kb > 0 ? Math.floor(kb * 0.75) : 0;
})();

function runHost(cmd, cmdArgs, env) {
  let args = [cmd, ...cmdArgs];
  if (deepStack) args = ["/bin/sh", "-c", 'ulimit -s ' + STACK_KB + ' && exec "$@"', "sh", ...args];
  // A run that does not end (a regex the host's backtracking engine cannot
  // finish) is a failure with a reason, not a hung test.
  return runInPlace(args[0], args.slice(1), { ...hostEnv, ...env }, 120000);
}

if (host === "node") {
  await runHost(process.execPath, [...(fitStackKb ? ["--stack-size=" + fitStackKb] : []), jsCached, ...rest], {});
} else if (host === "bun") {
  await runHost(path.join(modules, "@oven/bun-linux-x64/bin/bun"), [tsFile, ...rest], fitStackKb ? { BUN_JSC_maxPerThreadStackUsage: String(fitStackKb * 1000) } : {});
} else if (host === "deno") {
  const v8 = fitStackKb ? ["--v8-flags=--stack-size=" + fitStackKb] : [];
  await runHost(path.join(modules, "@deno/linux-x64-glibc/deno"), ["run", "--quiet", "--allow-env", "--allow-read", "--allow-write", "--allow-run", ...v8, tsFile, ...rest], {
    DENO_DIR: path.join(cache, "deno"),
    NO_COLOR: "1",
  });
} else if (host === "web") {
  const { runInBrowser } = await import("./ts-ombrix-web.mjs");
  const r = await runInBrowser(modules, jsCached, work);
  // The page's output reaches standard output here, and fails as the other
  // hosts' writes fail: a closed pipe quietly with SIGPIPE's status, any
  // other error reported.
  const writeAll = (fd, b) => {
    for (let off = 0; off < b.length; ) {
      try {
        off += fs.writeSync(fd, b, off, b.length - off);
      } catch (e) {
        if (e && e.code === "EAGAIN") continue;
        if (e && e.code === "EPIPE") process.exit(141);
        if (fd !== 1) process.exit(2);
        const texts = { ENOSPC: "No space left on device", EIO: "Input/output error", EBADF: "Bad file descriptor" };
        try {
          fs.writeSync(2, "ombrix: standard output: " + (texts[e.code] ?? e.code) + "\n");
        } catch {}
        process.exit(2);
      }
    }
  };
  for (const [fd, b] of r.parts) writeAll(fd, b);
  process.exit(r.status);
} else {
  refuse("unknown host " + host);
}

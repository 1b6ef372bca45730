// The prelude's power against the bits the x86-64 C library's pow gives:
// the rows of tests/wasm/pow.c (powers where another pow is one unit in the
// last place off, and the special cases), run through rt_pow on node, bun
// and deno; and lib/codegen/ts/prelude/pow_data.ts against what
// tools/gen-ts-pow-tables writes from wasi-libc, where clang has it.
// pow_bits.mjs OMBRIX NODE_MODULES
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { preludeText } from "./prelude_text.mjs";

const [ombrix, modules] = process.argv.slice(2);
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "../..");
const ts = (await import(path.join(modules, "typescript/lib/typescript.js"))).default;

// C's hexadecimal floating literals, INFINITY and NAN, as JS source.
function jsDouble(c) {
  const m = /^(-?)(INFINITY|NAN|0x([0-9a-f]+)(?:\.([0-9a-f]*))?p([-+][0-9]+))$/.exec(c);
  if (!m) throw new Error("no double: " + c);
  if (m[2] === "INFINITY") return m[1] + "Infinity";
  if (m[2] === "NAN") return m[1] ? "RT_NAN_NEG" : "RT_NAN_POS";
  const frac = m[4] || "";
  return m[1] + "(0x" + m[3] + frac + " * 2 ** (" + (Number(m[5]) - 4 * frac.length) + "))";
}
const rows = [];
for (const line of fs.readFileSync(path.join(root, "tests/wasm/pow.c"), "latin1").split("\n")) {
  const m = /^\s*\{([^,]+), ([^,]+), 0x([0-9a-f]{16})ULL\},$/.exec(line);
  if (m) rows.push("[" + jsDouble(m[1]) + ", " + jsDouble(m[2]) + ', "' + m[3] + '"]');
}
let failed = rows.length < 60;
if (failed) console.log("only " + rows.length + " rows read from tests/wasm/pow.c");
const check = `
const bpRows: [number, number, string][] = [${rows.join(",\n")}];
const bpF = new Float64Array(1);
const bpW = new Uint32Array(bpF.buffer);
let bpBad = 0;
for (const [x, y, want] of bpRows) {
  bpF[0] = rt_pow(x, y);
  const got = bpW[1].toString(16).padStart(8, "0") + bpW[0].toString(16).padStart(8, "0");
  if (got !== want) {
    console.log(x + " ^ " + y + ": want " + want + ", got " + got);
    bpBad++;
  }
}
console.log(bpBad ? "differ" : "same");
`;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ts-pow-bits-"));
try {
  for (const host of ["node", "bun", "deno"]) {
    const prelude = preludeText(ombrix, host, ["BEGIN { }"]);
    if (prelude === null) {
      failed = true;
      continue;
    }
    const file = path.join(work, host + ".ts");
    fs.writeFileSync(file, prelude + check, "latin1");
    let run;
    if (host === "node") {
      const js = ts.transpileModule(fs.readFileSync(file, "latin1"), {
        compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ES2022 },
      });
      fs.writeFileSync(path.join(work, "node.mjs"), js.outputText, "latin1");
      run = spawnSync(process.execPath, [path.join(work, "node.mjs")]);
    } else if (host === "bun") {
      run = spawnSync(path.join(modules, "@oven/bun-linux-x64/bin/bun"), [file]);
    } else {
      run = spawnSync(path.join(modules, "@deno/linux-x64-glibc/deno"), ["run", "--quiet", "--allow-env", file], {
        env: { ...process.env, DENO_DIR: path.join(work, "deno"), NO_COLOR: "1" },
      });
    }
    const out = String(run.stdout) + String(run.stderr);
    if (run.status !== 0 || out.trim() !== "same") {
      console.log(host + ":\n" + out);
      failed = true;
    }
  }
  const clang = spawnSync("clang", ["--version"]);
  if (clang.status === 0 && fs.existsSync("/usr/lib/wasm32-wasi/libc.a")) {
    const gen = spawnSync(path.join(root, "tools/gen-ts-pow-tables"), [], { env: { ...process.env, TMPDIR: work } });
    const committed = fs.readFileSync(path.join(root, "lib/codegen/ts/prelude/pow_data.ts"), "latin1");
    if (gen.status !== 0 || String(gen.stdout) !== committed) {
      console.log("tools/gen-ts-pow-tables writes other tables than pow_data.ts holds" + (gen.status ? ": " + gen.stderr : ""));
      failed = true;
    }
  } else {
    console.log("no clang with wasi-libc: the tables are not regenerated");
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);

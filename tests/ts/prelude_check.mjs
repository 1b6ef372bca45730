// Type-checks each host's runtime prelude alone (the module text before the
// main driver) with tsc --strict: prelude_check.mjs OMBRIX NODE_MODULES.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { preludeText } from "./prelude_text.mjs";

const [ombrix, modules] = process.argv.slice(2);
const ts = (await import(path.join(modules, "typescript/lib/typescript.js"))).default;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ts-prelude-"));
let failed = false;
try {
  for (const host of ["bun", "node", "deno", "web"]) {
    // A cryptography call brings in that piece too, where the host has it,
    // and a lambda that waits the piece of waiting function values.
    const waits = "f = lambda() { getline x }";
    const prog = ["--dialect", "dorrik", host === "web" ? "BEGIN { " + waits + " }" : 'BEGIN { x = _crypto_x25519("", ""); ' + waits + " }"];
    const prelude = preludeText(ombrix, host, prog);
    if (prelude === null) {
      failed = true;
      continue;
    }
    const file = path.join(work, host + ".ts");
    fs.writeFileSync(file, prelude, "latin1");
    const program = ts.createProgram([file], {
      strict: true,
      noEmit: true,
      target: ts.ScriptTarget.ES2022,
      module: ts.ModuleKind.ES2022,
      lib: ["lib.es2022.d.ts", "lib.dom.d.ts"],
      types: [],
    });
    const diags = ts.getPreEmitDiagnostics(program);
    if (diags.length > 0) {
      failed = true;
      console.log(host + ":\n" + ts.formatDiagnostics(diags, {
        getCanonicalFileName: (f) => f,
        getCurrentDirectory: () => work,
        getNewLine: () => "\n",
      }));
    }
    if (!prelude.split("\n")[1].endsWith("(target: " + host + ")")) {
      failed = true;
      console.log(host + ": banner names another host: " + prelude.split("\n")[1]);
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);

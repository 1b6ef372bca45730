// The web module, compiled by tsc and imported by node: nothing runs on
// import; ombrix_run over a stream writes through rt_set_output and resolves
// to the status. web_import.mjs OMBRIX NODE_MODULES.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [ombrix, modules] = process.argv.slice(2);
const ts = (await import(path.join(modules, "typescript/lib/typescript.js"))).default;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ts-web-"));

function compile(program, name) {
  const r = spawnSync(ombrix, ["--emit-ts", "--ts-target", "web", program]);
  assert.equal(r.status, 0, r.stderr.toString());
  const js = ts.transpileModule(r.stdout.toString("latin1"), {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ES2022 },
  }).outputText;
  const file = path.join(work, name + ".mjs");
  fs.writeFileSync(file, js, "latin1");
  return pathToFileURL(file).href;
}

function streamOf(text) {
  const bytes = Buffer.from(text, "latin1");
  return new ReadableStream({
    start(c) {
      if (bytes.length) c.enqueue(new Uint8Array(bytes));
      c.close();
    },
  });
}

try {
  const logged = [];
  const log = console.log;
  console.log = (...a) => logged.push(a.join(" "));
  const m = await import(compile('BEGIN { print "x" }', "print"));
  console.log = log;
  assert.deepEqual(logged, [], "nothing runs on import");
  let out = "";
  m.rt_set_output((s) => {
    out += s;
  });
  assert.equal(await m.ombrix_run(streamOf("")), 0);
  assert.equal(out, "x\n");

  // Input as bytes, an exit status, END after exit.
  const m2 = await import(compile('{ n += length($0) } END { print n, NR; exit 3 }', "input"));
  let out2 = "";
  m2.rt_set_output((s) => {
    out2 += s;
  });
  assert.equal(await m2.ombrix_run(streamOf("caf\xc3\xa9\nab")), 3);
  assert.equal(out2, "7 2\n");

  // A run-time error rejects, with the interpreter's text.
  const m3 = await import(compile('BEGIN { printf "%s %s\\n", "a" }', "error"));
  m3.rt_set_output(() => {});
  await assert.rejects(m3.ombrix_run(streamOf("")), (e) => {
    assert.equal(m3.rt_error_text(e), 'ombrix: not enough args in printf(%s %s\n)\n');
    return true;
  });

  // A redirection computed at run time writes where it names standard
  // output or error; any other name stops the run, since the web host has
  // no files, after what was written before it.
  const m4 = await import(compile('BEGIN { o = "/dev/stdout"; e = "/dev/stderr"; f = "out.txt"; print "a" > o; print "b" > e; print "c" > f; print "d" }', "redirect"));
  let out4 = "";
  let err4 = "";
  m4.rt_set_output((s) => {
    out4 += s;
  });
  m4.rt_set_error_output((s) => {
    err4 += s;
  });
  const refused = "ombrix: can't redirect to out.txt (the web host has no files)\n";
  await assert.rejects(m4.ombrix_run(streamOf("")), (e) => {
    assert.equal(m4.rt_error_text(e), refused);
    return true;
  });
  assert.equal(out4, "a\n");
  assert.equal(err4, "b\n" + refused);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}

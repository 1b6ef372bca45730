// Runs a WebAssembly module under node's WASI: `run_wasi.mjs mod.wasm args...`
// starts it as a command (arguments, the environment, "." preopened, its
// exit status as ours); `run_wasi.mjs --reactor mod.wasm export args...`
// initialises it and prints what the named export returns; an argument
// written with a trailing n (2n) is a BigInt, any other a Number, and a
// BigInt result is printed with its n.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const argv = process.argv.slice(2);
const reactor = argv[0] === '--reactor';
if (reactor) argv.shift();
const [path, ...rest] = argv;
const wasi = new WASI({
  version: 'preview1',
  args: reactor ? [path] : [path, ...rest],
  env: process.env,
  preopens: { '.': '.' },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
if (reactor) {
  wasi.initialize(instance);
  const [name, ...args] = rest;
  const r = instance.exports[name](...args.map((a) => (a.endsWith('n') ? BigInt(a.slice(0, -1)) : Number(a))));
  console.log(typeof r === 'bigint' ? `${r}n` : String(r));
} else {
  process.exitCode = wasi.start(instance);
}

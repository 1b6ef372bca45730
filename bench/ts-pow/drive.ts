// ---- bench/ts-pow: the prelude's power against Math.pow ----
// "emit IN OUT MODE" writes a power of each pair of IN (doubles, as
// bench/wasm-pow/compare.c makes them) to OUT: MODE "math" is the host's
// Math.pow, "math-nan" Math.pow with the prelude's NaN signs (the power the
// prelude had before its own), "rt" the prelude's rt_pow. "time" prints
// the cost of a call of Math.pow and of rt_pow.
const bpArgs = rt_argv();
const bpFs: any = await import("node:fs");
function bpRead(path: string): Float64Array {
  const b: Uint8Array = bpFs.readFileSync(path);
  return new Float64Array(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
}
if (bpArgs[0] === "emit") {
  const raw = bpRead(bpArgs[1]);
  const words = new Uint32Array(raw.buffer);
  // A NaN read from a typed array may lose its sign (JavaScriptCore): the
  // inputs' NaNs are made by negation, as the prelude makes its own.
  const xy: number[] = [];
  for (let k = 0; k < raw.length; k++) {
    const v = raw[k];
    xy.push(v === v ? v : words[2 * k + 1] >>> 31 ? RT_NAN_NEG : RT_NAN_POS);
  }
  const out = new Float64Array(raw.length / 2);
  const mode = bpArgs[3];
  if (mode === "math") for (let i = 0; i < out.length; i++) out[i] = Math.pow(xy[2 * i], xy[2 * i + 1]);
  else if (mode === "math-nan")
    for (let i = 0; i < out.length; i++) out[i] = rt_nan_of(Math.pow(xy[2 * i], xy[2 * i + 1]), xy[2 * i], xy[2 * i + 1]);
  else for (let i = 0; i < out.length; i++) out[i] = rt_pow(xy[2 * i], xy[2 * i + 1]);
  bpFs.writeFileSync(bpArgs[2], new Uint8Array(out.buffer));
} else if (bpArgs[0] === "time") {
  // The loop of compare.c's "time", two million calls a round; the best of
  // five rounds, after a warm-up round.
  const n = 2000000;
  const best = [Infinity, Infinity];
  const sums = [0, 0];
  for (let round = 0; round < 6; round++) {
    for (let k = 0; k < 2; k++) {
      let s = 0;
      const t0 = performance.now();
      if (k === 0) for (let i = 1; i <= n; i++) s += Math.pow(i * 1.0001, (i & 7) + 0.5);
      else for (let i = 1; i <= n; i++) s += rt_pow(i * 1.0001, (i & 7) + 0.5);
      const ns = ((performance.now() - t0) * 1e6) / n;
      if (round > 0 && ns < best[k]) best[k] = ns;
      sums[k] = s;
    }
  }
  console.log("Math.pow " + best[0].toFixed(1) + " ns, rt_pow " + best[1].toFixed(1) + " ns a call" + (sums[0] === sums[1] ? "" : " (sums differ)"));
}

// The runtime prelude of one host's module: the text `ombrix --emit-ts`
// writes before its main driver, or null (with the reason printed) when no
// module came out.
import { spawnSync } from "node:child_process";

export function preludeText(ombrix, host, program) {
  const r = spawnSync(ombrix, ["--emit-ts", "--ts-target", host, ...program]);
  const text = r.stdout.toString("latin1");
  const cut = text.indexOf("// ---- ombrix --emit-ts main driver");
  if (r.status !== 0 || cut < 0) {
    console.log(host + ": no module (status " + r.status + ")");
    return null;
  }
  return text.slice(0, cut);
}

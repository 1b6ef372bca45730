// The web host of ts-ombrix: the compiled module served on a loopback port
// to a page in headless Chromium (through playwright-core); the page hands
// standard input to ombrix_run as a ReadableStream and reads back the output
// bytes, the error text and the status.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const page = `<!doctype html><meta charset="utf-8"><script type="module">
window.ombrixRun = async () => {
  const m = await import("/module.mjs");
  // Output and error text in the order they were written.
  const parts = [];
  const put = (fd) => (s) => {
    if (parts.length > 0 && parts[parts.length - 1][0] === fd) parts[parts.length - 1][1] += s;
    else parts.push([fd, s]);
  };
  m.rt_set_output(put(1));
  m.rt_set_error_output(put(2));
  // Standard input arrives chunk by chunk from the runner, only as the
  // program reads it (no chunk is asked for ahead).
  const stream = new ReadableStream({
    async pull(c) {
      const b64 = await window.ombrixReadChunk();
      if (b64 === null) { c.close(); return; }
      const bin = atob(b64);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      c.enqueue(bytes);
    },
  }, { highWaterMark: 0 });
  let status = 0;
  try {
    status = await m.ombrix_run(stream);
  } catch (e) {
    // A run's failure is already on the error output, ahead of the rest.
    const text = m.rt_error_text(e);
    const last = parts.length > 0 ? parts.findLast((p) => p[0] === 2) : undefined;
    if (last === undefined || !last[1].endsWith(text)) put(2)(text);
    status = 2;
  }
  return { parts: parts.map(([fd, s]) => [fd, btoa(s)]), status };
};
window.ombrixReady = true;
</script>`;

// The interpreter recurses as deep as its 512 MiB stack allows: the page's
// engine gets a stack as deep when the system lets the limit be raised (the
// browser started through a shell that raises it, its script engine told to
// use it).
const STACK_KB = 1000000;
export async function runInBrowser(modules, jsFile, work) {
  let browserPath = "/usr/bin/chromium";
  let browserArgs = [];
  if (work && (await import("node:child_process")).spawnSync("/bin/sh", ["-c", "ulimit -s " + STACK_KB]).status === 0) {
    browserPath = path.join(work, "chromium");
    fs.writeFileSync(browserPath, '#!/bin/sh\nulimit -s ' + STACK_KB + ' && exec /usr/bin/chromium "$@"\n', { mode: 0o700 });
    browserArgs = ["--js-flags=--stack-size=" + Math.floor(STACK_KB * 0.9)];
  }
  // Standard input is read when the page asks, never ahead: a program that
  // reads none leaves it to the next reader, as the interpreter does.
  const readChunk = async () => {
    const buf = Buffer.alloc(65536);
    for (;;) {
      try {
        const n = fs.readSync(0, buf, 0, buf.length, null);
        return n > 0 ? buf.subarray(0, n) : null;
      } catch (e) {
        if (e && e.code === "EAGAIN") {
          await new Promise((r) => setTimeout(r, 5));
          continue;
        }
        if (e && e.code === "EOF") return null;
        throw e;
      }
    }
  };
  const { chromium } = await import(path.join(modules, "playwright-core/index.mjs"));
  const js = fs.readFileSync(jsFile);
  const server = http.createServer((req, res) => {
    if (req.url === "/module.mjs") {
      res.writeHead(200, { "content-type": "text/javascript" });
      res.end(js);
    } else {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(page);
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const port = server.address().port;
  // A loaded machine can make a browser start slowly or fail to start:
  // waited for generously and tried again, never counted as the program's.
  let browser;
  for (let attempt = 1; ; attempt++) {
    try {
      browser = await chromium.launch({ executablePath: browserPath, args: browserArgs, headless: true, timeout: 120000 });
      break;
    } catch (e) {
      if (attempt >= 3) {
        server.close();
        throw e;
      }
      await new Promise((r) => setTimeout(r, 1000 * attempt));
    }
  }
  try {
    const p = await browser.newPage();
    p.setDefaultTimeout(120000);
    await p.exposeFunction("ombrixReadChunk", async () => {
      const b = await readChunk();
      return b === null ? null : b.toString("base64");
    });
    await p.goto(`http://127.0.0.1:${port}/`);
    await p.waitForFunction(() => window.ombrixReady === true, null, { timeout: 120000 });
    const r = await p.evaluate(() => window.ombrixRun());
    return { parts: r.parts.map(([fd, b]) => [fd, Buffer.from(b, "base64")]), status: r.status };
  } finally {
    await browser.close();
    server.close();
  }
}

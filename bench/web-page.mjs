// The browser page's speed against the native software build, side by
// side in one run (page and native in turn, round after round), with the
// number of processors and the load of the machine:
//
//   1. N = 1000 and N = 2000, two-decimal costs, no pass shown, no report,
//      the answers pasted and chosen as a file: from their handing over to
//      the final screen drawn, against the native software build on one
//      thread (taskset -c, the first processor this process may use)
//      writing to /dev/null;
//   2. N = 300 with every pass shown, pasted, to the final screen, against
//      the same native run;
//   3. in each page run, the longest pause of the page's 10 ms timer from
//      the handing over to the final screen, and the most of the page's
//      JavaScript heap (the main thread's, sampled); once, the N = 4000
//      answers chosen as a file (110 MB), for the same two.
//
//   node bench/web-page.mjs [ROUNDS] [--no-4000]
// Needs the assembled page (build-web/page), build-software/centro,
// Chromium and web/node_modules (as the page's tests do).
import { spawn, execFileSync } from "node:child_process";
import { openSync, closeSync, readFileSync, writeFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { launch, serve, openPage, waitForCursorRow, root } from "../tests/web/browser/harness.mjs";

const args = process.argv.slice(2);
const rounds = Number(args.find((a) => /^\d+$/.test(a)) ?? 3);
const with4000 = !args.includes("--no-4000");
// One thread: the first processor this process may use.
const allowed = /Cpus_allowed_list:\s*(\d+)/.exec(readFileSync("/proc/self/status", "utf8"));
const oneCpu = allowed ? allowed[1] : "0";
const software = join(root, "build-software", "centro");
if (!existsSync(software)) throw new Error(`${software} is not built`);
const folder = mkdtempSync(join(tmpdir(), "centro-bench-"));

function input(n, display) {
  const path = join(folder, `input-${n}-${display ? "passes" : "plain"}.txt`);
  const text = execFileSync("python3", [join(root, "bench", "make_input.py"), String(n), "dec"],
    { encoding: "latin1", maxBuffer: 1 << 30 });
  const lines = text.split("\n");
  lines[2] = display ? "si" : "no";
  writeFileSync(path, lines.join("\n"), "latin1");
  return path;
}

// One native run: seconds from start to exit.
function native(inputPath) {
  return new Promise((resolve, reject) => {
    const stdin = openSync(inputPath, "r"), stdout = openSync("/dev/null", "w");
    const t0 = process.hrtime.bigint();
    const child = spawn("taskset", ["-c", oneCpu, software], { stdio: [stdin, stdout, "inherit"] });
    child.on("error", reject);
    child.on("close", (code) => {
      closeSync(stdin);
      closeSync(stdout);
      if (code !== 0) reject(new Error(`${software} ended with ${code}`));
      else resolve(Number(process.hrtime.bigint() - t0) / 1e9);
    });
  });
}

// One run in the page, the answers pasted or chosen as a file: seconds
// from their handing over to the final screen, the longest pause of the
// page's timer (ms), the most of its JavaScript heap (MB).
async function inPage(browser, url, path, how) {
  const page = await openPage(browser, url);
  const cdp = await page.context().newCDPSession(page);
  await waitForCursorRow(page, "Nodi : ");
  let heap = 0, buffers = 0, sampling = true;
  const sample = (async () => {
    while (sampling) {
      const { usedSize, backingStorageSize = 0 } = await cdp.send("Runtime.getHeapUsage");
      heap = Math.max(heap, usedSize);
      buffers = Math.max(buffers, usedSize + backingStorageSize);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  if (how === "paste") {
    const text = readFileSync(path, "latin1");
    await page.evaluate((t) => window.centroPage.term.paste(t), text);
  } else {
    await page.setInputFiles("#answers", path);
  }
  await page.waitForFunction(() => window.centroPage.shownAt !== undefined, null, { timeout: 1800000, polling: 100 });
  sampling = false;
  await sample;
  const r = await page.evaluate(() => {
    const p = window.centroPage;
    return {
      handed: p.handedAt, ended: p.endedAt, shown: p.shownAt, status: p.status, pause: p.stats.longestPause,
      skipped: p.stats.skippedBytes, times: p.moduleTimes,
    };
  });
  if (r.status !== 0 || page.errors.length) throw new Error(`the page's run failed: ${r.status} ${page.errors}`);
  await page.close();
  if (process.env.CENTRO_BENCH_TRACE) console.error(`${how} ${path}: exit after ${((r.ended - r.handed) / 1000).toFixed(3)} s, drawn ${((r.shown - r.ended) / 1000).toFixed(3)} s later; module ${JSON.stringify(r.times)}`);
  const t = r.times;
  return {
    seconds: (r.shown - r.handed) / 1000, pause: r.pause, heap: heap / 2 ** 20, buffers: buffers / 2 ** 20,
    skipped: r.skipped,
    module: (t.sinceFirstInput - t.inputWait - t.outputWait) / 1000,
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = [
  { name: "N = 1000, no pass shown, pasted", path: input(1000, false), how: "paste", target: 1.3 },
  { name: "N = 1000, no pass shown, chosen as a file", how: "file", target: 1.3 },
  { name: "N = 2000, no pass shown, pasted", path: input(2000, false), how: "paste", target: 1.3 },
  { name: "N = 2000, no pass shown, chosen as a file", how: "file", target: 1.3 },
  { name: "N = 300, every pass shown, pasted", path: input(300, true), how: "paste", target: 1.5 },
];
for (let i = 1; i < runs.length; i++) runs[i].path ||= runs[i - 1].path;
for (const r of runs) Object.assign(r, { page: [], native: [], pause: [], heap: [], buffers: [], skipped: [], module: [] });

const loads = [loadavg()[0]];
const browser = await launch();
const server = await serve();
let big = null;
try {
  for (let i = 0; i < rounds; i++) {
    for (const r of runs) {
      r.native.push(await native(r.path));
      const p = await inPage(browser, server.url, r.path, r.how);
      r.page.push(p.seconds);
      r.pause.push(p.pause);
      r.heap.push(p.heap);
      r.buffers.push(p.buffers);
      r.skipped.push(p.skipped);
      r.module.push(p.module);
      loads.push(loadavg()[0]);
    }
  }
  if (with4000) {
    const path = input(4000, false);
    const nat = await native(path);
    big = { native: nat, ...(await inPage(browser, server.url, path, "file")) };
    loads.push(loadavg()[0]);
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(folder, { recursive: true, force: true });
}

console.log(`${availableParallelism()} processors; load average (1 min) from ${Math.min(...loads).toFixed(1)} ` +
  `to ${Math.max(...loads).toFixed(1)} during the run; medians of ${rounds} rounds, page and native in turn`);
console.log("| Run | Page | Native | Ratio | Target | Module | Page / module | Longest pause | Most heap | With buffers |");
console.log("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |");
const row = (name, page, nat, target, module, pause, heap, buffers) =>
  console.log(`| ${name} | ${page.toFixed(3)} s | ${nat.toFixed(3)} s | ${(page / nat).toFixed(2)} | ${target} | ` +
    `${module.toFixed(3)} s | ${(page / module).toFixed(2)} | ${pause.toFixed(1)} ms | ${heap.toFixed(0)} MB | ` +
    `${buffers.toFixed(0)} MB |`);
for (const r of runs.filter((x) => x.page.length)) {
  row(r.name, median(r.page), median(r.native), `≤ ${r.target}`, median(r.module), Math.max(...r.pause),
    Math.max(...r.heap), Math.max(...r.buffers));
}
if (big) {
  row("N = 4000, no pass shown, chosen as a file (110 MB)", big.seconds, big.native, "pause ≤ 100 ms, heap < 300 MB",
    big.module, big.pause, big.heap, big.buffers);
}
console.log("Page: from the handing over of the answers to the final screen drawn; native: the software build on one " +
  "thread writing to /dev/null; module: the module's own time in the page's worker (from its first input to its " +
  "exit, less its waits for input and for the page to take output); pause: the page's 10 ms timer, from the " +
  "handing over to the final screen; heap: the page's JavaScript heap (main thread), sampled every 100 ms, and " +
  "with its array buffers' memory.");

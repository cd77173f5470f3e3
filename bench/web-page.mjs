// The browser page's speed against the native builds, side by side in one
// run, with the number of processors:
//
//   1. N = 1000, two-decimal costs, no display, no report, in the page with
//      the widget's drawing left out (its writes acknowledged at once),
//      against the native software build on one thread (taskset -c, the
//      first processor this process may use),
//      its output to /dev/null;
//   2. the same run with every prompt shown in the terminal, against the
//      same native run writing to a pipe;
//   3. N = 300 with every pass shown: nothing lost, the longest pause of
//      the page's 10 ms timer, and the last line on screen against the
//      native release build writing to /dev/null.
//
//   node bench/web-page.mjs [ROUNDS]
// Needs the assembled page (build-web/page), build-software/centro and
// build/centro, Chromium and web/node_modules (as the page's tests do).
import { spawn, execFileSync } from "node:child_process";
import { openSync, closeSync, readFileSync, writeFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join } from "node:path";
import { launch, serve, openPage, waitForEnd, root } from "../tests/web/browser/harness.mjs";

const rounds = Number(process.argv[2] || 3);
// One thread: the first processor this process may use.
const allowed = /Cpus_allowed_list:\s*(\d+)/.exec(readFileSync("/proc/self/status", "utf8"));
const oneCpu = allowed ? allowed[1] : "0";
const software = join(root, "build-software", "centro");
const release = join(root, "build", "centro");
for (const program of [software, release]) {
  if (!existsSync(program)) throw new Error(`${program} is not built`);
}
const folder = mkdtempSync(join(tmpdir(), "centro-bench-"));
function input(n, display) {
  const text = execFileSync("python3", [join(root, "bench", "make_input.py"), String(n), "dec"],
    { encoding: "utf8", maxBuffer: 1 << 28 });
  const lines = text.split("\n");
  lines[2] = display ? "si" : "no";
  const path = join(folder, `input-${n}-${display}.txt`);
  writeFileSync(path, lines.join("\n"));
  return { path, text: lines.join("\n") };
}

// One native run: seconds from start to exit.
function native(command, inputPath, toPipe) {
  return new Promise((resolve, reject) => {
    const stdin = openSync(inputPath, "r");
    const stdout = toPipe ? "pipe" : openSync("/dev/null", "w");
    const t0 = process.hrtime.bigint();
    const child = spawn(command[0], command.slice(1), { stdio: [stdin, stdout, "inherit"] });
    if (toPipe) child.stdout.on("data", () => {});
    child.on("error", reject);
    child.on("close", (code) => {
      closeSync(stdin);
      if (!toPipe) closeSync(stdout);
      if (code !== 0) reject(new Error(`${command.join(" ")} ended with ${code}`));
      else resolve(Number(process.hrtime.bigint() - t0) / 1e9);
    });
  });
}

// One run in the page: seconds from the paste of the answers to the exit
// and to the last line on screen, the longest pause of the page's timer.
async function inPage(browser, url, text, drawn) {
  const page = await openPage(browser, url);
  if (!drawn) {
    await page.evaluate(() => {
      const term = window.centroPage.term;
      term.write = (data, done) => { if (done) queueMicrotask(done); };
    });
  }
  const t0 = await page.evaluate((t) => { const t0 = performance.now(); window.centroPage.term.paste(t); return t0; }, text);
  await waitForEnd(page, 600000);
  await page.waitForFunction(() => window.centroPage.shownAt !== undefined);
  const r = await page.evaluate(() => ({
    ended: window.centroPage.endedAt, shown: window.centroPage.shownAt, status: window.centroPage.status,
    pause: window.centroPage.stats.longestPause, errors: 0,
  }));
  if (r.status !== 0 || page.errors.length) throw new Error(`the page's run failed: ${r.status} ${page.errors}`);
  await page.close();
  return { ended: (r.ended - t0) / 1000, shown: (r.shown - t0) / 1000, pause: r.pause };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const big = input(1000, false), passes = input(300, true);
const browser = await launch();
const server = await serve();
const results = { t1n: [], t2n: [], t3n: [], p1: [], p2: [], p3: [], pause: [] };
try {
  for (let i = 0; i < rounds; i++) {
    results.t1n.push(await native(["taskset", "-c", oneCpu, software], big.path, false));
    results.p1.push((await inPage(browser, server.url, big.text, false)).ended);
    results.t2n.push(await native(["taskset", "-c", oneCpu, software], big.path, true));
    results.p2.push((await inPage(browser, server.url, big.text, true)).shown);
    results.t3n.push(await native([release], passes.path, false));
    const p3 = await inPage(browser, server.url, passes.text, true);
    results.p3.push(p3.shown);
    results.pause.push(p3.pause);
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(folder, { recursive: true, force: true });
}
const m = Object.fromEntries(Object.entries(results).map(([k, v]) => [k, median(v)]));
const row = (name, page, nat, target) =>
  `| ${name} | ${page.toFixed(3)} s | ${nat.toFixed(3)} s | ${(page / nat).toFixed(2)} | ${target} |`;
console.log(`${availableParallelism()} processors; medians of ${rounds} rounds, each side in turn`);
console.log("| Run | Page | Native | Ratio | Target |");
console.log("| --- | --- | --- | --- | --- |");
console.log(row("1. N = 1000, no display, no report (page: drawing left out; native: software build, one thread, to /dev/null)", m.p1, m.t1n, "≤ 1.3"));
console.log(row("2. the same, every prompt shown (native: software build, one thread, to a pipe)", m.p2, m.t2n, "≤ 2"));
console.log(row("3. N = 300, every pass shown, to the last line on screen (native: release build to /dev/null)", m.p3, m.t3n, "≤ 8"));
console.log(`longest pause of the page's 10 ms timer in run 3: ${Math.max(...results.pause).toFixed(1)} ms (target ≤ 100 ms)`);

// The picture of a run in the browser page, at N = 1000, 2000 and 4000 (a
// matrix file of semicolons and decimal commas, no report, no passes shown),
// side by side in one run: how long the worker took to finish its reading
// of the final screen once the run has ended (the final screen shown: the
// worker waits for it), how long the page then took to draw the picture,
// the longest pause of a 10 ms timer of the page in that time, and the
// page's JS heap then.
//
//   node bench/web-picture.mjs [N...]
// Needs the assembled page (build-web/page), Chromium and web/node_modules
// (as the page's tests do).
import { writeFileSync, mkdtempSync, rmSync, openSync, writeSync, closeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { serve, root } from "../tests/web/browser/harness.mjs";

const sizes = process.argv.slice(2).map(Number);
if (!sizes.length) sizes.push(1000, 2000, 4000);
const { chromium } = createRequire(join(root, "web", "package.json"))("playwright-core");
const folder = mkdtempSync(join(tmpdir(), "centro-picture-"));

// Costs with up to two decimals (a decimal comma), zero on the diagonal.
function matrixFile(n) {
  const path = join(folder, `costs-${n}.csv`);
  const fd = openSync(path, "w");
  let x = 2027;
  for (let i = 0; i < n; i++) {
    const row = new Array(n);
    for (let j = 0; j < n; j++) {
      x = (x * 1103515245 + 12345) % 2147483648;
      row[j] = i === j ? "0" : `${1 + ((x >> 8) % 400)},${String((x >> 4) % 100).padStart(2, "0")}`;
    }
    writeSync(fd, row.join(";") + "\r\n");
  }
  closeSync(fd);
  return path;
}

const browser = await chromium.launch({
  executablePath: execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim(),
  headless: true,
  args: ["--headless", "--disable-gpu", "--enable-precise-memory-info", "--no-first-run", "--js-flags=--expose-gc"],
});
const server = await serve();
try {
  console.log("N\tfinish in worker (ms)\tdrawing (ms)\tlongest pause (ms)\tJS heap (MB)\tafter a collection (MB)\taggregated");
  for (const n of sizes) {
    const path = matrixFile(n);
    const context = await browser.newContext({ locale: "it-IT", viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
    await page.setInputFiles("#matrix-file", path);
    await page.waitForSelector(".matrix-questions:not([hidden])", { timeout: 120000 });
    await page.evaluate(() => {
      window.benchTicks = [];
      setInterval(() => window.benchTicks.push(performance.now()), 10);
    });
    await page.click("#matrix-run");
    await page.waitForFunction(() => window.centroPage.pictureAt, null, { timeout: 600000, polling: 100 });
    await page.waitForTimeout(300);
    const m = await page.evaluate(() => {
      const p = window.centroPage;
      // From the picture's arrival (the worker's finish after the final
      // screen was shown) to 0.2 s after it was drawn.
      const from = p.pictureAt - p.pictureDrawing;
      const ticks = window.benchTicks.filter((t) => t >= from - 20);
      let pause = 0;
      for (let k = 1; k < ticks.length && ticks[k - 1] <= p.pictureAt + 200; k++) pause = Math.max(pause, ticks[k] - ticks[k - 1]);
      return {
        finishing: p.picture.finishing, show: p.pictureDrawing, pause,
        heap: performance.memory.usedJSHeapSize / 1e6, block: p.picture.block,
        kept: (window.gc && window.gc(), performance.memory.usedJSHeapSize / 1e6),
      };
    });
    console.log(`${n}\t${m.finishing}\t${m.show.toFixed(0)}\t${m.pause.toFixed(0)}\t${m.heap.toFixed(0)}\t${m.kept.toFixed(0)}\t${m.block > 1 ? `blocks of ${m.block}` : "no"}`);
    await context.close();
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(folder, { recursive: true, force: true });
}

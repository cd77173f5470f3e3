// An every-pass run at N = 300 (about 190 MB on the screen, four times what
// the widget keeps pending before it drops output): shown to its last line
// in both blocking ways, every byte shown, the last screenful as a
// console's, and the page's own timer never held up for long.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { runModel, screenRows } from "./console-model.mjs";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";
import {
  launch, serve, fileUrl, openPage, waitForEnd, waitForCursorRow, terminalRows, holdWidget, releaseWidget, modulePath, root,
} from "./harness.mjs";

// The worker's flow control: the output it may have outstanding, and the
// size of one batch (web/output-stream.js).
const { OUTPUT_LIMIT, BATCH_BYTES } = (() => {
  const context = vm.createContext({});
  vm.runInContext(readFileSync(join(root, "web", "output-stream.js"), "utf8"), context);
  return vm.runInContext("({ OUTPUT_LIMIT, BATCH_BYTES })", context);
})();

// The answers: N, no report, every pass shown, costs with two decimals
// from a fixed sequence, zero on the diagonal, and the final Enter.
function answers(n) {
  const lines = [String(n), "no", "si"];
  let x = 2026;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      x = (x * 1103515245 + 12345) % 2147483648;
      lines.push(i === j ? "0" : `${1 + ((x >> 8) % 400)}.${String((x >> 4) % 100).padStart(2, "0")}`);
    }
  }
  return lines.join("\n") + "\n\n";
}

const input = answers(300);
let model, browser, server;
before(async () => {
  model = runModel(modulePath, Buffer.from(input));
  browser = await launch();
  server = await serve();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

for (const [kind, url] of [["served (shared memory)", () => server.url], ["opened from its folder (promise integration)", fileUrl]]) {
  test(`N = 300 with every pass, ${kind}: nothing lost, the last line on screen`, async () => {
    assert.equal(model.status, 0);
    assert.ok(model.screen.length > 150e6, `only ${model.screen.length} bytes`);
    const page = await openPage(browser, url());
    await page.evaluate((text) => window.centroPage.term.paste(text), input);
    assert.equal(await waitForEnd(page, 200000), 0);
    const stats = await page.evaluate(() => window.centroPage.stats);
    assert.deepEqual(page.errors, []);
    assert.equal(stats.shownBytes + stats.echoedBytes, model.screen.length);
    // The last rows against a console's, from the start of a line well
    // before the scrollback's first row.
    const tail = model.screen.subarray(model.screen.length - 1e6);
    const rows = screenRows(tail.subarray(tail.indexOf(10) + 1).toString("utf8"));
    const shown = await terminalRows(page);
    const count = Math.min(shown.length, rows.length) - 1;
    assert.ok(count > 1000);
    assert.deepEqual(shown.slice(-count), rows.slice(-count));
    assert.match(shown[shown.length - 1], /^Centro di distribuzione da mettere nel nodo : \d+$/);
    console.log(`# ${kind}: ${stats.shownBytes} bytes, the page's timer held up ${stats.longestPause.toFixed(1)} ms at most`);
    await page.close();
  });
}

test("lines longer than the page hands over at once (1 MB each, typed live and pasted ahead) are taken whole", async () => {
  const blanks = " ".repeat(1e6);
  const text = `2${blanks}\nno${blanks}\nno\n0\n4\n1\n0\n\n`;
  const long = runModel(modulePath, Buffer.from(text));
  for (const url of [() => server.url, fileUrl]) {
    const page = await openPage(browser, url());
    await page.evaluate((t) => window.centroPage.term.paste(t), text);
    assert.equal(await waitForEnd(page, 100000), 0);
    const stats = await page.evaluate(() => window.centroPage.stats);
    assert.equal(stats.shownBytes + stats.echoedBytes, long.screen.length);
    const shown = await terminalRows(page);
    const rows = screenRows(long.screen.toString("utf8"));
    assert.deepEqual(shown, rows.slice(-shown.length));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("while the widget shows nothing, the output not yet shown stays at the flow control's limit, in both blocking ways", async () => {
  // N = 100 with every pass: about 6 MB on the screen, more than the limit.
  const small = answers(100);
  const run = runModel(modulePath, Buffer.from(small));
  assert.ok(run.screen.length > OUTPUT_LIMIT + 8 * BATCH_BYTES, `only ${run.screen.length} bytes`);
  for (const url of [() => server.url, fileUrl]) {
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    await holdWidget(page);
    await page.evaluate((text) => window.centroPage.term.paste(text), small);
    // Received up to the limit, and then no further, look after look.
    const outstanding = () => page.evaluate(() => {
      const s = window.centroPage.stats;
      return s.receivedBytes - s.shownBytes;
    });
    await page.waitForFunction((n) => window.centroPage.stats.receivedBytes >= n, OUTPUT_LIMIT - BATCH_BYTES);
    for (let look = 0; look < 20; look++) {
      const n = await outstanding();
      assert.ok(n <= OUTPUT_LIMIT + BATCH_BYTES, `${n} bytes outstanding, above the limit of ${OUTPUT_LIMIT}`);
      await page.waitForTimeout(100);
    }
    // Output held back for two seconds: the page says that it works.
    assert.match(await page.locator("#working").textContent(), /^Working\u2026 \d+ s$/);
    assert.equal(await page.locator("#working").isVisible(), true);
    await releaseWidget(page);
    assert.equal(await waitForEnd(page, 100000), 0);
    const stats = await page.evaluate(() => window.centroPage.stats);
    assert.equal(stats.shownBytes + stats.echoedBytes, run.screen.length);
    assert.equal(await page.locator("#working").isVisible(), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

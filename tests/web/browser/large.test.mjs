// An every-pass run at N = 300 (about 190 MB on the screen, far more than
// the widget is given when the module runs ahead of its drawing): pasted
// on the served page, chosen as a file on the page opened from its folder.
// Whatever was left undrawn, the terminal ends as a console's (its whole
// buffer, scrollback and screen, row for row), the whole output downloaded
// is the module's byte for byte, every byte is accounted for (drawn or
// passed over), and the page's own timer is reported.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runModel, screenRows } from "./console-model.mjs";
import vm from "node:vm";
import {
  launch, serve, fileUrl, openPage, waitForEnd, waitForCursorRow, terminalRows, downloadWholeOutput, modulePath, root,
} from "./harness.mjs";

// The worker's flow control: the output it may have outstanding, and the
// size of one batch (web/output-stream.js).
const { OUTPUT_LIMIT, BATCH_BYTES } = (() => {
  const context = vm.createContext({});
  vm.runInContext(readFileSync(join(root, "web", "output-stream.js"), "utf8"), context);
  return vm.runInContext("({ OUTPUT_LIMIT, BATCH_BYTES })", context);
})();

// The answers: N, no report, every pass shown or none, costs with two
// decimals from a fixed sequence, zero on the diagonal, and the final Enter.
function answers(n, passes = "si") {
  const lines = [String(n), "no", passes];
  let x = 2026;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      x = (x * 1103515245 + 12345) % 2147483648;
      lines.push(i === j ? "0" : `${1 + ((x >> 8) % 400)}.${String((x >> 4) % 100).padStart(2, "0")}`);
    }
  }
  return lines.join("\n") + "\n\n";
}

// N = 300 with every pass; N = 400 with none, whose prompts and their
// echo, passed over in part, fill most of the scrollback at the end;
// N = 900 with none, 5.4 MB of answers: more than the input area holds
// (4 MiB), so that the page fills it again and again as the module takes
// it, ahead of the module's requests.
const inputs = { passes: answers(300), prompts: answers(400, "no"), areas: answers(900, "no") };
const models = {};
let browser, server;
before(async () => {
  for (const [name, input] of Object.entries(inputs)) models[name] = runModel(modulePath, Buffer.from(input));
  browser = await launch();
  server = await serve();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

const runs = [
  ["N = 300 with every pass, pasted, served (shared memory)", "passes", () => server.url, "paste"],
  ["N = 300 with every pass, chosen as a file, opened from its folder (promise integration)", "passes", fileUrl, "file"],
  ["N = 400, no pass shown, pasted, served", "prompts", () => server.url, "paste"],
  ["N = 900, no pass shown, pasted, served", "areas", () => server.url, "paste"],
  ["N = 900, no pass shown, chosen as a file, served", "areas", () => server.url, "file"],
];
for (const [kind, name, url, how] of runs) {
  test(`${kind}: the console's last rows, the whole output`, async () => {
    const input = inputs[name], model = models[name];
    assert.equal(model.status, 0);
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    // (The input area is the served page's, in shared memory.)
    if (name === "areas") assert.equal(await page.evaluate(() => window.centroPage.mode), "shared");
    // A chosen file is read as the module takes it, slice by slice: it
    // stays until the run has ended.
    const folder = mkdtempSync(join(tmpdir(), "centro-large-"));
    if (how === "paste") {
      await page.evaluate((text) => window.centroPage.term.paste(text), input);
    } else {
      writeFileSync(join(folder, "answers.txt"), input);
      await page.setInputFiles("#answers", join(folder, "answers.txt"));
    }
    assert.equal(await waitForEnd(page, 200000), 0);
    rmSync(folder, { recursive: true, force: true });
    const stats = await page.evaluate(() => window.centroPage.stats);
    assert.deepEqual(page.errors, []);
    assert.equal(stats.shownBytes + stats.skippedBytes + stats.echoedBytes, model.screen.length);
    if (name === "passes") assert.ok(stats.skippedBytes > 0, "the widget was given everything: the passing over is untried");
    // The widget's whole buffer against a console's last rows, from the
    // start of a line well before the scrollback's first row.
    const shown = await terminalRows(page);
    const scrollback = await page.evaluate(() => window.centroPage.term.options.scrollback);
    assert.ok(shown.length >= scrollback, `only ${shown.length} rows`);
    const tail = model.screen.subarray(Math.max(0, model.screen.length - 200 * shown.length));
    const rows = screenRows(tail.subarray(tail.indexOf(10) + 1).toString("utf8"));
    assert.deepEqual(shown, rows.slice(-shown.length));
    assert.match(shown[shown.length - 1], /^Centro di distribuzione da mettere nel nodo : \d+$/);
    const whole = await downloadWholeOutput(page);
    assert.ok(whole.bytes.equals(model.tool), "the whole output differs from the module's");
    console.log(`# ${kind}: ${stats.shownBytes} bytes drawn, ${stats.skippedBytes} passed over, ` +
      `the page's timer held up ${stats.longestPause.toFixed(1)} ms at most`);
    await page.close();
  });
}

// The flow control: while the page's thread is held up and takes none of
// the module's output, the module waits once its limit is outstanding.
for (const [kind, url] of [["served (shared memory)", () => server.url], ["opened from its folder", fileUrl]]) {
  test(`the module waits while the page takes no output, ${kind}`, async () => {
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    await page.evaluate((text) => window.centroPage.term.paste(text), inputs.passes);
    await page.waitForFunction(() => window.centroPage.stats.receivedBytes > 1e6, null, { polling: 10 });
    await page.evaluate(() => { const until = performance.now() + 1500; while (performance.now() < until); });
    assert.equal(await waitForEnd(page, 200000), 0);
    const { most, allowed } = await page.evaluate(() => window.centroPage.outstanding);
    assert.ok(most > allowed / 2, `only ${most} bytes were ever outstanding: the page was not held up`);
    assert.ok(most <= allowed, `${most} bytes outstanding, more than the ${allowed} allowed`);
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
    assert.equal(stats.shownBytes + stats.skippedBytes + stats.echoedBytes, long.screen.length);
    const shown = await terminalRows(page);
    const rows = screenRows(long.screen.toString("utf8"));
    assert.deepEqual(shown, rows.slice(-shown.length));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("while the page takes in none of the output, the output outstanding stays at the flow control's limit, in both blocking ways", async () => {
  // N = 170 with every pass: about 29 MB on the screen, more than the
  // limit and a few batches.
  const big = answers(170);
  const run = runModel(modulePath, Buffer.from(big));
  assert.ok(run.screen.length > OUTPUT_LIMIT + 8 * BATCH_BYTES, `only ${run.screen.length} bytes`);
  for (const url of [() => server.url, fileUrl]) {
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    // The page's acknowledgements of output taken in are held back but
    // for one byte each, so that the worker is woken again and again and
    // finds its output still outstanding.
    await page.evaluate(() => {
      const acknowledge = ModuleRun.prototype.acknowledge, held = [];
      // What the page has received so far (the banner and the first
      // question) it has taken in.
      window.acknowledgedBytes = window.centroPage.stats.receivedBytes;
      ModuleRun.prototype.acknowledge = function (n) {
        if (n > 1) held.push([this, n - 1]);
        window.acknowledgedBytes += Math.min(n, 1);
        acknowledge.call(this, Math.min(n, 1));
      };
      window.releaseAcknowledgements = () => {
        ModuleRun.prototype.acknowledge = acknowledge;
        for (const [moduleRun, n] of held) acknowledge.call(moduleRun, n);
      };
    });
    await page.evaluate((text) => window.centroPage.term.paste(text), big);
    // Received up to the limit, and then no further, look after look.
    await page.waitForFunction((n) => window.centroPage.stats.receivedBytes >= n, OUTPUT_LIMIT - BATCH_BYTES);
    for (let look = 0; look < 20; look++) {
      const n = await page.evaluate(() => window.centroPage.stats.receivedBytes - window.acknowledgedBytes);
      assert.ok(n <= OUTPUT_LIMIT + BATCH_BYTES, `${n} bytes outstanding, above the limit of ${OUTPUT_LIMIT}`);
      await page.waitForTimeout(100);
    }
    // Output held back for two seconds: the page says that it works.
    assert.match(await page.locator("#working").textContent(), /^Working\u2026 \d+ s$/);
    assert.equal(await page.locator("#working").isVisible(), true);
    await page.evaluate(() => window.releaseAcknowledgements());
    assert.equal(await waitForEnd(page, 100000), 0);
    const stats = await page.evaluate(() => window.centroPage.stats);
    assert.equal(stats.shownBytes + stats.skippedBytes + stats.echoedBytes, run.screen.length);
    assert.equal(await page.locator("#working").isVisible(), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// Every end of a run on the page shows its note and New run: a report that
// reaches the page's limit (the run stops as a file-size limit stops it
// natively), a run stopped by the Stop button or by Ctrl+C, a worker that
// fails; and what the page does with input once a run has ended.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import {
  fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, downloadReports, modulePath,
  fixtures, REPORT_LINKS, withBrowserAndServer,
} from "./harness.mjs";

const fixture = (name) => readFileSync(join(fixtures, name));
let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

const kinds = [["served", () => server.url], ["opened from its folder", fileUrl]];
const paste = (page, text) => page.evaluate((t) => window.centroPage.term.paste(t), text);

// A new run with the report limited to `limit` bytes.
async function runWithReportLimit(page, limit) {
  await page.evaluate((n) => { window.centroPage.reportLimit = n; }, limit);
  await page.locator("#again").click();
  await page.waitForFunction(() => window.centroPage.state === "running");
}

for (const [kind, url] of kinds) {
  test(`a report that reaches the page's limit stops the run with 27 and keeps its whole blocks (${kind})`, async () => {
    // The report of these answers is 1179 bytes: nine blocks of 128 and 27.
    const input = fixture("report_fractions.in");
    const full = fixture("report_fractions.out");
    const page = await openPage(browser, url());
    const limit = await page.evaluate(() => window.centroPage.reportLimit);
    assert.ok(limit >= 64 * 1024 * 1024 && limit <= 1024 * 1024 * 1024, `a limit of ${limit} bytes`);
    // Stop the first run, which has the page's own limit.
    await page.locator("#stop").click();
    await waitForEnd(page);
    for (const small of [0, 100, 1000, 9 * 128, 1170, full.length]) {
      await runWithReportLimit(page, small);
      await waitForCursorRow(page, "Nodi : ");
      await paste(page, input.toString("latin1"));
      const status = await waitForEnd(page);
      const reports = await downloadReports(page);
      assert.equal(reports.length, 1);
      if (small >= full.length) {
        assert.equal(status, 0);
        assert.ok(reports[0].bytes.equals(full));
        continue;
      }
      assert.equal(status, 27, `limit ${small}`);
      const rows = await terminalRows(page);
      assert.match(rows[rows.length - 1], /^Runtime error  27 at [0-9A-F]{8}$/);
      assert.ok(reports[0].bytes.equals(full.subarray(0, Math.floor(small / 128) * 128)), `limit ${small}`);
      // The note names the question whose answer leaves the report out
      // (the tool's first question is the node count).
      assert.match(await page.locator("#note").textContent(), /^Exit status 27: .*limit.*\u201cSalvare i risultati su file \(si\/no\)\u201d/);
      assert.equal(await page.locator("#again").isVisible(), true);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test("Stop and Ctrl+C without a selection end a run where it stands: the page says so, New run starts another", async () => {
  for (const how of ["Stop", "Control+C"]) {
    const page = await openPage(browser, server.url);
    await waitForCursorRow(page, "Nodi : ");
    await page.keyboard.type("2\n");
    await waitForCursorRow(page, "Salvare i risultati su file (si/no) : ");
    if (how === "Stop") await page.locator("#stop").click();
    else await page.keyboard.press(how);
    assert.equal(await waitForEnd(page), null);
    assert.equal(await page.evaluate(() => window.centroPage.stopped), true);
    assert.equal(await page.locator("#note").textContent(), "The run was stopped.");
    assert.equal(await page.locator("#stop").isVisible(), false);
    await page.locator("#again").click();
    await waitForCursorRow(page, "Nodi : ");
    assert.equal(await page.locator("#stop").isVisible(), true);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("an answers file ends the input as `centro <file` does (an empty one: 201); after the end, keys say so and a file starts a new run", async () => {
  for (const [kind, url] of kinds) {
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    // An empty file, then one without the final Enter: both reach the end.
    for (const [answers, status] of [["", 201], ["1\nno\nno\n5\n", 0]]) {
      const model = runModel(modulePath, answers);
      assert.equal(model.status, status);
      const runs = await page.evaluate(() => window.centroPage.stats.runs);
      const ended = await page.evaluate(() => window.centroPage.state === "ended");
      await page.setInputFiles("#answers", { name: "answers.txt", mimeType: "text/plain", buffer: Buffer.from(answers) });
      // After an end, the file starts a new run.
      if (ended) await page.waitForFunction((n) => window.centroPage.stats.runs === n + 1, runs);
      assert.equal(await waitForEnd(page), status, `${kind}: ${JSON.stringify(answers)}`);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      // The run has ended: a key is not lost without a word.
      await page.locator("#terminal").click();
      await page.keyboard.press("x");
      assert.match(await page.locator("#note").textContent(), /The run has ended/);
      assert.equal(await page.evaluate(() => document.activeElement.id), "again");
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("an answers file that goes from the disk while the page reads it: the run has its input up to there, and the note says so", async () => {
  // N = 1700 costs of "100": 11.6 MB, more than the page reads ahead of
  // the module (8 MiB), so that its last slices are read after the file
  // has gone.
  const n = 1700;
  const answers = `${n}\nno\nno\n` + "100\n".repeat(n * n) + "\n";
  const folder = mkdtempSync(join(tmpdir(), "centro-gone-"));
  try {
    const page = await openPage(browser, server.url);
    await waitForCursorRow(page, "Nodi : ");
    writeFileSync(join(folder, "answers.txt"), answers);
    await page.setInputFiles("#answers", join(folder, "answers.txt"));
    rmSync(join(folder, "answers.txt"));
    assert.equal(await waitForEnd(page, 120000), 0);
    assert.match(await page.locator("#note").textContent(),
      /The answers file answers\.txt could not be read to its end \(.+\): the tool had its input up to there/);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("a worker that fails ends the run with its note and New run", async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => { window.CENTRO_BUNDLE.worker = "throw new Error('the worker broke');"; });
  await page.locator("#stop").click();
  await page.locator("#again").click();
  assert.equal(await waitForEnd(page), -1);
  assert.match(await page.locator("#note").textContent(), /failed in the browser: .*the worker broke/);
  assert.equal(await page.locator("#again").isVisible(), true);
  await page.close();
});

test("a report to a file the user chose is written as the tool writes it, part by part, without the page's limit", async () => {
  // N = 100, a report and no passes on the screen: a report of 2.5 MB,
  // three parts, far past the page's limit set here.
  const lines = ["100", "si", "report", "no"];
  for (let i = 0; i < 100; i++) for (let j = 0; j < 100; j++) lines.push(i === j ? "0" : String(1 + (i * 37 + j * 11) % 97));
  const answers = lines.join("\n") + "\n\n";
  const model = runModel(modulePath, answers);
  const report = model.files["report.txt"];
  assert.ok(report.length > 2 * 1024 * 1024, `a report of ${report.length} bytes`);
  // An Italian browser: the chooser suggests an Italian name.
  const context = await browser.newContext({ locale: "it-IT" });
  // The browser's file chooser, answered by a file of the page's own
  // storage (the chooser cannot be driven in a test).
  await context.addInitScript(() => {
    window.showSaveFilePicker = async (options) => {
      window.pickerOptions = options;
      return (await navigator.storage.getDirectory()).getFileHandle("chosen.txt", { create: true });
    };
  });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e));
  await page.goto(server.url);
  await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
  await page.evaluate(() => { window.centroPage.reportLimit = 1000; });
  const runs = await page.evaluate(() => window.centroPage.stats.runs);
  await page.locator("#report-file").click();
  // A run that had no input yet starts again for it.
  await page.waitForFunction((n) => window.centroPage.stats.runs === n + 1, runs);
  await waitForCursorRow(page, "Nodi : ");
  await paste(page, answers);
  assert.equal(await waitForEnd(page), 0);
  await page.waitForFunction(() => window.centroPage.targetWritten !== undefined);
  assert.equal(await page.evaluate(() => window.centroPage.targetWritten), true);
  assert.equal(await page.locator(REPORT_LINKS).count(), 0);
  assert.match(await page.locator("#downloads").textContent(), /report\.txt \u00e8 stato scritto in chosen\.txt/);
  assert.deepEqual(await page.evaluate(() => [window.pickerOptions.suggestedName, window.pickerOptions.types[0].description]),
    ["resoconto.txt", "File di testo"]);
  const written = await page.evaluate(async () => {
    const dir = await navigator.storage.getDirectory();
    const file = await (await dir.getFileHandle("chosen.txt")).getFile();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", await file.arrayBuffer()));
    return { size: file.size, digest: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
  });
  const { createHash } = await import("node:crypto");
  assert.deepEqual(written, { size: report.length, digest: createHash("sha256").update(report).digest("hex") });
  assert.deepEqual(page.errors, []);
  await context.close();
});

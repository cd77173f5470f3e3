// The console's line discipline that the page adds to the widget, the end
// of a run (a stop and its meaning, a new run), the decimal separator of
// the browser's language and a screenshot.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import { exitStatuses } from "../../../web/manual-statuses.mjs";
import {
  fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, holdWidget, releaseWidget,
  modulePath, fixtures, root, REPORT_LINKS, withBrowserAndServer,
} from "./harness.mjs";

let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

const kinds = [["served", () => server.url], ["opened from its folder", fileUrl]];
async function waitForLastRow(page, expected) {
  for (let i = 0; i < 500; i++) {
    const rows = await terminalRows(page);
    if (rows[rows.length - 1] === expected) return;
    await page.waitForTimeout(20);
  }
  throw new Error(`the last row never showed ${expected}`);
}
const paste = (page, text) => page.evaluate((t) => window.centroPage.term.paste(t), text);

test("Backspace erases, also across a wrapped row and over a tab; escape sequences and control keys are ignored", async () => {
  const model = runModel(modulePath, "2\nno\nno\n0\n4\n1\n0\n\n");
  const page = await openPage(browser, fileUrl());
  await waitForCursorRow(page, "Nodi : ");
  for (const key of ["2", "x", "Backspace", "ArrowLeft", "ArrowUp", "Home", "Delete", "F2", "Control+A",
    "Alt+x", "Tab", "y", "Backspace", "Backspace"]) {
    await page.keyboard.press(key);
  }
  await page.keyboard.press("Enter");
  await waitForCursorRow(page, "Salvare i risultati su file (si/no) : ");
  await page.keyboard.type("a".repeat(70));
  for (let i = 0; i < 70; i++) await page.keyboard.press("Backspace");
  await page.keyboard.type("no\n");
  await waitForCursorRow(page, "Mostrare passaggi intermedi (si/no) : ");
  await paste(page, "no\n0\n4\n1\n0\n\n");
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a pasted ESC keeps the line end after it; Backspace typed before the widget has drawn a pasted run erases", async () => {
  // The same bytes piped to the console end with 0 (the ESC is a byte of
  // the answer "no", which is not "si"); the page drops the ESC.
  const escaped = "2\nno\nno\u001b\n0\n1\n1\n0\n\n";
  let model = runModel(modulePath, escaped.replace("\u001b", ""));
  let page = await openPage(browser, server.url);
  await waitForCursorRow(page, "Nodi : ");
  await paste(page, escaped);
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  await page.close();
  // A run pasted but for its last Enter; the module has asked for it
  // while the widget still holds its output: "x", Backspace, Enter.
  const answers = "3\nno\nsi\n0\n1\n2\n1\n0\n3\n2\n3\n0\n";
  model = runModel(modulePath, answers + "\n");
  for (const [kind, url] of kinds) {
    page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    await holdWidget(page);
    await paste(page, answers);
    await page.waitForFunction((n) => {
      const stats = window.centroPage.stats;
      return stats.receivedBytes + stats.echoedBytes === n;
    }, model.screen.length - 2);
    for (const key of ["x", "Backspace", "Enter"]) await page.keyboard.press(key);
    await releaseWidget(page);
    assert.equal(await waitForEnd(page), 0, kind);
    assert.deepEqual(await terminalRows(page), expectedRows(model), kind);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

for (const [kind, url] of kinds) {
  for (const key of ["Control+D", "Control+Z"]) {
    test(`${key} on an empty line is the end of input, elsewhere nothing (${kind})`, async () => {
      // At the node count: 0 nodes; the first answer is then empty and
      // the rest of its line waits for one more line.
      let model = runModel(modulePath, [null, "abc\n", "no\n"]);
      let page = await openPage(browser, url());
      await waitForCursorRow(page, "Nodi : ");
      await page.keyboard.press(key);
      await waitForCursorRow(page, "Nodi : Salvare i risultati su file (si/no) : ");
      await page.keyboard.type("abc\n");
      await waitForCursorRow(page, "Mostrare passaggi intermedi (si/no) : ");
      await page.keyboard.type("no\n");
      assert.equal(await waitForEnd(page), model.status);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      await page.close();
      // Within a line it is ignored; at the final pause it ends the run.
      model = runModel(modulePath, ["1\nno\nno\n5\n", null]);
      page = await openPage(browser, url());
      await waitForCursorRow(page, "Nodi : ");
      await page.keyboard.press("1");
      await page.keyboard.press(key);
      await page.keyboard.type("\nno\nno\n5\n");
      await waitForLastRow(page, "Centro di distribuzione da mettere nel nodo : 1");
      await page.keyboard.press(key);
      assert.equal(await waitForEnd(page), 0);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
}

// The page tells a stop's meaning in the manual page's words where they
// fit the browser, and in its own where the browser differs: a report's
// name with a folder, a name too long for the page's folder.
test("a run stop: its line stays, the page tells its meaning, a new run starts", async () => {
  const manual = exitStatuses(readFileSync(join(root, "doc", "centro.1.in"), "utf8"), "EXIT STATUS");
  const meaning = (status) => manual.find((e) => e.status === String(status)).text;
  for (const [answers, status, note] of [
    ["x\n", 106, (text) => assert.equal(text, `Exit status 106: ${meaning(106)}`)],
    ["1\nsi\nsub/r\nno\n5\n", 2, (text) => {
      assert.match(text, /^Exit status 2: The report's name holds a folder \(a “\/”\)\..* Type a name without “\/”/);
      assert.doesNotMatch(text, /prlimit|pipe|Linux/);
    }],
    [`1\nsi\n${"a".repeat(300)}\nno\n5\n`, 36, (text) => assert.match(text, /^Exit status 36: .*at most 255 bytes/)],
  ]) {
    const model = runModel(modulePath, answers);
    assert.equal(model.status, status);
    const page = await openPage(browser, server.url);
    await waitForCursorRow(page, "Nodi : ");
    await paste(page, answers);
    assert.equal(await waitForEnd(page), status);
    const rows = await terminalRows(page);
    assert.deepEqual(rows, expectedRows(model));
    assert.match(rows[rows.length - 1], new RegExp(`^Runtime error ${String(status).padStart(3)} at [0-9A-F]{8}$`));
    note(await page.locator("#note").textContent());
    assert.equal(await page.locator(REPORT_LINKS).count(), 0);
    await page.locator("#again").click();
    await page.waitForFunction(() => window.centroPage.state === "running");
    await waitForCursorRow(page, "Nodi : ");
    assert.equal((await terminalRows(page)).length, 10);
    assert.equal(await page.locator("#note").textContent(), "");
    await page.close();
  }
});

test("the decimal separator is the browser language's: it-IT and en-US", async () => {
  const input = readFileSync(join(fixtures, "console_fractions.in"));
  for (const [locale, separator, url] of [["it-IT", ",", fileUrl], ["en-US", ".", () => server.url], ["it-IT", ",", () => server.url]]) {
    const model = runModel(modulePath, input, { separator });
    const page = await openPage(browser, url(), { locale });
    assert.equal(await page.evaluate(() => window.centroPage.separator), separator);
    await waitForCursorRow(page, "Nodi : ");
    await paste(page, input.toString("utf8"));
    assert.equal(await waitForEnd(page), 0);
    const rows = await terminalRows(page);
    assert.deepEqual(rows, expectedRows(model));
    assert.ok(rows.some((r) => r.includes(`0${separator}95`)), `no cost with "${separator}"`);
    await page.close();
  }
});

test("a screenshot of the terminal after a run is not blank", async () => {
  const page = await openPage(browser, server.url);
  await paste(page, readFileSync(join(fixtures, "console_fractions.in"), "utf8"));
  await waitForEnd(page);
  const png = await page.locator("#terminal").screenshot();
  // Count the pixels unlike the background, in the page itself.
  const share = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    const px = g.getImageData(0, 0, image.width, image.height).data;
    let unlike = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (Math.abs(px[i] - px[0]) + Math.abs(px[i + 1] - px[1]) + Math.abs(px[i + 2] - px[2]) > 96) unlike++;
    }
    return unlike / (px.length / 4);
  }, png.toString("base64"));
  assert.ok(share > 0.01, `only ${(share * 100).toFixed(2)}% of the pixels show anything`);
  await page.close();
});

// The keys of the terminal as a user of a terminal in a browser expects
// them: Ctrl+V pastes, Ctrl+C copies the selection with the tool's tabs,
// Escape leaves the terminal while Tab and Shift+Tab stay in the answer,
// keys typed while the page loads are kept in order, and leaving a run
// that has been given input asks first.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import {
  fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, modulePath, fixtures,
  withBrowserAndServer,
} from "./harness.mjs";

let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

const clipboard = { permissions: ["clipboard-read", "clipboard-write"] };
const readClipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

test("Ctrl+V pastes the clipboard's answers; Ctrl+C and Ctrl+Shift+C copy the selection with the tool's tabs", async () => {
  const input = readFileSync(join(fixtures, "console_fractions.in"), "utf8");
  const model = runModel(modulePath, input);
  const page = await openPage(browser, server.url, clipboard);
  await waitForCursorRow(page, "Nodi : ");
  await page.evaluate((t) => navigator.clipboard.writeText(t), input);
  await page.keyboard.press("Control+V");
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  // The whole screen, copied: the console's text, its tabs kept (the
  // widget's own selection text has blanks instead).
  const screenText = model.screen.toString("utf8").replace(/\r\n/g, "\n").replace(/\s+$/, "");
  assert.ok(screenText.includes("\t"));
  for (const key of ["Control+C", "Control+Shift+C"]) {
    await page.evaluate(() => navigator.clipboard.writeText(""));
    await page.evaluate(() => { window.centroPage.term.selectAll(); window.centroPage.term.focus(); });
    await page.keyboard.press(key);
    assert.equal((await readClipboard(page)).replace(/\s+$/, ""), screenText, key);
  }
  // One matrix row from its first field's text to the row's end.
  const rows = await terminalRows(page);
  const y = rows.findIndex((r) => r.startsWith("Matrice dei minimi Costi")) + 2;
  const line = screenText.split("\n")[y];
  assert.ok(line.startsWith("\t"));
  await page.evaluate((row) => { window.centroPage.term.select(8, row, 92); window.centroPage.term.focus(); }, y);
  await page.keyboard.press("Control+C");
  assert.equal(await readClipboard(page), line.slice(1));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a copied matrix wider than the terminal keeps its tabs, its wrapped rows joined again", async () => {
  // N = 15: rows of 15 fields and a sum pass the 100 columns; one field
  // reaches the last column by a tab that found no stop left.
  const lines = ["15", "no", "no"];
  for (let i = 0; i < 15; i++) for (let j = 0; j < 15; j++) lines.push(i === j ? "0" : String(100 + (i * 7 + j * 13) % 900) + ".25");
  const input = lines.join("\n") + "\n\n";
  const model = runModel(modulePath, input);
  const page = await openPage(browser, server.url, clipboard);
  await waitForCursorRow(page, "Nodi : ");
  await page.evaluate((t) => window.centroPage.term.paste(t), input);
  assert.equal(await waitForEnd(page), 0);
  const text = model.screen.toString("utf8").replace(/\r\n/g, "\n");
  const matrix = text.slice(text.indexOf("Matrice dei minimi Costi"), text.indexOf("Centro di distribuzione"));
  assert.ok(matrix.split("\n").some((l) => l.length > 100));
  const rows = await terminalRows(page);
  const first = rows.findIndex((r) => r.startsWith("Matrice dei minimi Costi"));
  const last = rows.findIndex((r) => r.startsWith("Centro di distribuzione"));
  await page.evaluate(([a, b]) => {
    const t = window.centroPage.term;
    t.selectLines(a, b - 1);
    t.focus();
  }, [first, last]);
  await page.keyboard.press("Control+C");
  assert.equal((await readClipboard(page)).replace(/\s+$/, ""), matrix.replace(/\s+$/, ""));
  await page.close();
});

test("Escape leaves the terminal for the next control; Tab and Shift+Tab stay in it, as characters of the answer", async () => {
  const model = runModel(modulePath, "\t\t2\nno\nno\n0\n4\n1\n0\n\n");
  const page = await openPage(browser, fileUrl());
  await waitForCursorRow(page, "Nodi : ");
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return el.id || (el.closest("#terminal") ? "terminal" : el.tagName);
  });
  await page.keyboard.press("Tab");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(), "terminal");
  await page.keyboard.press("Escape");
  // Focus on a control after the terminal.
  assert.notEqual(await focused(), "terminal");
  assert.ok(await page.evaluate(() =>
    (document.getElementById("terminal").compareDocumentPosition(document.activeElement) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0));
  await page.locator("#terminal").click();
  assert.equal(await focused(), "terminal");
  await page.keyboard.type("2\nno\nno\n0\n4\n1\n0\n\n");
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  await page.close();
});

test("keys typed while the page loads are kept, in order, for the run", async () => {
  const answers = "3\nno\nno\n";
  const rest = "0\n1\n2\n1\n0\n3\n2\n3\n0\n\n";
  const model = runModel(modulePath, answers + rest);
  const context = await browser.newContext();
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e));
  // The bundle (the module) comes only once the keys have been typed.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route("**/bundle.js", async (route) => { await held; await route.continue(); });
  await page.goto(server.url, { waitUntil: "commit" });
  await page.waitForFunction(() => window.CENTRO_TYPED_AHEAD);
  await page.keyboard.type(answers);
  release();
  await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
  await page.evaluate((t) => window.centroPage.term.paste(t), rest);
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  assert.deepEqual(page.errors, []);
  await context.close();
});

test("keys typed while a large paste is still being handed over come after it, in the order typed", async () => {
  // N = 130: a paste of 150 KB (more than the page hands over in one
  // piece; its rows fit the scrollback) that lacks its last cost; the
  // last cost and the final Enter are typed at once after it.
  const n = 130;
  const costs = Array.from({ length: n * n }, (_, k) => `${1 + (k % 7)}.000001`);
  const pasted = `${n}\nno\nno\n` + costs.slice(0, -1).join("\n") + "\n";
  const typed = costs[costs.length - 1] + "\n\n";
  const model = runModel(modulePath, pasted + typed);
  assert.equal(model.status, 0);
  const page = await openPage(browser, server.url);
  await waitForCursorRow(page, "Nodi : ");
  await page.evaluate((text) => window.centroPage.term.paste(text), pasted);
  await page.keyboard.type(costs[costs.length - 1]);
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  assert.equal(await waitForEnd(page, 60000), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("leaving a run that has been given input asks first", async () => {
  const page = await openPage(browser, server.url);
  await waitForCursorRow(page, "Nodi : ");
  await page.keyboard.type("2\n");
  await waitForCursorRow(page, "Salvare i risultati su file (si/no) : ");
  const asked = new Promise((resolve) => page.once("dialog", async (d) => { resolve(d.type()); await d.accept(); }));
  const reloaded = page.reload();
  assert.equal(await asked, "beforeunload");
  await reloaded;
  await page.close();
});

// What a person who does not use the mouse, or does not see the screen,
// gets of the page: every control reached by the keyboard and showing its
// focus, the accessibility tree with the controls and the question the
// tool waits on, the page's texts in the browser's language, notes that
// say what happened and what to do, and report links under the names the
// browser saves.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import { exitStatuses } from "../../../web/manual-statuses.mjs";
import {
  fileUrl, openPage, waitForCursorRow, waitForEnd, downloadReports, modulePath, fixtures, pageFolder, root,
  withBrowserAndServer,
} from "./harness.mjs";

let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

const paste = (page, text) => page.evaluate((t) => window.centroPage.term.paste(t), text);

// The focused element, named by its id (the terminal's input by
// "terminal", a link by its text), and whether its focus shows: an
// outline of at least 2 px on it, or on the terminal's box.
async function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { name: null, shown: false };
    const inTerminal = el.closest("#terminal");
    const name = inTerminal ? "terminal" : el.id || (el.tagName === "A" ? "link " + el.textContent : el.tagName.toLowerCase());
    const style = getComputedStyle(inTerminal || el);
    return { name, shown: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2 };
  });
}

// The controls that Tab (or Shift+Tab) reaches from the terminal round
// to it again: Escape leaves the terminal, where Tab is a character of the
// answer, so the walk starts where the terminal let go of the focus (the
// browser's own controls, where the focus leaves the page, are passed).
async function tabOrder(page, key) {
  await page.evaluate(() => { window.centroPage.term.focus(); document.activeElement.blur(); });
  const order = [];
  for (let i = 0; i < 32; i++) {
    await page.keyboard.press(key);
    const f = await focused(page);
    if (f.name === null) continue;
    assert.ok(f.shown, `${f.name} shows no focus`);
    order.push(f.name);
    if (f.name === "terminal") return order;
  }
  throw new Error(`${key} never came back to the terminal: ${order.join(", ")}`);
}

test("every control is reached by the keyboard and shows its focus, while a run goes on and after it", async () => {
  const page = await openPage(browser, server.url);
  await waitForCursorRow(page, "Nodi : ");
  const cases = [
    { when: "running", order: ["answer", "send", "summary", "choose", "stop", "report-file", "screen-reader", "matrix-choose", "terminal"] },
    { when: "ended with a report",
      order: ["answer", "send", "link Download report.txt", "whole-output", "again",
        // The picture of the run: its two charts and its downloads.
        "canvas", "canvas", "link Download the minimum costs and the sums (CSV)", "link Download the bar chart (PNG)",
        "link Download the heat map (PNG)", "summary", "choose", "report-file", "screen-reader", "matrix-choose", "terminal"] },
  ];
  for (const { when, order } of cases) {
    if (when !== "running") {
      await paste(page, readFileSync(join(fixtures, "report_n1.in"), "utf8"));
      assert.equal(await waitForEnd(page), 0);
    }
    assert.deepEqual(await tabOrder(page, "Tab"), order, `${when}: Tab`);
    assert.deepEqual(await tabOrder(page, "Shift+Tab"), [...order.slice(0, -1).reverse(), "terminal"], `${when}: Shift+Tab`);
  }
  // The answers file's button, pressed from the keyboard, opens the file
  // input's chooser (a click on the input).
  await page.locator("#choose").focus();
  await page.evaluate(() => {
    document.getElementById("answers").addEventListener("click", (e) => {
      e.preventDefault();
      window.chooserOpened = true;
    }, { once: true });
  });
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.chooserOpened === true);
  // New run, from the keyboard.
  await page.locator("#again").focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.centroPage.state === "running");
  await waitForCursorRow(page, "Nodi : ");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the accessibility tree holds the controls and the question the tool waits on; screen reader mode adds the rows and is remembered", async () => {
  const page = await openPage(browser, server.url);
  await waitForCursorRow(page, "Nodi : ");
  const question = async (text) => {
    await page.waitForFunction((t) => document.getElementById("question").textContent === t, text);
    return page.locator("body").ariaSnapshot();
  };
  let tree = await question("Nodi :");
  for (const line of ['button "Choose an answers file…"', 'button "Stop"', 'checkbox "Screen reader mode"',
    'region "The tool\'s terminal"', 'textbox "Terminal input (Escape leaves it)"', 'textbox "Answer"', 'button "Enter"', "status: \"Nodi :\""]) {
    assert.ok(tree.includes(line), `the tree lacks ${line}:\n${tree}`);
  }
  assert.doesNotMatch(tree, /Ricerca centro/, "the rows are in the tree without screen reader mode");
  // Typed in the answer line: the next question is announced.
  await page.locator("#answer").fill("2");
  await page.keyboard.press("Enter");
  tree = await question("Salvare i risultati su file (si/no) :");
  assert.ok(tree.includes('status: "Salvare i risultati su file (si/no) :"'), tree);
  // The mode, turned on from the keyboard, puts the rows in the tree.
  await page.locator("#screen-reader").focus();
  await page.keyboard.press("Space");
  await page.waitForFunction(() => (document.querySelector(".xterm-accessibility-tree")?.textContent || "").includes("Ricerca"));
  tree = await page.locator("#terminal").ariaSnapshot();
  assert.match(tree, /listitem: "\| Ricerca centro di distribuzione 30-11-2009 \|"/);
  assert.match(tree, /Salvare i risultati su file \(si\/no\) :/);
  await page.reload();
  await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
  assert.equal(await page.locator("#screen-reader").isChecked(), true);
  assert.equal(await page.evaluate(() => window.centroPage.term.options.screenReaderMode), true);
  // At the final pause, the result is the line announced.
  await waitForCursorRow(page, "Nodi : ");
  await paste(page, "2\nno\nno\n0\n2.5\n1\n0\n");
  await page.waitForFunction(() => /^Centro di distribuzione da mettere nel nodo : 1$/.test(
    document.getElementById("question").textContent));
  // Once the run has ended, no question is left in the tree.
  await paste(page, "\n");
  assert.equal(await waitForEnd(page), 0);
  tree = await page.locator("body").ariaSnapshot();
  assert.doesNotMatch(tree, /status: "Centro di distribuzione/, tree);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the page's texts are Italian for an Italian browser and English otherwise; the terminal's text is marked Italian", async () => {
  const manual = {
    en: exitStatuses(readFileSync(join(root, "doc", "centro.1.in"), "utf8"), "EXIT STATUS"),
    it: exitStatuses(readFileSync(join(root, "doc", "centro.it.1.in"), "utf8"), "STATO DI USCITA"),
  };
  const cases = [
    { locale: "it-IT", lang: "it", choose: "Scegli un file di risposte…", help: /^Aiuto: / , stop: "Ferma",
      note: (s) => `Stato di uscita ${s}: `, manual: "centro.it.1.html", input: "Input del terminale (Esc per uscire)" },
    { locale: "en-US", lang: "en", choose: "Choose an answers file…", help: /^Help: /, stop: "Stop",
      note: (s) => `Exit status ${s}: `, manual: "centro.1.html", input: "Terminal input (Escape leaves it)" },
  ];
  for (const c of cases) {
    const page = await openPage(browser, fileUrl(), { locale: c.locale });
    await waitForCursorRow(page, "Nodi : ");
    assert.equal(await page.evaluate(() => document.documentElement.lang), c.lang);
    // Every text of the page is there, in both languages.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("[data-text], [data-html]")]
      .filter((el) => !el.textContent.trim() || el.textContent.includes("undefined")).map((el) => el.outerHTML)), []);
    assert.deepEqual(await page.evaluate(() => {
      const keys = (o) => Object.keys(o).sort().join(" ");
      return [keys(PAGE_TEXTS.it), keys(PAGE_TEXTS.it.stops)];
    }), await page.evaluate(() => [Object.keys(PAGE_TEXTS.en).sort().join(" "), Object.keys(PAGE_TEXTS.en.stops).sort().join(" ")]));
    assert.equal(await page.locator("#terminal").getAttribute("lang"), "it");
    assert.equal(await page.locator("#question").getAttribute("lang"), "it");
    assert.equal(await page.locator("#choose").textContent(), c.choose);
    assert.equal(await page.locator("#stop").textContent(), c.stop);
    assert.equal(await page.locator(".xterm-helper-textarea").getAttribute("aria-label"), c.input);
    assert.match(await page.locator("#help summary").textContent(), c.help);
    assert.match(await page.locator("#help").textContent(), /0 1 9.*0\./);
    // The help's first manual link is the page's language's, and the
    // folder holds it.
    const href = await page.locator("#help a[href^='manual/']").first().getAttribute("href");
    assert.equal(href, "manual/" + c.manual);
    assert.ok(existsSync(join(pageFolder, href)), `${href} is not in the page's folder`);
    // A stop in the manual page's words of the language.
    await paste(page, "x\n");
    assert.equal(await waitForEnd(page), 106);
    const entry = manual[c.lang].find((e) => e.status === "106");
    assert.equal(await page.locator("#note").textContent(), c.note(106) + entry.text);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  // The manual pages are HTML, each marked with its language.
  for (const [name, lang] of [["centro.1.html", "en"], ["centro.it.1.html", "it"]]) {
    const html = readFileSync(join(pageFolder, "manual", name), "utf8");
    assert.match(html, new RegExp(`<html lang="${lang}">`));
    assert.match(html, lang === "it" ? /id="STATO_DI_USCITA"/ : /id="EXIT_STATUS"/);
    assert.match(html, /centro \d+\.\d+\.\d+/);
    assert.doesNotMatch(html, /@PROJECT_VERSION@/);
  }
});

// Opens a page that may not start a run.
async function openBare(url, init) {
  const context = await browser.newContext();
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.centroPage && window.centroPage.state !== "idle");
  return { page, close: () => context.close() };
}

test("a browser that cannot run the tool is told why and what to do, with nothing to type into", async () => {
  const noPromiseIntegration = () => { delete WebAssembly.Suspending; delete WebAssembly.promising; };
  const cases = [
    { kind: "opened from its folder, shared memory asked for", url: () => fileUrl() + "?blocking=shared",
      says: [/asks for shared memory/, /opened from a folder, a page never is/, /Open it without \?blocking=shared/],
      not: /lacks WebAssembly promise integration/ },
    { kind: "opened from its folder, without promise integration", url: fileUrl, init: noPromiseIntegration,
      says: [/lacks WebAssembly promise integration/, /opened from a folder/, /newer browser/,
        /node serve\.mjs \. 8080/, /http:\/\/127\.0\.0\.1:8080\//, /README\.txt says more/] },
    { kind: "served, promise integration asked for and missing", url: () => server.url + "?blocking=suspend",
      init: noPromiseIntegration, says: [/asks for WebAssembly promise integration/, /Open it without \?blocking=suspend/] },
  ];
  for (const c of cases) {
    const { page, close } = await openBare(c.url(), c.init);
    assert.equal(await page.evaluate(() => window.centroPage.state), "unavailable", c.kind);
    const note = page.locator("#note");
    assert.equal(await note.getAttribute("role"), "alert");
    const text = await note.textContent();
    for (const re of c.says) assert.match(text, re, c.kind);
    if (c.not) assert.doesNotMatch(text, c.not, c.kind);
    for (const hidden of ["#terminal", "#answer-line", "#choose", "#matrix"]) {
      assert.equal(await page.locator(hidden).isVisible(), false, `${c.kind}: ${hidden} is shown`);
    }
    for (const href of await note.locator("a").evaluateAll((links) => links.map((a) => a.getAttribute("href")))) {
      assert.ok(existsSync(join(pageFolder, href)), `${href} is not in the page's folder`);
    }
    await close();
  }
  const readme = readFileSync(join(pageFolder, "README.txt"), "utf8");
  assert.match(readme, /node serve\.mjs \. 8080/);
  assert.ok(existsSync(join(pageFolder, "serve.mjs")));
});

test("the node count that the page says it can hold is the module's: the next one stops with 203 and the page's words", async () => {
  const page = await openPage(browser, server.url);
  const limit = await page.evaluate(() => PAGE_NODE_LIMIT);
  for (const [n, status] of [[limit, 106], [limit + 1, 203]]) {
    if (n !== limit) {
      await page.locator("#again").click();
      await page.waitForFunction(() => window.centroPage.state === "running");
    }
    await waitForCursorRow(page, "Nodi : ");
    // After the node count and the two answers, a cost that is not a
    // number: 106 once the matrix is there.
    await paste(page, `${n}\nno\nno\nx\n`);
    assert.equal(await waitForEnd(page, 120000), status, `N = ${n}`);
  }
  const note = await page.locator("#note").textContent();
  assert.match(note, /^Exit status 203: The memory for the matrix cannot be obtained\./);
  assert.ok(note.includes(`at most ${limit.toLocaleString("en-GB")} nodes (${(limit + 1).toLocaleString("en-GB")} stop here)`), note);
  assert.doesNotMatch(note, /locale/);
  await page.close();
});

test("a report's link shows the name the browser saves it under, and its size; a new run says it drops the report", async () => {
  const page = await openPage(browser, fileUrl());
  const cases = [
    { typed: "report", saved: "report.txt" },
    { typed: "..", saved: "__.txt", renamed: "...txt" },
    { typed: "rep:1", saved: "rep_1.txt", renamed: "rep:1.txt" },
    { typed: "", saved: "_.txt", renamed: ".txt" },
    { typed: " été ", saved: "_été_.txt", renamed: " été .txt" },
    { typed: "con", saved: "_con.txt", renamed: "con.txt" },
    { typed: "LPT1.x", saved: "_LPT1.x.txt", renamed: "LPT1.x.txt" },
    { typed: "a b-c(1)", saved: "a b-c(1).txt" },
  ];
  for (const c of cases) {
    await waitForCursorRow(page, "Nodi : ");
    const answers = `1\nsi\n${c.typed}\nno\n5\n\n`;
    await paste(page, answers);
    assert.equal(await waitForEnd(page), 0);
    const [report] = await downloadReports(page);
    assert.equal(report.name, c.saved);
    const model = runModel(modulePath, answers);
    assert.equal(model.status, 0);
    const item = page.locator("#downloads p:not(.whole-output)");
    const text = await item.textContent();
    assert.equal(await item.locator("a").textContent(), "Download " + c.saved);
    assert.match(text, new RegExp(`\\(${report.bytes.length} bytes\\)`));
    if (c.renamed) assert.ok(text.endsWith(`(the tool named it “${c.renamed}”)`), text);
    else assert.doesNotMatch(text, /named it/);
    assert.equal(await page.locator("#again-note").isVisible(), true);
    assert.equal(await page.locator("#again").getAttribute("aria-describedby"), "again-note");
    await page.locator("#again").click();
    await page.waitForFunction(() => window.centroPage.state === "running");
  }
  // Sizes for a person; no word of dropping where there is no report.
  assert.deepEqual(await page.evaluate(() => [1023, 1024, 162638992, 7e9].map((n) => sizeText(n, "en"))),
    ["1,023 bytes", "1.0 KiB", "155.1 MiB", "6.5 GiB"]);
  assert.deepEqual(await page.evaluate(() => [1023, 162638992].map((n) => sizeText(n, "it"))),
    ["1023 byte", "155,1 MiB"]);
  await waitForCursorRow(page, "Nodi : ");
  await paste(page, "1\nno\nno\n5\n\n");
  assert.equal(await waitForEnd(page), 0);
  assert.equal(await page.locator("#again-note").isVisible(), false);
  assert.equal(await page.locator("#again").getAttribute("aria-describedby"), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Headless Chromium (the system's, driven by playwright-core) on the
// assembled page, served with the isolation headers by web/serve.mjs or
// opened from its folder.
//
// Settings, from the environment: CENTRO_PAGE (the assembled folder),
// CENTRO_MODULE (the module), CHROMIUM (the browser; else the first of
// chromium and chromium-browser on PATH).
import { spawn, execFileSync } from "node:child_process";
import { before, after } from "node:test";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { screenRows } from "./console-model.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const pageFolder = resolve(process.env.CENTRO_PAGE || join(root, "build-web", "page"));
export const modulePath = resolve(process.env.CENTRO_MODULE || join(root, "build-web", "centro.wasm"));
export const fixtures = join(root, "tests", "fixtures");
const { chromium } = createRequire(join(root, "web", "package.json"))("playwright-core");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* the next one */ }
  }
  throw new Error("no Chromium on PATH (Debian's package chromium), nor CHROMIUM set");
}

// The browser (a fresh profile of its own); each page opens in a context
// of its own, with the language asked for (default en-US).
// Chromium saves a download whose name is not ASCII as "download" when it
// runs in a locale whose characters are not UTF-8 (a clean environment has
// none); a person's desktop has one, and so has the browser here.
function utf8Environment() {
  const locale = process.env.LC_ALL || process.env.LC_CTYPE || process.env.LANG || "";
  return /utf-?8/i.test(locale) ? process.env : { ...process.env, LC_ALL: "C.UTF-8" };
}

export async function launch() {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    env: utf8Environment(),
    args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = (options = {}) => newContext({ locale: "en-US", acceptDownloads: true, ...options });
  return browser;
}

// The browser and the page's server that the tests of one file share:
// started before the first test, ended after the last; set(browser,
// server) hands them over once started.
export function withBrowserAndServer(set) {
  let browser, server;
  before(async () => {
    browser = await launch();
    server = await serve();
    set(browser, server);
  });
  after(async () => {
    await browser?.close();
    server?.stop();
  });
}

// The page server on a free port of 127.0.0.1; resolves to {url, stop}.
export function serve() {
  return new Promise((resolvePromise, reject) => {
    // The server ends with this process: when its standard input closes.
    const start = "process.stdin.on('end', () => process.exit()); process.stdin.resume();" +
      `process.argv.splice(1, 0, 'serve'); await import(${JSON.stringify(pathToFileURL(join(root, "web", "serve.mjs")).href)});`;
    const child = spawn(process.execPath, ["--input-type=module", "-e", start, pageFolder, "0"],
      { stdio: ["pipe", "pipe", "inherit"] });
    child.on("error", reject);
    child.stdout.setEncoding("utf8");
    child.stdout.once("data", (line) => {
      resolvePromise({ url: line.trim(), stop: () => child.kill() });
    });
    child.once("exit", (code) => reject(new Error(`the server ended (${code})`)));
  });
}

export const fileUrl = () => pathToFileURL(join(pageFolder, "index.html")).href;

// Opens the page in a fresh tab (and a fresh context, for a language);
// every error the page throws fails the test that reads page.errors.
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const close = page.close.bind(page);
  page.close = async () => { await close(); await context.close(); };
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e));
  await page.goto(url);
  await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
  return page;
}

// The terminal's rows as the widget holds them (scrollback included),
// trailing blanks trimmed, trailing empty rows dropped.
export async function terminalRows(page) {
  return page.evaluate(() => {
    const b = window.centroPage.term.buffer.active, rows = [];
    for (let i = 0; i < b.length; i++) rows.push(b.getLine(i).translateToString(true).replace(/\s+$/, ""));
    while (rows.length && rows[rows.length - 1] === "") rows.pop();
    return rows;
  });
}

// The row that holds the cursor, up to the cursor, once every write has
// been shown.
export async function cursorRow(page) {
  return page.evaluate(() => window.centroPage.whenDrawn().then(() => {
    const b = window.centroPage.term.buffer.active;
    return b.getLine(b.baseY + b.cursorY).translateToString(false, 0, b.cursorX);
  }));
}

export async function waitForCursorRow(page, expected, timeout = 10000) {
  const until = Date.now() + timeout;
  let row;
  while (Date.now() < until) {
    row = await cursorRow(page);
    if (row === expected) return;
    await page.waitForTimeout(10);
  }
  throw new Error(`the cursor's row is ${JSON.stringify(row)}, not ${JSON.stringify(expected)}`);
}

export async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => window.centroPage.state === "ended", null, { timeout, polling: 50 });
  return page.evaluate(() => window.centroPage.whenDrawn().then(() => window.centroPage.status));
}

// What the screen should hold after the model's run, trimmed as the
// widget's rows are, keeping the last `keep` rows (the scrollback's size).
export function expectedRows(model, keep = Infinity) {
  const rows = screenRows(model.screen.toString("utf8"));
  return rows.slice(Math.max(0, rows.length - keep));
}

// The text before each of the model's reads: the prompt on the cursor's
// row when the module waits.
export function promptsOf(model) {
  const text = model.screen.toString("latin1");
  return model.reads.map(({ screenOffset }) => {
    const before = text.slice(0, screenOffset);
    const rows = screenRows(Buffer.from(before, "latin1").toString("utf8") + "\u0000");
    const last = rows[rows.length - 1];
    return last.slice(0, -1);
  });
}

// Drops a file on the terminal, as a user drags one there.
export async function dropFile(page, name, bytes) {
  const transfer = await page.evaluateHandle(({ name, data }) => {
    const t = new DataTransfer();
    t.items.add(new File([new Uint8Array(data)], name, { type: "text/plain" }));
    return t;
  }, { name, data: Array.from(bytes) });
  await page.dispatchEvent("#terminal", "dragover", { dataTransfer: transfer });
  await page.dispatchEvent("#terminal", "drop", { dataTransfer: transfer });
}

// The reports that the page offers for download (its links but the whole
// output's).
export const REPORT_LINKS = "#downloads a:not(#whole-output)";

// Downloads the module's whole standard output that the page offers at
// the end of a run: {name, bytes}.
export async function downloadWholeOutput(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#whole-output").click()]);
  const { readFileSync } = await import("node:fs");
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// Downloads every report that the page offers: [{name, bytes}].
export async function downloadReports(page) {
  const links = await page.locator(REPORT_LINKS).all();
  const out = [];
  for (const link of links) {
    const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
    const path = await download.path();
    const { readFileSync } = await import("node:fs");
    out.push({ name: download.suggestedFilename(), bytes: readFileSync(path) });
  }
  return out;
}

// Holds everything written to the widget (the module's output, the page's
// echo, the page's questions for the cursor's place) until release, in
// order: a widget that has not drawn its backlog yet.
export async function holdWidget(page) {
  await page.evaluate(() => {
    const t = window.centroPage.term, write = t.write.bind(t), held = [];
    t.write = (data, done) => { held.push([data, done]); };
    window.releaseWidget = () => {
      t.write = write;
      for (const [data, done] of held) write(data, done);
    };
  });
}

export const releaseWidget = (page) => page.evaluate(() => window.releaseWidget());

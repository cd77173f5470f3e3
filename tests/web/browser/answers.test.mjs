// Answers files chosen or dropped on the page reach the module as their
// bytes, as a program reading the file as its standard input reads them:
// for each case, the page's whole output (downloaded), its exit status and
// its report are those of the module run with the file as its standard
// input, and of the native program (CENTRO_NATIVE, else build/centro, when
// it is built); the screen is the console's, control bytes echoed as ^X.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WASI } from "node:wasi";
import { runModel } from "./console-model.mjs";
import {
  fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, dropFile, downloadReports,
  downloadWholeOutput, modulePath, root, withBrowserAndServer,
} from "./harness.mjs";

const nativePath = process.env.CENTRO_NATIVE || join(root, "build", "centro");
const native = existsSync(nativePath) ? nativePath : null;

// Each run in a folder of its own: standard output, status, the files left.
function inFolder(run) {
  const folder = mkdtempSync(join(tmpdir(), "centro-answers-"));
  try {
    const inputPath = join(folder, "answers.in");
    const status = run(folder);
    const files = readdirSync(folder).filter((n) => n !== "answers.in" && n !== "stdout")
      .map((name) => ({ name, bytes: readFileSync(join(folder, name)) }));
    return { status, stdout: readFileSync(join(folder, "stdout")), files, inputPath };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function nativeRun(input) {
  return inFolder((folder) => {
    writeFileSync(join(folder, "answers.in"), input);
    const stdin = openSync(join(folder, "answers.in"), "r"), stdout = openSync(join(folder, "stdout"), "w");
    const r = spawnSync(native, [], { cwd: folder, stdio: [stdin, stdout, "inherit"] });
    closeSync(stdin);
    closeSync(stdout);
    return r.status;
  });
}

// The module under Node.js's WASI, the file as its standard input.
function moduleRun(input) {
  return inFolder((folder) => {
    writeFileSync(join(folder, "answers.in"), input);
    const stdin = openSync(join(folder, "answers.in"), "r"), stdout = openSync(join(folder, "stdout"), "w");
    const wasi = new WASI({
      version: "preview1", args: ["centro"], env: { CENTRO_DECIMAL_SEPARATOR: "." },
      stdin, stdout, preopens: { ".": folder }, returnOnExit: true,
    });
    const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), { wasi_snapshot_preview1: wasi.wasiImport });
    const status = wasi.start(instance);
    closeSync(stdin);
    closeSync(stdout);
    return status;
  });
}

// A line of blanks, its CR LF cut by the page's first slice of a file
// (1 MiB) and the next one.
const slice = 1024 * 1024;
const across = Buffer.concat([Buffer.from("2"), Buffer.alloc(slice - 2, 32), Buffer.from("\r\nno\r\nno\r\n0\r\n3\r\n4\r\n0\r\n\r\n")]);

const cases = [
  // Bytes 0 to 32 are blanks: 1 NUL 2 reads 1 and 2, 2 FF 5 reads 2 and 5.
  ["NUL and FF are blanks", "3\nno\nno\n0\n1\x002\n9\n9\n0\n2\x0c5\n9\n9\n0\n\n"],
  ["CR LF line ends and a report", "2\r\nsi\r\nrep\r\nno\r\n0\r\n1.5\r\n2\r\n0\r\n\r\n"],
  ["a CR within a line", "2\nno\nno\n0\r7\n4\n1\n0\n\n"],
  ["byte 26 within the costs", "2\nno\nno\n0\n1\x1a\n4\n1\n0\n\n"],
  ["byte 26 in a yes/no answer", "1\nsi\x1asi\nr\nno\n5\n\n"],
  ["a byte above 127 in a cost", "2\nno\nno\n0\n\xe9\n"],
  ["no final pause, no last line end", "1\nno\nno\n5"],
  ["an empty file", ""],
  ["a line longer than a slice, its CR LF cut between two", across],
];

let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

for (const [i, [name, text]] of cases.entries()) {
  test(`an answers file: ${name}`, async () => {
    const input = Buffer.isBuffer(text) ? text : Buffer.from(text, "latin1");
    const expected = moduleRun(input);
    if (native) {
      const n = nativeRun(input);
      assert.equal(expected.status, n.status, "the module and the native program end differently");
      assert.ok(expected.stdout.equals(n.stdout), "the module's output differs from the native program's");
      assert.deepEqual(expected.files, n.files);
    }
    const model = runModel(modulePath, input, { controls: "caret" });
    const [how, url] = i % 2 ? ["choose", fileUrl()] : ["drop", server.url];
    const page = await openPage(browser, url);
    await waitForCursorRow(page, "Nodi : ");
    if (how === "drop") await dropFile(page, "answers.txt", input);
    else await page.setInputFiles("#answers", { name: "answers.txt", mimeType: "text/plain", buffer: input });
    assert.equal(await waitForEnd(page), expected.status);
    const whole = await downloadWholeOutput(page);
    assert.ok(whole.bytes.equals(expected.stdout), "the page's whole output differs");
    assert.deepEqual(await terminalRows(page), expectedRows(model));
    const reports = await downloadReports(page);
    assert.deepEqual(reports.map((r) => r.name), expected.files.map((f) => f.name));
    reports.forEach((r, k) => assert.ok(r.bytes.equals(expected.files[k].bytes), `the report ${r.name} differs`));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// The browser's paste event (Ctrl+V, Shift+Insert, the menu) on the
// terminal: taken once, by the page, small or large (in slices).
test("a paste event on the terminal hands the text over once, a small one and one of 10,000 costs (taken in slices)", async () => {
  const lines = ["100", "no", "no"];
  for (let i = 0; i < 100 * 100; i++) lines.push(i % 101 === 0 ? "0" : `${(i * 7919) % 997}.${i % 100}`);
  for (const text of ["2\r\nno\nno\n0\n4\n1\n0\n\n", lines.join("\r\n") + "\r\n\r\n"]) {
    const model = runModel(modulePath, Buffer.from(text.replace(/\r\n/g, "\n")));
    const page = await openPage(browser, server.url);
    await waitForCursorRow(page, "Nodi : ");
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData("text/plain", t);
      document.querySelector("#terminal textarea").dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    assert.equal(await waitForEnd(page), 0);
    assert.deepEqual(await terminalRows(page), expectedRows(model));
    assert.ok((await downloadWholeOutput(page)).bytes.equals(model.tool));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

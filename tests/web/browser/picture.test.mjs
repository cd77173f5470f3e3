// Matrix files and the picture of a run, in the page: a matrix file of each
// kind gives byte for byte the answers, the screen and the report of the
// same answers typed; a refused file runs nothing; when the run ends
// normally the picture shows the tool's printed texts (the centre's bar
// marked, the hover texts of a bar and of a heat-map cell, the CSV file),
// and a run that stops has none.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import {
  fileUrl, openPage, terminalRows, waitForEnd, waitForCursorRow, expectedRows, downloadReports, modulePath, fixtures,
  withBrowserAndServer,
} from "./harness.mjs";

const fixture = (name) => readFileSync(join(fixtures, name));
let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

// The matrix of report_fractions.in (4 nodes, a report named "report", no
// passes shown), in each kind of file.
const matrix = [["0", "0.1", "7.25", "3.3333"], ["0.2", "0", "0.7", "12.5"], ["2.125", "0.0625", "0", "0.45"], ["1.1", "9.99", "0.03125", "0"]];
const comma = (text) => text.replace(".", ",");
const files = [
  { kind: "comma", name: "costs.csv", text: matrix.map((r) => r.join(",")).join("\n") + "\n" },
  { kind: "semicolon, decimal commas, CR LF, byte-order mark", name: "costi.csv",
    text: "\ufeff" + matrix.map((r) => r.map(comma).join(";")).join("\r\n") + "\r\n" },
  { kind: "tab", name: "costs.txt", text: matrix.map((r) => r.map(comma).join("\t")).join("\n") },
  { kind: "blank", name: "costs.txt", text: matrix.map((r) => "  " + r.join("   ")).join("\n") + "\n\n" },
];

async function chooseMatrix(page, name, text) {
  await page.setInputFiles("#matrix-file", { name, mimeType: "text/plain", buffer: Buffer.from(text, "utf8") });
}

async function answersFile(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#matrix-answers")]);
  return readFileSync(await download.path());
}

// The final screen's texts, read plainly from the console's bytes.
function finalScreen(tool) {
  const lines = tool.toString("latin1").split("\r\n");
  const at = lines.lastIndexOf("Matrice dei minimi Costi");
  const rows = [];
  let k = at + 2;
  for (; lines[k] !== ""; k++) rows.push(lines[k].slice(1).split("\t"));
  const columnSums = lines[k + 1].slice(1).split("\t");
  const centre = Number(/: (\d+)$/.exec(lines[k + 3])[1]);
  return { rows: rows.map((r) => r.slice(0, -1)), rowSums: rows.map((r) => r[r.length - 1].slice(3)), columnSums, centre };
}

for (const [where, url] of [["served", () => server.url], ["opened from its folder", fileUrl]]) {
  describe(`the page ${where}`, () => {
    test("a matrix file of each kind gives the answers, the screen and the report of the same answers typed", async () => {
      const typed = fixture("report_fractions.in");
      const model = runModel(modulePath, typed);
      for (const { kind, name, text } of files) {
        const page = await openPage(browser, url());
        await chooseMatrix(page, name, text);
        await page.check("#matrix-report");
        await page.fill("#matrix-name", "report");
        assert.ok((await answersFile(page)).equals(typed), `${kind}: the answers file`);
        await page.click("#matrix-run");
        assert.equal(await waitForEnd(page), 0, kind);
        assert.deepEqual(await terminalRows(page), expectedRows(model), kind);
        const reports = await downloadReports(page);
        assert.deepEqual(reports.map((r) => r.name), ["report.txt"], kind);
        assert.ok(reports[0].bytes.equals(fixture("report_fractions.out")), `${kind}: the report differs from the native one`);
        assert.deepEqual(page.errors, []);
        await page.close();
      }
    });
  });
}

test("a matrix file dropped on its control, every pass shown, no report: the answers of console_detour_steps.in", async () => {
  const typed = fixture("console_detour_steps.in");
  const model = runModel(modulePath, typed);
  const page = await openPage(browser, server.url);
  const transfer = await page.evaluateHandle((text) => {
    const t = new DataTransfer();
    t.items.add(new File([text], "steps.csv", { type: "text/csv" }));
    return t;
  }, "0;1;9\n9;0;1\n9;9;0\n");
  await page.dispatchEvent("#matrix", "dragover", { dataTransfer: transfer });
  await page.dispatchEvent("#matrix", "drop", { dataTransfer: transfer });
  await page.waitForSelector(".matrix-questions:not([hidden])");
  await page.check("#matrix-steps");
  assert.ok((await answersFile(page)).equals(typed));
  await page.click("#matrix-run");
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  await page.close();
});

// Until the page has no worker left (the run's has been let go).
async function workerGone(page) {
  const deadline = Date.now() + 20000;
  while (page.workers().length > 0) {
    if (Date.now() > deadline) throw new Error(`${page.workers().length} workers still running`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Each refusal is said with its row, column and text, in the page's words,
// and nothing runs: the dialogue still waits for the node count.
const refusals = [
  { text: "0;1\n1;0;5\n", en: ["Row 2", "column 3", "5"], it: ["riga 2", "colonna 3", "5"] },
  { text: "0;;1\n1;0;1\n1;1;0\n", en: ["Row 1", "column 2", "empty"], it: ["Riga 1", "colonna 2", "vuota"] },
  { text: "0;1\n1;1 234,5\n", en: ["Row 2", "column 2", "“1 234,5”"], it: ["Riga 2", "colonna 2", "“1 234,5”"] },
  { text: "0,1\nn/a,0\n", en: ["Row 2", "column 1", "“n/a”"], it: ["Riga 2", "colonna 1", "“n/a”"] },
  { text: "0,1\n1\n", en: ["Row 2", "column 2", "missing"], it: ["riga 2", "colonna 2", "manca"] },
];

test("a file that is not a square matrix of numbers is refused, in English and in Italian, and nothing runs", async () => {
  for (const locale of ["en-US", "it-IT"]) {
    const lang = locale.slice(0, 2);
    const page = await openPage(browser, server.url, { locale });
    for (const { text, [lang]: words } of refusals) {
      await chooseMatrix(page, "bad.csv", text);
      const problem = page.locator(".matrix-problem");
      await problem.filter({ hasText: "bad.csv" }).waitFor();
      const said = await problem.textContent();
      for (const w of words) assert.ok(said.includes(w), `${locale}: ${JSON.stringify(said)} lacks ${w}`);
      assert.ok(await page.locator(".matrix-questions").isHidden());
    }
    assert.equal(await page.evaluate(() => window.centroPage.state), "running");
    assert.deepEqual((await terminalRows(page)).slice(-1), ["Nodi :"]);
    await page.close();
  }
});

// The picture of report_fractions: its centre, its texts, its CSV file.
test("the picture: the centre's bar marked, the hover texts and the CSV file are the tool's printed texts", async () => {
  const typed = fixture("report_fractions.in");
  const model = runModel(modulePath, typed);
  const screen = finalScreen(model.tool);
  const page = await openPage(browser, server.url, { viewport: { width: 1280, height: 800 } });
  await chooseMatrix(page, "costs.csv", files[0].text);
  await page.click("#matrix-run");
  assert.equal(await waitForEnd(page), 0);
  await page.locator(".picture").waitFor();
  // The picture comes after the run's end, and then its worker goes.
  await workerGone(page);

  // The bars' colours: the centre's is the darkest, and only it.
  const bars = await page.evaluate(() => {
    const p = window.centroPage.picture;
    const g = p.bars.canvas.getContext("2d");
    const ratio = p.bars.canvas.width / p.bars.canvas.getBoundingClientRect().width;
    return p.bars.geometry.map(({ x, y }) => Array.from(g.getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data.slice(0, 3)));
  });
  const darkness = bars.map(([r, g, b]) => 765 - r - g - b);
  const darkest = darkness.indexOf(Math.max(...darkness));
  assert.equal(darkest + 1, screen.centre);
  assert.equal(darkness.filter((d) => d === darkness[darkest]).length, 1);

  // Hovering a bar shows its row and column sums as printed.
  for (let i = 0; i < screen.rows.length; i++) {
    const { x, y } = await page.evaluate((i) => window.centroPage.picture.bars.geometry[i], i);
    await page.locator(".picture-bars canvas").hover({ position: { x, y } });
    const tip = await page.locator(".picture-bars .picture-tip").textContent();
    assert.ok(tip.includes(`row sum ${screen.rowSums[i]},`) && tip.includes(`column sum ${screen.columnSums[i]},`), tip);
  }
  // From the keyboard: the chart takes focus on the centre, the arrows move on.
  await page.focus(".picture-bars canvas");
  const c = screen.centre - 1, next = c + 1 < screen.rows.length ? c + 1 : c - 1;
  assert.match(await page.locator(".picture-bars .picture-tip").textContent(), new RegExp(`^Node ${c + 1}: .* the centre$`));
  await page.keyboard.press(next > c ? "ArrowRight" : "ArrowLeft");
  assert.ok((await page.locator(".picture-bars .picture-tip").textContent())
    .startsWith(`Node ${next + 1}: row sum ${screen.rowSums[next]}, column sum ${screen.columnSums[next]},`));
  // Hovering a heat-map cell shows its i, j and printed cost.
  const heat = page.locator(".picture-heat-stage canvas");
  const { width, height } = await heat.boundingBox();
  const n = screen.rows.length;
  for (const [i, j] of [[0, 0], [1, 3], [3, 2]]) {
    await heat.hover({ position: { x: (j + 0.5) * width / n, y: (i + 0.5) * height / n } });
    await page.waitForFunction((want) => document.querySelector(".picture-heat .picture-tip").textContent === want,
      `From node ${i + 1} to node ${j + 1}: ${screen.rows[i][j]}`);
  }
  // The CSV file: the final screen's texts, row by row, then the column sums.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(".picture-downloads a >> nth=0")]);
  const csv = readFileSync(await download.path(), "utf8").split("\n");
  assert.equal(csv[0], "node," + screen.rows.map((r, k) => k + 1).join(",") + ",row sum");
  screen.rows.forEach((r, k) => assert.equal(csv[k + 1], [k + 1, ...r, screen.rowSums[k]].join(",")));
  assert.equal(csv[n + 1], ["column sum", ...screen.columnSums].join(","));
  // The chart as a PNG.
  const [png] = await Promise.all([page.waitForEvent("download"), page.click(".picture-downloads a >> nth=1")]);
  assert.ok(readFileSync(await png.path()).subarray(1, 4).equals(Buffer.from("PNG")));
  // Not blank: the heat map holds several colours.
  const colours = await page.evaluate(() => {
    const c = window.centroPage.picture.heat.canvas, g = c.getContext("2d");
    const d = g.getImageData(0, 0, c.width, c.height).data, seen = new Set();
    for (let k = 0; k < d.length; k += 4) seen.add((d[k] << 16) | (d[k + 1] << 8) | d[k + 2]);
    return seen.size;
  });
  assert.ok(colours >= 4, `${colours} colours`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("an Italian page: the CSV file in semicolons and decimal commas; a run that stops has no picture", async () => {
  const screen = finalScreen(runModel(modulePath, fixture("report_fractions.in"), { separator: "," }).tool);
  const page = await openPage(browser, server.url, { locale: "it-IT" });
  await chooseMatrix(page, "costi.csv", files[1].text);
  await page.click("#matrix-run");
  assert.equal(await waitForEnd(page), 0);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(".picture-downloads a >> nth=0")]);
  const csv = readFileSync(await download.path(), "utf8").split("\n");
  assert.equal(csv[0], "nodo;1;2;3;4;somma riga");
  screen.rows.forEach((r, k) => assert.equal(csv[k + 1], [k + 1, ...r, screen.rowSums[k]].join(";")));
  assert.equal(csv[5], ["somma colonna", ...screen.columnSums].join(";"));
  assert.ok(csv[1].includes(","), "no decimal comma");
  // A run stopped by a cost that cannot be read (106).
  await page.click("#again");
  await page.evaluate(() => window.centroPage.paste("2\nno\nno\n1,5\n"));
  assert.equal(await waitForEnd(page), 106);
  await workerGone(page);
  assert.equal(await page.locator(".picture").count(), 0);
  await page.close();
});

// New run pressed as soon as a run has ended, before its picture has come
// (the picture is worked out after the end, in a task of the worker's
// that the page's next task cannot wait for): the new run never shows the
// old run's picture, and the old run's worker goes.
test("New run before the last run's picture has come: no picture of the last run on the new one", async () => {
  for (const url of [() => server.url, fileUrl]) {
    const page = await openPage(browser, url());
    await waitForCursorRow(page, "Nodi : ");
    // New run at once, in the task that ends the run.
    const pictureBefore = page.evaluate(() => new Promise((done) => {
      const again = document.getElementById("again");
      const watch = new MutationObserver(() => {
        if (again.hidden) return;
        watch.disconnect();
        const status = window.centroPage.status, arrived = window.centroPage.pictureAt;
        again.click();
        done({ status, arrived });
      });
      watch.observe(again, { attributes: true, attributeFilter: ["hidden"] });
    }));
    await page.evaluate(() => window.centroPage.paste("2\nno\nno\n0\n1\n1\n0\n\n"));
    const { status, arrived } = await pictureBefore;
    assert.equal(status, 0);
    assert.equal(arrived, undefined, "the picture came before the run's end");
    // The new run, stopped: it has no picture of its own, and by its end
    // every worker has gone.
    await waitForCursorRow(page, "Nodi : ");
    await page.click("#stop");
    await waitForEnd(page);
    await workerGone(page);
    assert.equal(await page.locator(".picture").count(), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("negative costs and huge totals still draw, and the scale says so", async () => {
  const page = await openPage(browser, server.url);
  await chooseMatrix(page, "signs.csv", "-1;1\n900000000000000,5;0\n");
  await page.click("#matrix-run");
  assert.equal(await waitForEnd(page), 0);
  await page.locator(".picture").waitFor();
  assert.match(await page.locator(".picture-bars .picture-note").textContent(), /powers of ten/);
  assert.match(await page.locator(".picture-summary").textContent(), /^The centre is node 1, with a total of 899999999999999\.5\./);
  assert.equal(await page.locator(".picture-legend-labels span").first().textContent(), "-1");
  assert.deepEqual(page.errors, []);
  await page.close();
});

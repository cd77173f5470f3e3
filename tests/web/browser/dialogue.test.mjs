// The dialogue in the browser page, on the served page (cross-origin
// isolated: the module blocks on shared memory) and on the page opened
// from its folder (no isolation: promise integration), each compared with
// what a console shows for the same answers and, for the report, with the
// native program's report byte for byte.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runModel } from "./console-model.mjs";
import {
  fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, promptsOf, dropFile,
  downloadReports, downloadWholeOutput, modulePath, fixtures, REPORT_LINKS, withBrowserAndServer,
} from "./harness.mjs";

const fixture = (name) => readFileSync(join(fixtures, name));
let browser, server;
withBrowserAndServer((b, s) => { browser = b; server = s; });

const kinds = [
  { kind: "served", url: () => server.url, mode: "shared", isolated: true },
  { kind: "served, promise integration asked for", url: () => server.url + "?blocking=suspend", mode: "suspend", isolated: true },
  { kind: "opened from its folder", url: fileUrl, mode: "suspend", isolated: false },
];

for (const { kind, url, mode, isolated } of kinds) {
  describe(`the page ${kind}`, () => {
    test(`blocks the module by ${mode === "shared" ? "shared memory" : "promise integration"}`, async () => {
      const page = await openPage(browser, url());
      assert.equal(await page.evaluate(() => window.centroPage.mode), mode);
      assert.equal(await page.evaluate(() => self.crossOriginIsolated), isolated);
      await page.close();
    });

    test("a dialogue typed key by key, each prompt shown before its answer, and the report downloaded", async () => {
      const input = fixture("report_fractions.in");
      const model = runModel(modulePath, input);
      const prompts = promptsOf(model);
      const lines = input.toString("utf8").split("\n").slice(0, -1);
      assert.equal(prompts.length, lines.length);
      const page = await openPage(browser, url());
      for (let i = 0; i < lines.length; i++) {
        await waitForCursorRow(page, prompts[i]);
        for (const ch of lines[i]) await page.keyboard.press(ch === "." ? "Period" : ch);
        await page.keyboard.press("Enter");
      }
      assert.equal(await waitForEnd(page), 0);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      const reports = await downloadReports(page);
      assert.deepEqual(reports.map((r) => r.name), ["report.txt"]);
      assert.ok(reports[0].bytes.equals(fixture("report_fractions.out")), "the report differs from the native one");
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test("a pasted matrix is taken line by line, each line after its prompt", async () => {
      const input = fixture("console_fractions.in");
      const model = runModel(modulePath, input);
      assert.ok(model.tool.equals(fixture("console_fractions.out")));
      const page = await openPage(browser, url());
      await waitForCursorRow(page, "Nodi : ");
      await page.evaluate((text) => window.centroPage.term.paste(text), input.toString("utf8"));
      assert.equal(await waitForEnd(page), 0);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      assert.equal(await page.locator(REPORT_LINKS).count(), 0);
      const whole = await downloadWholeOutput(page);
      assert.ok(whole.bytes.equals(fixture("console_fractions.out")), "the whole output differs from the native one");
      await page.close();
    });

    test("an answers file dropped on the terminal, or chosen, is taken as if pasted", async () => {
      for (const [name, how] of [["report_n1", "drop"], ["report_n2", "choose"]]) {
        const input = fixture(`${name}.in`);
        const model = runModel(modulePath, input);
        const page = await openPage(browser, url());
        await waitForCursorRow(page, "Nodi : ");
        if (how === "drop") await dropFile(page, "answers.txt", input);
        else await page.setInputFiles("#answers", { name: "answers.txt", mimeType: "text/plain", buffer: input });
        assert.equal(await waitForEnd(page), 0);
        assert.deepEqual(await terminalRows(page), expectedRows(model));
        const reports = await downloadReports(page);
        assert.equal(reports.length, 1);
        assert.ok(reports[0].bytes.equals(fixture(`${name}.out`)), `${name}: the report differs from the native one`);
        await page.close();
      }
    });
  });
}

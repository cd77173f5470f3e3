// The page at the sizes people open it: a desktop window, a narrow one and
// a phone (390 x 844, touch, its keyboard on the screen). The page never
// scrolls sideways, the terminal's text stays readable and the banner's
// lines each on one row, the scrollbar beside the last column; a phone's
// keyboard types the answers; the mouse wheel scrolls by its step.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { runModel } from "./console-model.mjs";
import {
  launch, fileUrl, openPage, terminalRows, waitForCursorRow, waitForEnd, expectedRows, promptsOf, modulePath,
} from "./harness.mjs";

// The units of a wheel event's step (WheelEvent.deltaMode).
const DELTA = Object.freeze({ PIXEL: 0, LINE: 1, PAGE: 2 });

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const banner = expectedRows(runModel(modulePath, "")).slice(0, 9);

// What the page shows of itself and of the terminal at its size now.
function measure(page) {
  return page.evaluate(() => {
    const t = window.centroPage.term, b = t.buffer.active;
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    const small = [...document.querySelectorAll("body *")].filter((el) =>
      el.checkVisibility() && [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) &&
      parseFloat(getComputedStyle(el).fontSize) < 10).map((el) => el.tagName);
    const rows = [];
    for (let i = 0; i < 9; i++) rows.push({ text: b.getLine(i).translateToString(true), wrapped: b.getLine(i + 1).isWrapped });
    return {
      scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth,
      columns: t.cols, fontSize: parseFloat(getComputedStyle(document.querySelector(".xterm-rows")).fontSize),
      screenRight: box(".xterm-screen").right, scrollbarLeft: box(".xterm-scrollable-element > .scrollbar.vertical").left,
      viewportWidth: window.innerWidth, small, rows,
    };
  });
}

test("the page fits the window: no sideways scroll, text of 10 px or more, the banner's lines on one row each, the scrollbar beside the last column", async () => {
  const cases = [
    { kind: "a desktop window, 1280 px", options: { viewport: { width: 1280, height: 800 } }, columns: 100, fontSize: 14 },
    { kind: "a window of 800 px", resize: { width: 800, height: 700 }, columns: 100 },
    { kind: "a desktop window again", resize: { width: 1280, height: 800 }, columns: 100, fontSize: 14 },
    { kind: "a phone, 390 x 844", options: phone, columns: [banner[1].length, 100] },
  ];
  let page;
  for (const c of cases) {
    if (c.options) {
      await page?.close();
      page = await openPage(browser, fileUrl(), c.options);
      await waitForCursorRow(page, "Nodi : ");
    } else {
      await page.setViewportSize(c.resize);
      await page.waitForFunction((width) => window.innerWidth === width, c.resize.width);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    }
    const m = await measure(page);
    assert.ok(m.scrollWidth <= m.clientWidth, `${c.kind}: the page scrolls sideways (${m.scrollWidth} > ${m.clientWidth})`);
    assert.ok(m.screenRight <= m.viewportWidth, `${c.kind}: the terminal passes the window's edge`);
    if (Array.isArray(c.columns)) {
      assert.ok(m.columns >= c.columns[0] && m.columns <= c.columns[1], `${c.kind}: ${m.columns} columns`);
    } else {
      assert.equal(m.columns, c.columns, c.kind);
    }
    if (c.fontSize) assert.equal(m.fontSize, c.fontSize, c.kind);
    assert.ok(m.fontSize >= 10, `${c.kind}: the terminal's font is ${m.fontSize} px`);
    assert.deepEqual(m.small, [], `${c.kind}: text under 10 px`);
    assert.ok(m.scrollbarLeft >= m.screenRight, `${c.kind}: the scrollbar covers the last column`);
    assert.deepEqual(m.rows.map((r) => r.text.replace(/\s+$/, "")), banner, c.kind);
    assert.deepEqual(m.rows.map((r) => r.wrapped), Array(9).fill(false), `${c.kind}: a banner line wraps`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("on a phone, the answers are typed with its keyboard in the answer line and sent with its Enter button or the keyboard's", async () => {
  const answers = ["1", "no", "no", "2.5", ""];
  const model = runModel(modulePath, answers.map((a) => a + "\n").join(""));
  const prompts = promptsOf(model);
  const page = await openPage(browser, fileUrl(), phone);
  await page.tap("#answer");
  for (const [i, answer] of answers.entries()) {
    await waitForCursorRow(page, prompts[i]);
    // A phone's keyboard gives text, without keys.
    if (answer) await page.keyboard.insertText(answer);
    if (i % 2 === 0) await page.tap("#send");
    else await page.keyboard.press("Enter");
  }
  assert.equal(await waitForEnd(page), 0);
  assert.deepEqual(await terminalRows(page), expectedRows(model));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the mouse wheel scrolls the terminal by its step: pixels, lines or pages", async () => {
  const page = await openPage(browser, fileUrl());
  await waitForCursorRow(page, "Nodi : ");
  // Enough rows for a long scrollback: 20 nodes with every pass shown.
  let answers = "20\nno\nsi\n";
  for (let i = 0; i < 400; i++) answers += (i % 7) + "\n";
  await page.evaluate((t) => window.centroPage.term.paste(t), answers + "\n");
  assert.equal(await waitForEnd(page), 0);
  const view = () => page.evaluate(() => {
    const t = window.centroPage.term, b = t.buffer.active;
    return { top: b.viewportY, bottom: b.baseY, rows: t.rows,
      rowHeight: document.querySelector(".xterm-screen").getBoundingClientRect().height / t.rows };
  });
  const start = await view();
  assert.ok(start.bottom > 3 * start.rows, "too little scrollback");
  assert.equal(start.top, start.bottom);
  const box = await page.locator("#terminal").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const wheel = (deltaY, deltaMode) => page.evaluate(([deltaY, deltaMode]) => {
    document.querySelector(".xterm-screen").dispatchEvent(new WheelEvent("wheel",
      { deltaY, deltaMode, bubbles: true, cancelable: true }));
  }, [deltaY, deltaMode]);
  const steps = [
    { kind: "7 rows of pixels, from the mouse", move: () => page.mouse.wheel(0, -7 * start.rowHeight), rows: -7 },
    { kind: "half a row of pixels twice", move: async () => { await wheel(-start.rowHeight / 2, DELTA.PIXEL); await wheel(-start.rowHeight / 2, DELTA.PIXEL); }, rows: -1 },
    { kind: "3 lines", move: () => wheel(-3, DELTA.LINE), rows: -3 },
    { kind: "a page", move: () => wheel(-1, DELTA.PAGE), rows: -start.rows },
    { kind: "5 lines down", move: () => wheel(5, DELTA.LINE), rows: 5 },
  ];
  let top = start.top;
  for (const s of steps) {
    await s.move();
    top += s.rows;
    await page.waitForFunction((expected) => window.centroPage.term.buffer.active.viewportY === expected, top,
      { timeout: 5000 }).catch(async () => assert.fail(`${s.kind}: the view is at ${(await view()).top}, not ${top}`));
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

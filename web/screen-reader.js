// What a screen reader gets of the terminal: the widget's screen reader
// mode, which a check box turns on and the browser remembers, and each of
// the tool's questions announced through a live region of the page.
//
// The mode is offered rather than always on: with it the widget keeps a
// copy of its rows for the reader and feeds every character shown to a
// live region of its own, which makes a run that shows every pass about
// 1.7 times as slow and reads the whole output aloud. The questions are
// announced either way, one short text when the tool waits.
"use strict";

const SCREEN_READER_KEY = "centro.screenReaderMode";

// The check box turns the mode on and off, remembered across visits
// where the browser keeps local storage.
function screenReaderToggle(term, checkbox) {
  let on = false;
  try {
    on = localStorage.getItem(SCREEN_READER_KEY) === "on";
  } catch (e) { /* no storage: off */ }
  checkbox.checked = on;
  term.options.screenReaderMode = on;
  checkbox.addEventListener("change", () => {
    term.options.screenReaderMode = checkbox.checked;
    // The rows for the reader are made as the widget draws them.
    term.refresh(0, term.rows - 1);
    try {
      localStorage.setItem(SCREEN_READER_KEY, checkbox.checked ? "on" : "off");
    } catch (e) { /* not remembered */ }
  });
}

// The question the tool waits on: the text of the line that holds the
// cursor, up to the cursor (its rows joined where the widget wrapped it),
// or the last line above when the cursor starts an empty one (as after
// the final screen), once the widget has shown all it was given.
function waitingQuestion(term, done) {
  term.write("", () => {
    const b = term.buffer.active;
    const lineText = (y, end) => {
      let text = b.getLine(y).translateToString(true, 0, end);
      while (y > 0 && b.getLine(y).isWrapped) text = b.getLine(--y).translateToString(true) + text;
      return text;
    };
    let y = b.baseY + b.cursorY;
    let text = lineText(y, b.cursorX);
    while (!text.trim() && y > 0) text = lineText(--y);
    done(text.trim());
  });
}

// Announces the question in the live region.
function announceQuestion(term, region) {
  waitingQuestion(term, (text) => { region.textContent = text; });
}

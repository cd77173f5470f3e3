// The terminal fitted to the width it has: 100 columns at the largest font
// size, from 14 down to 10 CSS pixels, that fits them; where even 10 px
// does not (a phone), as many columns as fit at 10 px. The columns change
// only where the widget wraps a long line on the screen, as a narrower
// console window would: the tool's bytes, its report and the input stay
// the same. The widget's scrollbar has a strip of its own on the right.
"use strict";

const TERMINAL_FIT = Object.freeze({ columns: 100, largest: 14, smallest: 10 });
// The widget's scrollbar (its default width), beside the last column.
const SCROLLBAR_WIDTH = 14;

// The width of one character of the terminal's font at 1 CSS px.
function characterWidth(fontFamily) {
  const probe = document.createElement("span");
  probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;font-size:100px;left:-9999px";
  probe.style.fontFamily = fontFamily;
  probe.textContent = "W".repeat(40);
  document.body.append(probe);
  const width = probe.getBoundingClientRect().width / 40 / 100;
  probe.remove();
  return width;
}

// The room for the terminal's columns in its box: the width of the box's
// parent, less the box's padding and border and the scrollbar.
function terminalRoom(box) {
  const parent = box.parentElement, ps = getComputedStyle(parent), bs = getComputedStyle(box);
  const px = (v) => parseFloat(v) || 0;
  return parent.clientWidth - px(ps.paddingLeft) - px(ps.paddingRight) -
    px(bs.paddingLeft) - px(bs.paddingRight) - px(bs.borderLeftWidth) - px(bs.borderRightWidth) -
    SCROLLBAR_WIDTH;
}

// Sets the font size and the columns for the room there is now; the
// scrollbar gets a strip of its own right of the columns.
function fitTerminal(term, box, fit = TERMINAL_FIT) {
  box.querySelector(".xterm-scrollable-element").style.paddingRight = SCROLLBAR_WIDTH + "px";
  const unit = characterWidth(term.options.fontFamily);
  const room = terminalRoom(box) - 1;  // a pixel for rounding
  let size = fit.largest;
  while (size > fit.smallest && fit.columns * unit * size > room) size--;
  const columns = Math.max(1, Math.min(fit.columns, Math.floor(room / (unit * size))));
  if (term.options.fontSize !== size) term.options.fontSize = size;
  if (term.cols !== columns) term.resize(columns, term.rows);
}

// Fits the terminal now and whenever the window changes its size.
function keepTerminalFitted(term, box, fit = TERMINAL_FIT) {
  fitTerminal(term, box, fit);
  let queued = false;
  window.addEventListener("resize", () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      fitTerminal(term, box, fit);
    });
  });
}

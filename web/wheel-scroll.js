// The mouse wheel over the terminal scrolls it by the wheel's own step: a
// step given in pixels by as many pixels (in whole rows, the rest kept
// for the next step), one in lines by as many rows, one in pages by as
// many screens. At the top or the bottom of the scrollback the wheel
// scrolls the page instead.
"use strict";

function wheelScroll(term, box) {
  let rest = 0;
  box.addEventListener("wheel", (event) => {
    if (event.ctrlKey || event.shiftKey || event.deltaY === 0) return;
    const b = term.buffer.active;
    const up = event.deltaY < 0;
    if (up ? b.viewportY === 0 : b.viewportY >= b.baseY) {
      rest = 0;
      return;
    }
    let rows;
    if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) rows = event.deltaY;
    else if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) rows = event.deltaY * term.rows;
    else rows = event.deltaY / (box.querySelector(".xterm-screen").getBoundingClientRect().height / term.rows);
    if (Math.sign(rows) !== Math.sign(rest)) rest = 0;
    rest += rows;
    const whole = Math.trunc(rest);
    rest -= whole;
    if (whole) term.scrollLines(whole);
    event.preventDefault();
    event.stopPropagation();
  }, { capture: true, passive: false });
}

// The text of a selection of the terminal's cells, with the tool's tabs
// kept: a tab moves the cursor without writing the cells it passes, which
// stay empty (a written blank is a character), so a run of empty cells
// that ends on a tab stop and is followed by a character is given back as
// the tabs that made it, and a copied matrix pasted into a spreadsheet
// keeps its columns. Rows that the widget wrapped are joined again.
//
// Built from what it needs of the widget's buffer: getLine(y) (its cells,
// getCell(x) with getChars() and getWidth(), and isWrapped), the columns,
// and the selection's start and end ({x, y}, 0-based; the end's cell not
// included).
"use strict";

const TAB_STOP = 8;

// What a run of empty cells from column `from` to `to` (a character
// there) stands for.
function gapText(from, to, columns) {
  // A tab goes to the next stop, or to the last column when no stop is
  // left before it.
  const stops = Math.floor(to / TAB_STOP) - Math.floor(from / TAB_STOP);
  if (to % TAB_STOP === 0) return "\t".repeat(stops);
  if (to === columns - 1) return "\t".repeat(stops + 1);
  return " ".repeat(to - from);
}

function selectionText(buffer, columns, start, end) {
  const lines = [];
  let text = "";
  for (let y = start.y; y <= end.y; y++) {
    const line = buffer.getLine(y);
    if (!line) break;
    if (y > start.y && !line.isWrapped) {
      lines.push(text);
      text = "";
    }
    const from = y === start.y ? start.x : 0, to = y === end.y ? Math.min(end.x, columns) : columns;
    let gap = -1;  // where the run of empty cells began
    for (let x = from; x < to; x++) {
      const cell = line.getCell(x);
      const chars = cell ? cell.getChars() : "";
      if (chars === "") {
        // The second cell of a wide character is not a gap.
        if (cell && cell.getWidth() === 0) continue;
        if (gap < 0) gap = x;
        continue;
      }
      if (gap >= 0) {
        text += gapText(gap, x, columns);
        gap = -1;
      }
      text += chars;
    }
    // Empty cells at a row's end are no text, unless the next row goes on
    // with this line.
    const next = buffer.getLine(y + 1);
    if (gap >= 0 && y < end.y && next && next.isWrapped) text += " ".repeat(to - gap);
  }
  lines.push(text);
  return lines.join("\n");
}

// What the terminal widget is given to draw: the module's output and the
// page's own echo, in their order, a few slices at a time.
//
// When the module is far ahead of the drawing, the widget is given only
// what can still be seen: output that the rows behind it would push out
// of the scrollback is passed over undrawn. The console's output is plain
// text (lines ended by CR LF, tabs, no cursor movement), so once at least
// the widget's rows and scrollback (plus one row, for a line that the cut
// runs through) follow a cut, the widget ends the same whatever was left
// out before it. Rows are counted from below: a line feed ends one, and a
// line wraps after `columns` printable ASCII characters; tabs and other
// characters count for nothing. The page's own echo is counted alike,
// but a write of it with an escape sequence (an erase, which moves the
// cursor) is never passed over, nor anything before it.
"use strict";

// The bytes in the widget's own queue at once, and the most in one write
// (the widget yields to the page between two writes, never within one).
const WIDGET_QUEUE_BYTES = 256 * 1024;
const WIDGET_WRITE_BYTES = 8 * 1024;
// While the module writes on, the widget is given at most this much in
// each FRAME_MS: what it would draw beyond is mostly passed over later,
// and the page's thread is left to the rest (the worker's batches, the
// input). While the module waits, or once it has ended, it is given all.
const WIDGET_FRAME_BYTES = 64 * 1024;
const FRAME_MS = 16;
// The module's bytes are taken from the worker (acknowledged, so that it
// goes on) while the queue holds no more than this; past it, as they are
// drawn or passed over.
const SCREEN_QUEUE_BYTES = 16 * 1024 * 1024;

class ScreenWriter {
  // term: the widget; keepRows: its scrollback and rows; taken(n): n more
  // of the module's bytes are taken (see SCREEN_QUEUE_BYTES); counted():
  // the counts of bytes drawn and passed over have changed.
  constructor(term, { keepRows, columns, taken = () => {}, counted = () => {} }) {
    this.term = term;
    this.keepRows = keepRows + 2;
    this.columns = columns;
    this.taken = taken;
    this.counted = counted;
    this.held = 0;         // the module's bytes queued and not yet taken
    this.queue = [];       // {data, at, rows, done, barrier}
    this.queuedRows = 0;   // rows of the queue, counted from below
    this.queuedBytes = 0;  // bytes of the queue not yet given to the widget
    this.inWidget = 0;     // bytes given to the widget, not yet drawn
    this.lineCells = 0;    // printable characters since the last line end
    this.stats = { drawnBytes: 0, skippedBytes: 0 };
    this.stopped = false;
    this.urgent = true;    // all is given to the widget at once
    this.frameBytes = 0;   // given in this frame
    this.frameTimer = 0;
  }

  // urgent: the module waits, or has ended (everything is drawn as fast
  // as the widget goes); else it writes on.
  setUrgent(urgent) {
    this.urgent = urgent;
    if (urgent) this.pump();
  }

  // The module's bytes (a Uint8Array) or the page's text; done(), if
  // given, once they are drawn or passed over.
  write(data, done) {
    if (this.stopped) return;
    const text = typeof data === "string";
    const barrier = text && data.includes("\x1b");
    // After an escape sequence the column is not known: counted from 0.
    if (barrier) this.lineCells = 0;
    const rows = barrier ? 0 : text ? this.rowsOfText(data) : this.rowsOf(data);
    this.queue.push({ data, at: 0, rows, done, barrier });
    this.queuedRows += rows;
    this.queuedBytes += data.length;
    if (!text) this.held += data.length;
    if (rows >= 1) this.passOver();
    this.pump();
    this.release();
  }

  release() {
    if (this.held && this.queuedBytes <= SCREEN_QUEUE_BYTES) {
      const n = this.held;
      this.held = 0;
      this.taken(n);
    }
  }

  // Calls done() once everything written before is drawn.
  whenDrawn(done) {
    if (this.stopped) return;
    this.queue.push({ data: null, at: 0, rows: 0, done, barrier: false });
    this.pump();
  }

  // Rows that the bytes end, counted from below (see above).
  rowsOf(bytes) {
    let rows = 0, cells = this.lineCells;
    const columns = this.columns;
    for (let i = 0; i < bytes.length; i++) {
      const c = bytes[i];
      if (c === 10) { rows++; cells = 0; }
      else if (c === 13) cells = 0;
      else if (c >= 32 && c < 127) {
        if (++cells > columns) { rows++; cells = 1; }
      }
    }
    this.lineCells = cells;
    return rows;
  }

  // The same for the page's own text (its UTF-16 units).
  rowsOfText(text) {
    let rows = 0, cells = this.lineCells;
    const columns = this.columns;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 10) { rows++; cells = 0; }
      else if (c === 13) cells = 0;
      else if (c >= 32 && c < 127) {
        if (++cells > columns) { rows++; cells = 1; }
      }
    }
    this.lineCells = cells;
    return rows;
  }

  // Drops from the front of the queue what the rows behind it would push
  // out of the scrollback anyway.
  passOver() {
    const q = this.queue;
    let last = -1;
    for (let i = 0; i < q.length; i++) if (q[i].barrier) last = i;
    while (q.length > 1 && last < 0 && this.queuedRows - q[0].rows >= this.keepRows) {
      const item = q.shift();
      this.queuedRows -= item.rows;
      if (item.data) {
        const n = item.data.length - item.at;
        this.queuedBytes -= n;
        if (typeof item.data !== "string") this.stats.skippedBytes += n;
      }
      // What was given to the widget before it is still to be drawn.
      if (item.done) this.term.write("", item.done);
    }
    this.counted();
    this.release();
  }

  // Gives the widget slices from the front of the queue while its own
  // queue has room.
  pump() {
    const q = this.queue;
    while (q.length && this.inWidget < WIDGET_QUEUE_BYTES && !this.stopped) {
      if (!this.urgent && this.frameBytes >= WIDGET_FRAME_BYTES) {
        if (!this.frameTimer) {
          this.frameTimer = setTimeout(() => {
            this.frameTimer = 0;
            this.frameBytes = 0;
            this.pump();
          }, FRAME_MS);
        }
        return;
      }
      const item = q[0];
      if (item.data === null) {
        q.shift();
        this.term.write("", item.done);
        continue;
      }
      const end = Math.min(item.data.length, item.at + WIDGET_WRITE_BYTES);
      const piece = typeof item.data === "string" ? item.data.slice(item.at, end) : item.data.subarray(item.at, end);
      const n = end - item.at;
      item.at = end;
      const whole = end === item.data.length;
      if (whole) {
        q.shift();
        this.queuedRows -= item.rows;
        if (item.barrier) this.passOver();
      }
      this.queuedBytes -= n;
      this.inWidget += n;
      this.frameBytes += n;
      const module = typeof item.data !== "string";
      this.term.write(piece, () => {
        this.inWidget -= n;
        if (module) {
          this.stats.drawnBytes += n;
          this.counted();
        }
        if (whole && item.done) item.done();
        this.pump();
        this.release();
      });
    }
  }

  // The run is over: nothing more is drawn of it.
  stop() {
    this.stopped = true;
    this.queue = [];
  }
}

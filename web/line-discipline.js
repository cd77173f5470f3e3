// The console's line discipline that the page adds to the terminal widget.
//
// The line being typed is echoed as it is typed while the module waits
// for it; Backspace erases its last character, Enter hands it over. Lines
// ended while the module is busy (typed ahead, pasted, or from a file)
// wait here and are echoed by the worker as the module reads them, each
// after its prompt. Ctrl+Z or Ctrl+D on an empty line is the end of input
// (a read of no bytes); after an answers file (handOverEnd) the input has
// ended for good, as for a program whose input is the file. Escape
// sequences and other control keys are ignored, but not a line end within
// a sequence (a pasted ESC does not take the line end after it).
//
// The column where the module's prompt left the cursor is learnt once the
// widget has shown everything written before; until then what the line
// discipline shows waits, so that an erase is placed from that column.
//
// It is built from what it needs of the page:
//   write(text)         shows text on the terminal;
//   cursorColumn(done)  calls done(column) with the cursor's column once
//                       everything written is shown;
//   columns()           the terminal's width;
//   send(records)       hands input records ({bytes, echo} and {end: true},
//                       as the protocol packs them) to the module;
//   echoed(bytes)       (optional) counts the UTF-8 bytes it echoed;
//   capacity            (optional) the most bytes handed over at once, by
//                       default the input area's (protocol.js, loaded
//                       before this file, gives the records' layout).
"use strict";

// Where an escape sequence stands: ESC, then "[" (a control sequence:
// parameters, then a final character from "@" to "~"), "]" (a string,
// ended by BEL or ESC \), "O" (one more character) or any single character.
const ESCAPE = Object.freeze({
  NONE: 0, AFTER_ESC: 1, CONTROL: 2, STRING: 3, ONE_MORE: 4, STRING_ESC: 5,
});

// A line of a paste longer than this, between its first line end and its
// last, goes over as one block when it holds no key to act on.
const BLOCK_PASTE = 4096;

// Whether a text holds a key that the line discipline acts on or drops,
// but for CR and tab (a loop: a regular expression is several times
// slower over a pasted block of megabytes).
function hasControl(text) {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x20 ? c !== 9 && c !== 13 : c >= 0x7f && c <= 0x9f) return true;
  }
  return false;
}

// The UTF-8 bytes of a text, counted (the echo of each key counts its own:
// no encoding made for it).
function utf8Length(text) {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) { n += 4; i++; }
    else n += 3;
  }
  return n;
}

class LineDiscipline {
  constructor({ write, cursorColumn, columns, send, echoed = () => {}, capacity = INPUT_AREA_BYTES }) {
    this.io = { write, cursorColumn, columns, send, echoed };
    this.capacity = capacity;
    this.encoder = new TextEncoder();
    this.line = [];
    this.shown = 0;        // characters of this.line already on screen
    this.pending = [];     // [{texts, echo} | {bytes} | {end: true}]
    this.waiting = false;  // the module waits and has been sent nothing
    this.escape = ESCAPE.NONE;
    this.startColumn = 0;  // null until the widget has told it
    this.erased = false;   // the cursor stands where an erase left it
    this.out = [];         // what is still to be shown: texts, erases to place, records to send
    this.closed = false;   // the input has ended for good
    this.roomy = false;    // the module can take input before it asks (prefetch)
  }

  live() { return this.waiting && this.pending.length === 0; }

  // Hands the module as much of the items as the input area holds (their
  // UTF-8 bytes, at most three for a UTF-16 unit); a text that does not
  // fit is cut after a line end where it has one. The rest waits, first
  // in line, for the module's next request.
  send(items) {
    this.roomy = false;
    let budget = this.capacity;
    const out = [];
    while (items.length) {
      const item = items[0];
      if (item.end) {
        if (budget < RECORD_HEADER_BYTES) break;
        out.push(items.shift());
        budget -= RECORD_HEADER_BYTES;
        continue;
      }
      if (item.bytes) {
        // Bytes handed over as they are (handOver): cut after a line feed
        // where they do not fit.
        const room = budget - RECORD_HEADER_BYTES;
        if (item.bytes.length <= room) {
          out.push({ bytes: item.bytes, echo: true });
          items.shift();
          budget -= RECORD_HEADER_BYTES + item.bytes.length;
          continue;
        }
        if (room <= 0) break;
        const cut = item.bytes.lastIndexOf(10, room - 1) + 1 || room;
        out.push({ bytes: item.bytes.subarray(0, cut), echo: true });
        items[0] = { bytes: item.bytes.subarray(cut) };
        break;
      }
      const text = item.texts.length === 1 ? item.texts[0] : item.texts.join("");
      const room = Math.floor((budget - RECORD_HEADER_BYTES) / 3);
      if (text.length <= room) {
        out.push(this.record(text, item));
        items.shift();
        budget -= RECORD_HEADER_BYTES + 3 * text.length;
        continue;
      }
      if (room <= 0) break;
      let cut = text.lastIndexOf("\n", room - 1) + 1;
      if (cut === 0) {
        cut = room;
        const unit = text.charCodeAt(cut - 1);
        if (unit >= 0xd800 && unit < 0xdc00) cut--;
      }
      out.push(this.record(text.slice(0, cut), item));
      items[0] = { texts: [text.slice(cut)], echo: item.echo };
      break;
    }
    this.pending.unshift(...items);
    this.waiting = false;
    // Until the prompt's column is known, the records wait behind what is
    // to be shown, so that the module's answer comes after the echo.
    if (this.startColumn === null) this.out.push({ records: out });
    else this.io.send(out);
  }

  // The input record of a text.
  record(text, item) {
    return { bytes: this.encoder.encode(text), echo: !!item.echo };
  }

  // One chunk of keys, or a paste: an escape sequence does not run on
  // into the next chunk (a lone Escape key ends with its chunk).
  feed(text) {
    // The lines between the first line end and the last go to the
    // module as one block when they hold no key to act on (a large
    // paste or file); the first line and the rest are taken key by key.
    const first = text.indexOf("\r"), last = text.lastIndexOf("\r");
    const middle = first >= 0 && last > first ? text.slice(first + 1, last + 1) : "";
    if (middle.length > BLOCK_PASTE && !hasControl(middle)) {
      this.feedCharacters(text.slice(0, first + 1));
      if (this.escape === ESCAPE.NONE && this.line.length === 0 && !this.live()) {
        this.endLines(middle);
        this.feedCharacters(text.slice(last + 1));
      } else {
        this.feedCharacters(text.slice(first + 1));
      }
    } else {
      this.feedCharacters(text);
    }
    this.escape = ESCAPE.NONE;
    this.flush();
  }

  // Bytes for the module as they are, after everything that waits (an
  // answers file, or the whole lines of a pasted block), echoed by the
  // worker as the module reads them; handed over at once if the module
  // waits for them.
  handOver(bytes) {
    if (bytes.length === 0 || this.closed) return;
    this.pending.push({ bytes });
    if (this.waiting) this.send(this.pending.splice(0, this.pending.length));
    else this.sendAhead();
  }

  // The end of an answers file (or of its reading): the end of input after
  // everything that waits, for good, as for a program whose input is the
  // file. Every later request meets the end again; keys are no longer
  // taken, nor is a line that was being typed.
  handOverEnd() {
    if (this.closed) return;
    this.closed = true;
    this.line = [];
    this.shown = 0;
    this.escape = ESCAPE.NONE;
    this.pending.push({ end: true });
    if (this.waiting) this.send(this.pending.splice(0, this.pending.length));
    else this.sendAhead();
  }

  // Bytes handed over that wait for the module.
  pendingBytes() {
    let n = 0;
    for (const item of this.pending) if (item.bytes) n += item.bytes.length;
    return n;
  }

  // Whether a pasted block of whole lines may go over as bytes: no line
  // is being typed and no escape sequence is open.
  takesBlocks() { return this.escape === ESCAPE.NONE && this.line.length === 0; }

  // Whole lines, each ending with CR (the Enter key), that wait for the
  // module: handed over as their UTF-8 bytes, each CR a line feed.
  endLines(text) {
    const bytes = this.encoder.encode(text);
    for (let i = 0; i < bytes.length; i++) if (bytes[i] === 13) bytes[i] = 10;
    this.handOver(bytes);
  }

  feedCharacters(text) {
    if (this.closed) return;
    for (const ch of text) {
      if (this.escape !== ESCAPE.NONE) {
        if (ch !== "\r" && ch !== "\n") { this.inEscape(ch); continue; }
        this.escape = ESCAPE.NONE;
      }
      const code = ch.codePointAt(0);
      if (ch === "\x1b") this.escape = ESCAPE.AFTER_ESC;
      else if (ch === "\r" || ch === "\n") this.endLine();
      else if (ch === "\x7f" || ch === "\b") this.erase();
      else if (ch === "\x04" || ch === "\x1a") { if (this.line.length === 0) this.endOfInput(); }
      else if (code < 32 && ch !== "\t") continue;
      else if (code >= 0x80 && code < 0xa0) continue;
      else {
        this.line.push(ch);
        if (this.live()) { this.echo(ch); this.shown = this.line.length; }
      }
    }
  }

  inEscape(ch) {
    const code = ch.codePointAt(0);
    switch (this.escape) {
      case ESCAPE.AFTER_ESC:
        this.escape = ch === "[" ? ESCAPE.CONTROL : ch === "]" ? ESCAPE.STRING
          : ch === "O" ? ESCAPE.ONE_MORE : ESCAPE.NONE;
        break;
      case ESCAPE.CONTROL:
        if (code >= 0x40 && code <= 0x7e) this.escape = ESCAPE.NONE;
        break;
      case ESCAPE.STRING:
        if (ch === "\x07") this.escape = ESCAPE.NONE;
        else if (ch === "\x1b") this.escape = ESCAPE.STRING_ESC;
        break;
      case ESCAPE.STRING_ESC:
        this.escape = ch === "\\" ? ESCAPE.NONE : ESCAPE.STRING;
        break;
      default:  // ESCAPE.ONE_MORE
        this.escape = ESCAPE.NONE;
    }
  }

  // What the page itself shows of the typed line.
  echo(text) {
    this.erased = false;
    this.out.push(text);
    this.io.echoed(utf8Length(text));
  }

  // What the line discipline shows goes to the widget once per chunk of
  // keys (a long pasted line is one write, not one for each key), once
  // the prompt's column is known.
  flush() {
    if (this.out.length === 0 || this.startColumn === null) return;
    const columns = this.io.columns();
    const items = this.out;
    this.out = [];
    let text = "";
    for (const item of items) {
      if (typeof item === "string") text += item;
      else if (typeof item === "function") text += item(columns);
      else {
        if (text) this.io.write(text);
        text = "";
        this.io.send(item.records);
      }
    }
    if (text) this.io.write(text);
  }

  endLine() {
    const text = this.line.join("") + "\n";
    if (this.live()) {
      this.echo(this.line.slice(this.shown).join("") + "\r\n");
      this.send([{ texts: [text], echo: false }]);
    } else {
      const last = this.pending[this.pending.length - 1];
      if (last && last.texts && last.echo && last.texts.length < 65536) last.texts.push(text);
      else this.pending.push({ texts: [text], echo: true });
    }
    this.line = [];
    this.shown = 0;
  }

  endOfInput() {
    if (this.live()) {
      this.send([{ end: true }]);
    } else {
      this.pending.push({ end: true });
    }
  }

  // The module can take more while it works (the input area is free):
  // what waits goes now, as it would at the module's next request; the
  // typing does not go live, and with nothing waiting nothing goes.
  // Until something is sent, bytes handed over (an answers file, a pasted
  // block) go as they come; lines typed ahead wait for the request.
  prefetch() {
    this.roomy = true;
    this.sendAhead();
  }

  sendAhead() {
    if (!this.roomy || this.waiting || this.pending.length === 0) return;
    // (Records waiting behind what is to be shown go first.)
    if (this.out.some((item) => typeof item === "object")) return;
    this.send(this.pending.splice(0, this.pending.length));
  }

  // The module asks for input: hand it what waits, or show the line
  // typed so far and let the typing go on live.
  need() {
    this.roomy = false;
    this.flush();
    if (this.pending.length) {
      this.send(this.pending.splice(0, this.pending.length));
      return;
    }
    if (this.closed) {
      this.send([{ end: true }]);
      return;
    }
    this.waiting = true;
    this.startColumn = null;
    this.io.cursorColumn((column) => {
      this.startColumn = column;
      this.flush();
    });
    if (this.shown < this.line.length) {
      this.echo(this.line.slice(this.shown).join(""));
      this.shown = this.line.length;
      this.flush();
    }
  }

  // Cells from the start of the line's first row to the end of the first
  // k characters of `chars` (a tab goes to the next stop of eight).
  position(chars, k, columns) {
    let p = this.startColumn;
    for (let i = 0; i < k; i++) {
      if (chars[i] === "\t") {
        const col = p % columns;
        p += Math.min(columns - 1, (Math.floor(col / 8) + 1) * 8) - col;
      } else {
        p += 1;
      }
    }
    return p;
  }

  erase() {
    if (this.line.length === 0) return;
    const k = this.line.length - 1;
    const visible = this.shown > k;
    if (visible) {
      // Placed when shown, from the prompt's column.
      const chars = this.line.slice(), erased = this.erased;
      this.out.push((columns) => this.eraseSequence(chars, k, erased, columns));
    }
    this.line.pop();
    if (visible) { this.shown = this.line.length; this.erased = true; }
  }

  // The sequence that erases the k-th of `chars` on the screen; `erased`:
  // an erase placed the cursor last.
  eraseSequence(chars, k, erased, columns) {
    const from = this.position(chars, k, columns), to = this.position(chars, k + 1, columns);
    // A character printed in the last column leaves the cursor there
    // (the wrap waits for the next one); an erase leaves it where the
    // erased character began.
    const toRow = !erased && to > from && to % columns === 0 ? to / columns - 1 : Math.floor(to / columns);
    const fromRow = Math.floor(from / columns);
    let seq = "";
    if (toRow > fromRow) seq += "\x1b[" + (toRow - fromRow) + "A";
    seq += "\x1b[" + ((from % columns) + 1) + "G";
    if (to > from) seq += "\x1b[" + (to - from) + "X";
    return seq;
  }
}

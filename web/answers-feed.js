// Answers handed to the module in slices, so that no file or paste, however
// large, keeps the page from its work for long.
//
// A chosen or dropped file goes over as its bytes, undecoded and
// unfiltered, as a program reading it as its standard input reads it
// (every byte, CR, NUL and byte 26 included), then the end of input. It is
// read a slice at a time (Blob.slice), each slice handed over as it is
// read, no further ahead of the module than AHEAD_BYTES; what the module
// has been handed is not kept. After its end every read of the module
// finds the end of input, as with a file.
//
// A large paste is taken a slice of whole lines at a time, each in a task
// of its own: its first line and any line with a key to act on (or typed
// into) go through the line discipline key by key; the other lines go over
// as their UTF-8 bytes, each line end (CR, LF or CR LF) a line feed.
"use strict";

const FILE_SLICE_BYTES = 1024 * 1024;
const PASTE_SLICE_CHARS = 1024 * 1024;
// A slice that goes through the line discipline key by key (a first line,
// or lines with keys to act on) is shorter.
const PASTE_KEYS_CHARS = 64 * 1024;
const AHEAD_BYTES = 2 * INPUT_AREA_BYTES;

// The next task (a message to itself: no clamping of nested timers).
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
    channel.port2.postMessage(null);
  });
}

class AnswersFeed {
  // discipline: the run's line discipline (LineDiscipline); unreadable(file,
  // error): a chosen or dropped file could not be read to its end.
  constructor(discipline, { unreadable = () => {} } = {}) {
    this.discipline = discipline;
    this.unreadable = unreadable;
    this.sources = [];
    this.busy = false;
    this.stopped = false;
    this.encoder = new TextEncoder();
  }

  addFile(file) {
    this.sources.push({ file, at: 0, carry: null });
    this.pump();
  }

  // A paste as the widget gives it (line ends as typed, CR LF or LF).
  addPaste(text) {
    this.sources.push({ text, at: 0, first: true });
    this.pump();
  }

  // Nothing waits to be taken, nor is being taken.
  idle() { return !this.busy && this.sources.length === 0; }

  stop() {
    this.stopped = true;
    this.sources = [];
  }

  // Takes the next slice, unless the module has enough in hand; called
  // again whenever the discipline has handed something over.
  pump() {
    if (this.busy || this.stopped || !this.sources.length) return;
    if (this.discipline.pendingBytes() >= AHEAD_BYTES) return;
    this.busy = true;
    const source = this.sources[0];
    const step = source.file ? this.fileSlice(source) : this.pasteSlice(source);
    step.then((done) => {
      if (done && this.sources[0] === source) this.sources.shift();
      this.busy = false;
      this.pump();
    }, (error) => {
      // A file that cannot be read ends here, as a read error does, and
      // the page says so.
      if (this.sources[0] === source) this.sources.shift();
      this.busy = false;
      if (this.stopped) return;
      this.discipline.handOverEnd();
      if (source.file) this.unreadable(source.file, error);
    });
  }

  // One slice of a file, cut after its last line feed (the rest goes with
  // the next slice); true at the file's end.
  async fileSlice(source) {
    const { file } = source;
    const end = Math.min(file.size, source.at + FILE_SLICE_BYTES);
    const read = new Uint8Array(await file.slice(source.at, end).arrayBuffer());
    if (this.stopped) return true;
    source.at = end;
    let bytes = read;
    if (source.carry) {
      bytes = new Uint8Array(source.carry.length + read.length);
      bytes.set(source.carry);
      bytes.set(read, source.carry.length);
      source.carry = null;
    }
    const last = source.at < file.size ? bytes.lastIndexOf(10) + 1 : bytes.length;
    if (last > 0 && bytes.length - last < FILE_SLICE_BYTES) {
      if (last < bytes.length) source.carry = bytes.slice(last);
      this.discipline.handOver(last < bytes.length ? bytes.subarray(0, last) : bytes);
    } else {
      this.discipline.handOver(bytes);  // a line longer than a slice
    }
    if (source.at < file.size) return false;
    this.discipline.handOverEnd();
    return true;
  }

  // One slice of a paste, in a task of its own; true at its end.
  async pasteSlice(source) {
    await nextTask();
    if (this.stopped) return true;
    const { text } = source;
    const d = this.discipline;
    if (source.first) {
      // The first line, key by key: it may end a line being typed (a
      // slice at a time, if it is longer).
      source.first = false;
      let cut = firstLineEnd(text, 0);
      if (cut > PASTE_KEYS_CHARS) cut = lastLineEnd(text, 0, PASTE_KEYS_CHARS);
      d.feed(normalLineEnds(text.slice(0, cut)));
      source.at = cut;
      return source.at >= text.length;
    }
    let cut = lastLineEnd(text, source.at, Math.min(text.length, source.at + PASTE_SLICE_CHARS));
    let slice = text.slice(source.at, cut);
    const last = slice.charCodeAt(slice.length - 1);
    const bytes = d.takesBlocks() && (last === 10 || last === 13) ? this.lineBytes(slice) : null;
    if (bytes) {
      d.handOver(bytes);
    } else {
      if (cut - source.at > PASTE_KEYS_CHARS) {
        cut = lastLineEnd(text, source.at, source.at + PASTE_KEYS_CHARS);
        slice = text.slice(source.at, cut);
      }
      d.feed(normalLineEnds(slice));
    }
    source.at = cut;
    return source.at >= text.length;
  }

  // The UTF-8 bytes of whole lines, each line end (CR, LF or CR LF) a line
  // feed; null if they hold a key that the line discipline acts on or
  // drops (a control character but tab, or DEL, or one of U+0080 to
  // U+009F).
  lineBytes(text) {
    const bytes = this.encoder.encode(text);
    const n = bytes.length;
    let to = 0;
    for (let i = 0; i < n; i++) {
      const c = bytes[i];
      if (c >= 32) {
        if (c === 127 || c === 0xc2 && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9f) return null;
        bytes[to++] = c;
      } else if (c === 13) {
        bytes[to++] = 10;
        if (bytes[i + 1] === 10) i++;
      } else if (c === 10 || c === 9) {
        bytes[to++] = c;
      } else {
        return null;
      }
    }
    return bytes.subarray(0, to);
  }
}

// Line ends as the widget gives a paste to the page: CR LF and LF as CR.
function normalLineEnds(text) { return text.replace(/\r?\n/g, "\r"); }

// After the first line end from `from` (or the text's end).
function firstLineEnd(text, from) {
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10) return i + 1;
    if (c === 13) return text.charCodeAt(i + 1) === 10 ? i + 2 : i + 1;
  }
  return text.length;
}

// After the last line end in [from, to), a CR LF kept whole; else `to`
// (the text's end, or a line longer than a slice, not cut in a
// character's two halves).
function lastLineEnd(text, from, to) {
  if (to >= text.length) return text.length;
  for (let i = to - 1; i >= from; i--) {
    const c = text.charCodeAt(i);
    if (c === 10) return i + 1;
    if (c === 13) return text.charCodeAt(i + 1) === 10 ? i + 2 : i + 1;
  }
  const unit = text.charCodeAt(to - 1);
  return unit >= 0xd800 && unit < 0xdc00 ? to - 1 : to;
}

// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console.
"use strict";

(function () {
  const bundle = window.CENTRO_BUNDLE;
  const COLUMNS = 100;
  // The shared control words and the input area (mode "shared"); the
  // worker uses the same layout.
  const CTL = { INPUT_READY: 0, INPUT_LENGTH: 1, ACKED: 2, WORDS: 4 };
  const INPUT_AREA = 4 * 1024 * 1024;
  const SLICE = 2048;
  const encoder = new TextEncoder();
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

  // shownBytes: the worker's bytes (the module's and the echoes of lines
  // read) that the widget has shown; echoedBytes: the page's own echo.
  const stats = { longestPause: 0, ticks: 0, shownBytes: 0, echoedBytes: 0, receivedBytes: 0, runs: 0 };
  const page = { stats, state: "idle", status: null, files: [] };
  window.centroPage = page;

  // The page's own timer: how long the page was ever kept from its tick.
  let lastTick = performance.now();
  setInterval(() => {
    const now = performance.now();
    if (page.state === "running") {
      stats.ticks++;
      stats.longestPause = Math.max(stats.longestPause, now - lastTick);
    }
    lastTick = now;
  }, 10);

  // The decimal sign of the browser's language, for the cost texts.
  function decimalSeparator() {
    try {
      const parts = new Intl.NumberFormat(navigator.language).formatToParts(1.5);
      const part = parts.find((p) => p.type === "decimal");
      return part ? part.value : ".";
    } catch (e) {
      return ".";
    }
  }

  function blockingMode() {
    const asked = new URLSearchParams(location.search).get("blocking");
    const shared = typeof SharedArrayBuffer === "function" && self.crossOriginIsolated === true;
    const suspend = typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
    if (asked === "shared") return shared ? "shared" : null;
    if (asked === "suspend") return suspend ? "suspend" : null;
    return shared ? "shared" : suspend ? "suspend" : null;
  }

  function moduleBytes() {
    const text = atob(bundle.module);
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }

  const term = new Terminal({
    cols: COLUMNS, rows: 32, scrollback: 2000, convertEol: false,
    fontFamily: "DejaVu Sans Mono, Consolas, Menlo, monospace", fontSize: 14,
    cursorBlink: true,
  });
  page.term = term;
  const screen = document.getElementById("terminal");
  term.open(screen);
  term.focus();

  const note = document.getElementById("note");
  const downloads = document.getElementById("downloads");
  const again = document.getElementById("again");
  const chooser = document.getElementById("answers");

  // --- one run ---

  let run = null;

  function startRun() {
    const mode = blockingMode();
    page.mode = mode;
    page.separator = decimalSeparator();
    note.textContent = "";
    downloads.replaceChildren();
    again.hidden = true;
    term.reset();
    if (!mode) {
      note.textContent = "This browser can run the tool neither on shared memory (the page is not " +
        "cross-origin isolated) nor with WebAssembly promise integration.";
      return;
    }
    const worker = new Worker(URL.createObjectURL(new Blob([bundle.worker], { type: "text/javascript" })));
    run = {
      worker, mode, acked: 0,
      control: null, inputArea: null, discipline: null,
    };
    run.discipline = new LineDiscipline(run);
    const message = {
      type: "start", mode, module: moduleBytes(),
      env: ["CENTRO_DECIMAL_SEPARATOR=" + page.separator],
    };
    if (mode === "shared") {
      message.control = new SharedArrayBuffer(CTL.WORDS * 4);
      message.inputArea = new SharedArrayBuffer(INPUT_AREA);
      run.control = new Int32Array(message.control);
      run.inputArea = new Uint8Array(message.inputArea);
    }
    const thisRun = run;
    worker.onmessage = (event) => onWorkerMessage(thisRun, event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      endRun(thisRun, -1, null, String(event.message || "the worker failed"));
    };
    page.state = "running";
    page.status = null;
    page.files = [];
    stats.runs++;
    stats.longestPause = 0;
    stats.ticks = 0;
    stats.shownBytes = 0;
    stats.echoedBytes = 0;
    stats.receivedBytes = 0;
    lastTick = performance.now();
    worker.postMessage(message, [message.module.buffer]);
  }

  function onWorkerMessage(r, msg) {
    if (r !== run) return;
    if (msg.type === "output") {
      const n = msg.bytes.length;
      stats.receivedBytes += n;
      // Written in slices: the widget yields to the page between two
      // writes once it has worked for a while, never within one. The
      // widget takes the UTF-8 bytes as they are and keeps a character cut
      // between two slices for the next one (no text made of them here).
      const bytes = msg.bytes;
      for (let at = 0; at < n; at += SLICE) {
        const end = Math.min(n, at + SLICE);
        term.write(bytes.subarray(at, end), end === n ? () => acknowledge(r, n) : undefined);
      }
      if (n === 0) acknowledge(r, n);
    } else if (msg.type === "need") {
      r.discipline.need();
    } else if (msg.type === "exit") {
      endRun(r, msg.status, msg.files, msg.error);
    }
  }

  function acknowledge(r, n) {
    r.acked += n;
    stats.shownBytes += n;
    if (r !== run || page.state !== "running") return;
    if (r.mode === "shared") {
      Atomics.store(r.control, CTL.ACKED, r.acked | 0);
      Atomics.notify(r.control, CTL.ACKED);
    } else {
      r.worker.postMessage({ type: "ack", acked: r.acked });
    }
  }

  // Input for the worker: blocks of lines and end marks, packed as the
  // worker reads them (a kind byte, an echo byte, a 32-bit length, the
  // bytes). The lines of a block marked cr end with CR, which becomes the
  // line feed here, in the bytes.
  function pack(items) {
    const parts = items.map((item) => {
      if (item.end) return null;
      const bytes = encoder.encode(item.texts.join(""));
      if (item.cr) {
        for (let i = 0; i < bytes.length; i++) if (bytes[i] === 13) bytes[i] = 10;
      }
      return bytes;
    });
    const size = parts.reduce((s, p) => s + 6 + (p ? p.length : 0), 0);
    const out = new Uint8Array(size);
    const dv = new DataView(out.buffer);
    let at = 0;
    items.forEach((item, i) => {
      dv.setUint8(at, item.end ? 1 : 0);
      dv.setUint8(at + 1, item.echo ? 1 : 0);
      const p = parts[i];
      dv.setUint32(at + 2, p ? p.length : 0, true);
      if (p) out.set(p, at + 6);
      at += 6 + (p ? p.length : 0);
    });
    return out;
  }

  function sendInput(r, items) {
    const packed = pack(items);
    if (r.mode === "shared") {
      r.inputArea.set(packed);
      Atomics.store(r.control, CTL.INPUT_LENGTH, packed.length);
      Atomics.store(r.control, CTL.INPUT_READY, 1);
      Atomics.notify(r.control, CTL.INPUT_READY);
    } else {
      r.worker.postMessage({ type: "input", packed: packed.buffer }, [packed.buffer]);
    }
  }

  function endRun(r, status, files, error) {
    if (r !== run) return;
    page.state = "ended";
    page.status = status;
    page.files = files || [];
    page.endedAt = performance.now();
    r.worker.terminate();
    // Once the last line is on the screen.
    term.write("", () => { page.shownAt = performance.now(); });
    if (error) {
      note.textContent = "The run failed in the browser: " + error;
    } else if (status !== 0) {
      note.replaceChildren(...stopNote(status));
    }
    for (const f of page.files) {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([f.data], { type: "text/plain" }));
      a.download = f.name;
      a.textContent = "Download the report " + f.name + " (" + f.data.length + " bytes)";
      downloads.append(a);
    }
    again.hidden = false;
  }

  // The meaning of a stop, in the words of the manual page.
  function stopNote(status) {
    const lang = (navigator.language || "").toLowerCase().startsWith("it") ? "it" : "en";
    const table = bundle.stops[lang] || bundle.stops.en;
    const entry = table.find((e) => e.status === String(status)) || table.find((e) => !/^\d+$/.test(e.status));
    const head = document.createElement("strong");
    head.textContent = (lang === "it" ? "Stato di uscita " : "Exit status ") + status + ": ";
    const text = document.createElement("span");
    text.textContent = entry ? entry.text : "";
    return [head, text];
  }

  // --- the console's line discipline ---
  //
  // The line being typed is echoed as it is typed while the module waits
  // for it; Backspace erases its last character, Enter hands it over.
  // Lines ended while the module is busy (typed ahead, pasted, or from a
  // file) wait here and are echoed by the worker as the module reads them,
  // each after its prompt. Ctrl+Z or Ctrl+D on an empty line is the end of
  // input (a read of no bytes); escape sequences and other control keys
  // are ignored.
  class LineDiscipline {
    constructor(r) {
      this.run = r;
      this.line = [];
      this.shown = 0;        // characters of this.line already on screen
      this.pending = [];     // [{texts, echo} | {end: true}]
      this.waiting = false;  // the module waits and has been sent nothing
      this.escape = 0;
      this.startColumn = 0;
      this.erased = false;   // the cursor stands where an erase left it
      this.out = "";         // what is still to be shown
    }

    live() { return this.waiting && this.pending.length === 0; }

    // Hands the module as much of the items as the input area holds (its
    // UTF-8 bytes, at most three for a UTF-16 unit); a text that does not
    // fit is cut after a line end where it has one. The rest waits, first
    // in line, for the module's next request.
    send(items) {
      let budget = INPUT_AREA;
      const out = [];
      while (items.length) {
        const item = items[0];
        if (item.end) {
          if (budget < 6) break;
          out.push(items.shift());
          budget -= 6;
          continue;
        }
        const text = item.texts.length === 1 ? item.texts[0] : item.texts.join("");
        const room = Math.floor((budget - 6) / 3);
        if (text.length <= room) {
          out.push({ texts: [text], echo: item.echo, cr: item.cr });
          items.shift();
          budget -= 6 + 3 * text.length;
          continue;
        }
        if (room <= 0) break;
        let cut = text.lastIndexOf(item.cr ? "\r" : "\n", room - 1) + 1;
        if (cut === 0) {
          cut = room;
          const unit = text.charCodeAt(cut - 1);
          if (unit >= 0xd800 && unit < 0xdc00) cut--;
        }
        out.push({ texts: [text.slice(0, cut)], echo: item.echo, cr: item.cr });
        items[0] = { texts: [text.slice(cut)], echo: item.echo, cr: item.cr };
        break;
      }
      this.pending.unshift(...items);
      this.waiting = false;
      sendInput(this.run, out);
    }

    // One chunk of keys, or a paste: an escape sequence does not run on
    // into the next chunk (a lone Escape key ends with its chunk).
    feed(text) {
      // The lines between the first line end and the last go to the
      // module as one block when they hold no key to act on (a large
      // paste or file); the first line and the rest are taken key by key.
      const first = text.indexOf("\r"), last = text.lastIndexOf("\r");
      const middle = first >= 0 && last > first ? text.slice(first + 1, last + 1) : "";
      if (middle.length > 4096 && !hasControl(middle)) {
        this.feedCharacters(text.slice(0, first + 1));
        if (!this.escape && this.line.length === 0 && !this.live()) {
          this.endLines(middle);
          this.feedCharacters(text.slice(last + 1));
        } else {
          this.feedCharacters(text.slice(first + 1));
        }
      } else {
        this.feedCharacters(text);
      }
      this.escape = 0;
      this.flush();
    }

    // Whole lines, each ending with CR (the Enter key), that wait for the
    // module; they reach it with line feeds.
    endLines(text) {
      this.pending.push({ texts: [text], echo: true, cr: true });
    }

    feedCharacters(text) {
      for (const ch of text) {
        if (this.escape) { this.inEscape(ch); continue; }
        const code = ch.codePointAt(0);
        if (ch === "\x1b") this.escape = 1;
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

    // ESC, then "[" (control sequence: parameters, then a final byte from
    // "@" to "~"), "]" (ended by BEL or ESC \), "O" (one more character)
    // or any single character.
    inEscape(ch) {
      const code = ch.codePointAt(0);
      switch (this.escape) {
        case 1:
          this.escape = ch === "[" ? 2 : ch === "]" ? 3 : ch === "O" ? 4 : 0;
          break;
        case 2:
          if (code >= 0x40 && code <= 0x7e) this.escape = 0;
          break;
        case 3:
          if (ch === "\x07") this.escape = 0;
          else if (ch === "\x1b") this.escape = 5;
          break;
        case 5:
          this.escape = ch === "\\" ? 0 : 3;
          break;
        default:
          this.escape = 0;
      }
    }

    // What the page itself shows of the typed line (stats.echoedBytes
    // counts it, beside the module's bytes and the worker's echoes).
    echo(text) {
      this.erased = false;
      this.out += text;
      stats.echoedBytes += encoder.encode(text).length;
    }

    // What the line discipline shows goes to the widget once per chunk of
    // keys (a long pasted line is one write, not one for each key).
    flush() {
      if (this.out) { term.write(this.out); this.out = ""; }
    }

    endLine() {
      const text = this.line.join("") + "\n";
      if (this.live()) {
        this.echo(this.line.slice(this.shown).join("") + "\r\n");
        this.send([{ texts: [text], echo: false }]);
      } else {
        const last = this.pending[this.pending.length - 1];
        if (last && !last.end && last.echo && !last.cr && last.texts.length < 65536) last.texts.push(text);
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

    // The module asks for input: hand it what waits, or show the line
    // typed so far and let the typing go on live.
    need() {
      this.flush();
      if (this.pending.length) {
        this.send(this.pending.splice(0, this.pending.length));
        return;
      }
      this.waiting = true;
      term.write("", () => { this.startColumn = term.buffer.active.cursorX; });
      if (this.shown < this.line.length) {
        this.echo(this.line.slice(this.shown).join(""));
        this.shown = this.line.length;
        this.flush();
      }
    }

    // Cells from the start of the line's first row to the end of its
    // first k characters (a tab goes to the next stop of eight).
    position(k) {
      let p = this.startColumn;
      for (let i = 0; i < k; i++) {
        if (this.line[i] === "\t") {
          const col = p % COLUMNS;
          p += Math.min(COLUMNS - 1, (Math.floor(col / 8) + 1) * 8) - col;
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
      let seq = "";
      if (visible) {
        const from = this.position(k), to = this.position(k + 1);
        // A character printed in the last column leaves the cursor there
        // (the wrap waits for the next one); an erase leaves it where the
        // erased character began.
        const toRow = !this.erased && to > from && to % COLUMNS === 0 ? to / COLUMNS - 1 : Math.floor(to / COLUMNS);
        const fromRow = Math.floor(from / COLUMNS);
        if (toRow > fromRow) seq += "\x1b[" + (toRow - fromRow) + "A";
        seq += "\x1b[" + ((from % COLUMNS) + 1) + "G";
        if (to > from) seq += "\x1b[" + (to - from) + "X";
      }
      this.line.pop();
      if (visible) { this.shown = this.line.length; this.out += seq; this.erased = true; }
    }
  }

  // --- keys, paste, answers from a file ---

  term.onData((data) => {
    if (run && page.state === "running") run.discipline.feed(data);
  });

  function feedFile(file) {
    file.text().then((text) => {
      if (run && page.state === "running") run.discipline.feed(text.replace(/\r\n?|\n/g, "\r"));
      term.focus();
    });
  }

  chooser.addEventListener("change", () => {
    if (chooser.files.length) feedFile(chooser.files[0]);
    chooser.value = "";
  });
  screen.addEventListener("dragover", (e) => { e.preventDefault(); e.dataTransfer.dropEffect = "copy"; });
  screen.addEventListener("drop", (e) => {
    e.preventDefault();
    if (e.dataTransfer.files.length) feedFile(e.dataTransfer.files[0]);
  });
  again.addEventListener("click", () => { startRun(); term.focus(); });

  page.paste = (text) => term.paste(text);
  startRun();
})();

// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console. The assembly puts the protocol, the
// line discipline, the module's run and the page's parts (its texts, the
// report links, the terminal's fit and wheel, the screen reader's side,
// the answer line) in front of this file.
"use strict";

(function () {
  const bundle = window.CENTRO_BUNDLE;
  // The widget is written in slices of this many bytes.
  const SLICE = 2048;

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

  // The way the module will wait for its input ("shared", "suspend" or
  // null: neither), with what the choice was made of.
  function blockingChoice() {
    let asked = new URLSearchParams(location.search).get("blocking");
    if (asked !== "shared" && asked !== "suspend") asked = null;
    const shared = typeof SharedArrayBuffer === "function" && self.crossOriginIsolated === true;
    const suspend = typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
    const mode = asked === "shared" ? (shared ? "shared" : null)
      : asked === "suspend" ? (suspend ? "suspend" : null)
      : shared ? "shared" : suspend ? "suspend" : null;
    return { mode, asked, shared, suspend, fromFile: location.protocol === "file:" };
  }

  function moduleBytes() {
    const text = atob(bundle.module);
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }

  const lang = pageLanguage(navigator.language);
  const texts = pageTexts(lang);
  applyPageTexts(document, lang);
  // The page's texts, for every note of a run's end (page.texts.stopped,
  // after Stop). page.reportLimit, where the page limits a report, is the
  // limit that the note of status 27 states.
  page.lang = lang;
  page.texts = texts;
  Terminal.strings.promptLabel = texts.terminalInput;
  Terminal.strings.tooMuchOutput = texts.tooMuchOutput;

  const term = new Terminal({
    cols: TERMINAL_FIT.columns, rows: 32, scrollback: 2000, convertEol: false,
    fontFamily: "DejaVu Sans Mono, Consolas, Menlo, monospace", fontSize: TERMINAL_FIT.largest,
    cursorBlink: true,
  });
  page.term = term;
  const screen = document.getElementById("terminal");
  term.open(screen);
  keepTerminalFitted(term, screen);
  wheelScroll(term, screen);
  screenReaderToggle(term, document.getElementById("screen-reader"));
  const answerForm = document.getElementById("answer-line");
  answerLine(answerForm, document.getElementById("answer"), term);
  term.focus();

  const note = document.getElementById("note");
  const question = document.getElementById("question");
  const downloads = document.getElementById("downloads");
  const again = document.getElementById("again");
  const againNote = document.getElementById("again-note");
  const stopButton = document.getElementById("stop");
  const chooser = document.getElementById("answers");

  // --- one run ---

  let run = null;

  function startRun() {
    const choice = blockingChoice();
    const mode = choice.mode;
    page.mode = mode;
    page.separator = decimalSeparator();
    note.textContent = "";
    note.classList.remove("problem");
    question.textContent = "";
    downloads.replaceChildren();
    again.hidden = true;
    againNote.hidden = true;
    term.reset();
    if (!mode) {
      // Nothing to type into: the note alone, saying what to do.
      page.state = "unavailable";
      for (const el of [screen, answerForm, document.getElementById("hint"), document.querySelector(".controls")]) {
        el.hidden = true;
      }
      note.setAttribute("role", "alert");
      note.classList.add("problem");
      note.innerHTML = blockingProblemHtml(choice, lang);
      return;
    }
    stopButton.hidden = false;
    // The run: the module in its worker and the line discipline that
    // feeds it.
    const r = { moduleRun: null, discipline: null };
    r.discipline = new LineDiscipline({
      write: (text) => term.write(text),
      cursorColumn: (done) => term.write("", () => done(term.buffer.active.cursorX)),
      columns: () => term.cols,
      send: (records) => r.moduleRun.send(records),
      echoed: (bytes) => { stats.echoedBytes += bytes; },
    });
    r.moduleRun = new ModuleRun({
      mode, workerCode: bundle.worker, module: moduleBytes(),
      env: ["CENTRO_DECIMAL_SEPARATOR=" + page.separator],
      on: {
        output: (bytes) => show(r.moduleRun, bytes),
        need: () => {
          r.discipline.need();
          if (r.discipline.live()) announceQuestion(term, question);
        },
        exit: (status, files, error) => endRun(r, status, files, error),
      },
    });
    run = r;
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
  }

  // The module's output, written to the widget in slices: the widget
  // yields to the page between two writes once it has worked for a while,
  // never within one. The widget takes the UTF-8 bytes as they are and
  // keeps a character cut between two slices for the next one (no text
  // made of them here). The run hears when the last slice is shown.
  function show(moduleRun, bytes) {
    const n = bytes.length;
    stats.receivedBytes += n;
    const shown = () => { stats.shownBytes += n; moduleRun.acknowledge(n); };
    for (let at = 0; at < n; at += SLICE) {
      const end = Math.min(n, at + SLICE);
      term.write(bytes.subarray(at, end), end === n ? shown : undefined);
    }
    if (n === 0) shown();
  }

  function endRun(r, status, files, error) {
    if (r !== run) return;
    page.state = "ended";
    page.status = status;
    page.files = files;
    page.endedAt = performance.now();
    // Once the last line is on the screen.
    term.write("", () => { page.shownAt = performance.now(); });
    if (error) {
      note.textContent = texts.failed(error);
    } else {
      note.replaceChildren(...stopNote(status));
    }
    downloads.replaceChildren(...reportLinks(page.files, texts));
    stopButton.hidden = true;
    again.hidden = false;
    againNote.hidden = page.files.length === 0;
    if (againNote.hidden) again.removeAttribute("aria-describedby");
    else again.setAttribute("aria-describedby", againNote.id);
  }

  // The meaning of a run's end: the page's words where the browser
  // differs from a console, else those of the manual page.
  function stopNote(status) {
    const [headText, bodyText] = stopNoteTexts(status, lang, bundle.stops[lang] || bundle.stops.en,
      { reportLimit: page.reportLimit });
    const head = document.createElement("strong");
    head.textContent = headText;
    const text = document.createElement("span");
    text.textContent = bodyText;
    return [head, text];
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
  document.getElementById("choose").addEventListener("click", () => chooser.click());
  // What Stop does is the run's to say: page.stop, where it is set.
  stopButton.addEventListener("click", () => { if (typeof page.stop === "function") page.stop(); });

  page.paste = (text) => term.paste(text);
  startRun();
})();

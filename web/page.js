// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console. The assembly puts the protocol, the
// line discipline, the module's run, the screen writer, the whole output,
// the answers feed and the page's parts (its texts, the report links, the
// terminal's fit and wheel, the screen reader's side, the answer line) in
// front of this file.
"use strict";

(function () {
  const bundle = window.CENTRO_BUNDLE;
  // The rows kept above the screen: 20,000 rows of 100 columns, about
  // 27 MB of the page's memory (1.4 KB a row: the widget's cells, 12 bytes
  // each, and its rows' objects). The whole output is offered as a
  // download. A longer one costs the drawing of its rows at the end of a
  // run far ahead of the widget (50,000: 68 MB, and 0.1 to 0.2 s more).
  const SCROLLBACK = 20000;
  // A paste longer than this is taken in slices (answers-feed.js).
  const LARGE_PASTE = 64 * 1024;

  // shownBytes: the worker's bytes (the module's and the echoes of lines
  // read) that the widget has drawn; skippedBytes: those it was not given,
  // the module being far ahead of the drawing; echoedBytes: the page's own
  // echo.
  const stats = {
    longestPause: 0, ticks: 0, shownBytes: 0, skippedBytes: 0, echoedBytes: 0, receivedBytes: 0, runs: 0,
  };
  const page = { stats, state: "idle", status: null, files: [] };
  window.centroPage = page;

  // The page's own timer: how long the page was ever kept from its tick.
  let lastTick = performance.now();
  setInterval(() => {
    const now = performance.now();
    if (page.state === "running" || page.state === "ended" && page.shownAt === undefined) {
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
    cols: TERMINAL_FIT.columns, rows: 32, scrollback: SCROLLBACK, convertEol: false,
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
    // The last run's files and output are let go.
    for (const link of document.querySelectorAll("#whole-output, #downloads a")) URL.revokeObjectURL(link.href);
    downloads.replaceChildren();
    again.hidden = true;
    againNote.hidden = true;
    if (run) {
      run.writer.stop();
      run.feed.stop();
    }
    // After what the widget still holds of the last run.
    term.write("", () => term.reset());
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
    const r = { moduleRun: null, discipline: null, writer: null, whole: new WholeOutput(), feed: null };
    r.writer = new ScreenWriter(term, {
      keepRows: SCROLLBACK + term.rows, columns: TERMINAL_FIT.columns,
      taken: (n) => r.moduleRun.acknowledge(n),
      counted: () => {
        stats.shownBytes = r.writer.stats.drawnBytes;
        stats.skippedBytes = r.writer.stats.skippedBytes;
      },
    });
    r.discipline = new LineDiscipline({
      write: (text) => r.writer.write(text),
      cursorColumn: (done) => r.writer.whenDrawn(() => done(term.buffer.active.cursorX)),
      columns: () => term.cols,
      send: (records) => {
        r.writer.setUrgent(false);
        r.moduleRun.send(records);
        r.feed.pump();
      },
      echoed: (bytes) => { stats.echoedBytes += bytes; },
    });
    r.feed = new AnswersFeed(r.discipline);
    r.moduleRun = new ModuleRun({
      mode, workerCode: bundle.worker, module: moduleBytes(),
      env: ["CENTRO_DECIMAL_SEPARATOR=" + page.separator],
      on: {
        output: (bytes, echoes) => show(r, bytes, echoes),
        // After an answers file's end, every read finds the end of
        // input, as a program reading a file finds it.
        need: () => {
          r.writer.setUrgent(true);
          r.discipline.need();
          if (r.feed.ended && r.discipline.live()) r.discipline.handOverEnd();
          if (r.discipline.live()) announceQuestion(term, question);
        },
        exit: (status, files, error) => endRun(r, status, files, error),
      },
    });
    run = r;
    page.state = "running";
    page.status = null;
    page.handedAt = undefined;
    page.shownAt = undefined;
    page.files = [];
    stats.runs++;
    stats.longestPause = 0;
    stats.ticks = 0;
    stats.shownBytes = 0;
    stats.skippedBytes = 0;
    stats.echoedBytes = 0;
    stats.receivedBytes = 0;
    lastTick = performance.now();
  }

  // The module's output: kept for the download and given to the widget.
  function show(r, bytes, echoes) {
    stats.receivedBytes += bytes.length;
    r.whole.add(bytes, echoes);
    r.writer.write(bytes);
  }

  // Resolves once everything written so far is on the screen.
  page.whenDrawn = () => new Promise((done) => {
    if (run) run.writer.whenDrawn(done);
    else term.write("", done);
  });

  function endRun(r, status, files, error) {
    if (r !== run) return;
    page.state = "ended";
    page.status = status;
    page.files = files;
    page.endedAt = performance.now();
    page.moduleTimes = r.moduleRun.times || null;
    page.outstanding = r.moduleRun.outstanding || null;
    r.feed.stop();
    r.writer.setUrgent(true);
    // Once the last line is on the screen.
    r.writer.whenDrawn(() => { page.shownAt = performance.now(); });
    if (error) {
      note.textContent = texts.failed(error);
    } else {
      note.replaceChildren(...stopNote(status));
    }
    // The reports, then the whole standard output, as the console wrote it.
    const [whole] = reportLinks([{ name: "centro-output.txt", data: r.whole.blob() }], texts);
    whole.className = "whole-output";
    const wholeLink = whole.querySelector("a");
    wholeLink.id = "whole-output";
    wholeLink.textContent = texts.wholeOutput(wholeLink.download);
    downloads.replaceChildren(...reportLinks(page.files, texts), whole);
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

  // The first answers pasted or from a file: the page's timer counts
  // from here.
  function handed() {
    page.handedAt = performance.now();
    lastTick = page.handedAt;
    stats.longestPause = 0;
  }

  // A chosen or dropped answers file: its bytes as they are, then the
  // end of input.
  function feedFile(file) {
    if (run && page.state === "running") {
      if (page.handedAt === undefined) handed();
      run.feed.addFile(file);
    }
    term.focus();
  }

  // A paste, its line ends made Enter keys as the widget makes them; a
  // large one in slices.
  function pasteText(text) {
    if (!run || page.state !== "running") return;
    if (page.handedAt === undefined) handed();
    term.scrollToBottom();
    // After what the feed still has of an earlier file or paste.
    if (text.length > LARGE_PASTE || !run.feed.idle()) run.feed.addPaste(text);
    else run.discipline.feed(text.replace(/\r?\n/g, "\r"));
  }
  term.paste = pasteText;
  // The browser's paste reaches the page before the widget.
  screen.addEventListener("paste", (e) => {
    e.preventDefault();
    e.stopPropagation();
    pasteText(e.clipboardData ? e.clipboardData.getData("text/plain") : "");
  }, true);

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

  page.paste = pasteText;
  startRun();
})();

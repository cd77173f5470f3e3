// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console. The assembly puts the protocol, the
// line discipline, the selection's text, the module's run, the report's
// target file, the screen writer, the whole output, the answers feed, the
// page's parts (its texts, the report links, the terminal's fit and wheel,
// the screen reader's side, the answer line) and the matrix file with the
// picture of a run (matrix-file.js, final-screen.js, picture.js,
// matrix-control.js) in front of this file (and typed-ahead.js is loaded
// first of all).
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
  const page = { stats, state: "idle", status: null, files: [], reportLimit: reportLimit() };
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

  // The most bytes a report may hold in the page: 1 GiB, less on a device
  // with less than 8 GiB of memory (an eighth of it). A report that would
  // pass it stops the run as a file-size limit does (27), with the whole
  // 128-byte blocks written before.
  function reportLimit() {
    const gib = 1024 * 1024 * 1024;
    const memory = Number(navigator.deviceMemory) || 8;
    return Math.min(gib, Math.max(gib / 16, memory * gib / 8));
  }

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
  const working = document.getElementById("working");
  const reportFile = document.getElementById("report-file");
  const pictureBox = document.getElementById("picture");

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
      run.moduleRun.close();
    }
    // After what the widget still holds of the last run.
    term.write("", () => {
      term.reset();
      term.options.cursorBlink = true;
    });
    for (const link of pictureBox.querySelectorAll("a[href^='blob:']")) URL.revokeObjectURL(link.href);
    pictureBox.replaceChildren();
    if (!mode) {
      // Nothing to type into: the note alone, saying what to do.
      page.state = "unavailable";
      for (const el of [screen, answerForm, document.getElementById("hint"), document.querySelector(".controls"),
        document.getElementById("matrix")]) {
        if (el) el.hidden = true;
      }
      note.setAttribute("role", "alert");
      note.classList.add("problem");
      note.innerHTML = blockingProblemHtml(choice, lang);
      return;
    }
    stopButton.hidden = false;
    // The run: the module in its worker and the line discipline that
    // feeds it.
    // waiting: the module waits for input; quietSince: when it last
    // wrote or was given input; given: the run has had input.
    const r = {
      moduleRun: null, discipline: null, writer: null, whole: new WholeOutput(), feed: null,
      waiting: false, quietSince: performance.now(), given: false,
    };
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
        r.waiting = false;
        r.quietSince = performance.now();
        r.writer.setUrgent(false);
        r.moduleRun.send(records);
        r.feed.pump();
      },
      echoed: (bytes) => { stats.echoedBytes += bytes; },
    });
    r.feed = new AnswersFeed(r.discipline, {
      unreadable: (file, error) => { r.unreadable = texts.unreadable(file.name, String(error && error.message || error)); },
    });
    run = r;
    page.state = "running";
    try {
      r.moduleRun = startModule(r, mode);
    } catch (e) {
      // A worker that cannot even start: the run ends here, with its note.
      r.moduleRun = { stop() {}, close() {}, send() {}, acknowledge() {} };
      endRun(r, -1, [], String(e && e.stack || e), false);
      return;
    }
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
    r.quietSince = performance.now();
    stats.receivedBytes += bytes.length;
    r.whole.add(bytes, echoes);
    r.writer.write(bytes);
  }

  // Resolves once everything written so far is on the screen.
  page.whenDrawn = () => new Promise((done) => {
    if (run) run.writer.whenDrawn(done);
    else term.write("", done);
  });

  function startModule(r, mode) {
    // A report to a file of the user's: no limit but the disk's.
    r.target = page.reportTarget;
    page.reportTarget = null;
    if (r.target) {
      // A failed write stops the run; the run's end says why.
      r.target.failed = (e) => {
        r.targetError = e;
        if (run === r && page.state === "running") stopRun();
      };
    }
    return new ModuleRun({
      mode, workerCode: bundle.worker, module: moduleBytes(),
      env: ["CENTRO_DECIMAL_SEPARATOR=" + page.separator],
      fileLimit: r.target ? Number.MAX_SAFE_INTEGER : page.reportLimit,
      handOverFile: !!r.target,
      failures: { worker: texts.workerFailed, message: texts.messageUnreadable },
      on: {
        filePart: (part) => r.target.write(part),
        output: (bytes, echoes) => show(r, bytes, echoes),
        // After an answers file's end, every read finds the end of
        // input (the line discipline hands it), as a program reading a
        // file finds it.
        need: () => {
          r.waiting = true;
          r.writer.setUrgent(true);
          r.discipline.need();
          if (r.discipline.live()) announceQuestion(term, question);
        },
        room: () => r.discipline.prefetch(),
        exit: (status, files, error, stopped) => endRun(r, status, files, error, stopped),
        picture: (picture) => { if (r === run) showPicture(picture); },
      },
    });
  }

  // While the module works without a word (its passes), the page says
  // that it works, and for how long.
  const QUIET_MS = 1000;
  setInterval(() => {
    const quiet = run && page.state === "running" && !run.waiting ? performance.now() - run.quietSince : 0;
    if (quiet < QUIET_MS) {
      working.hidden = true;
      return;
    }
    working.hidden = false;
    working.textContent = texts.working(Math.floor(quiet / 1000));
  }, 250);

  // The run's end, however it came: its note, its reports and New run
  // (whatever fails on the way, New run comes).
  function endRun(r, status, files, error, stopped) {
    if (r !== run) return;
    page.state = "ended";
    page.status = status;
    page.stopped = !!stopped;
    page.files = [];
    page.endedAt = performance.now();
    page.moduleTimes = r.moduleRun.times || null;
    page.outstanding = r.moduleRun.outstanding || null;
    stopButton.hidden = true;
    working.hidden = true;
    // Nothing is asked any more: the note says how the run ended.
    question.textContent = "";
    try {
      r.feed.stop();
      r.writer.setUrgent(true);
      // Once the last line is on the screen; then nothing waits for keys
      // any more: no cursor.
      r.writer.whenDrawn(() => {
        page.shownAt = performance.now();
        term.options.cursorBlink = false;
        term.write("\x1b[?25l");
      });
      if (stopped) {
        note.textContent = texts.stopped;
      } else if (error) {
        note.textContent = texts.failed(error);
      } else {
        note.replaceChildren(...stopNote(status));
      }
      // The answers file gave out before its end: the run had its input
      // only up to there.
      if (r.unreadable) note.append(" ", r.unreadable);
      for (const f of files) {
        if (f.handed && r.target) {
          for (const part of f.parts) r.target.write(part);
          finishTarget(r, f);
          continue;
        }
        const blob = new Blob(f.parts, { type: "text/plain" });
        page.files.push({ name: f.name, nameBytes: f.nameBytes, size: f.size, blob });
      }
      // However the run ended, the user's file is closed, keeping the
      // parts written so far, and a failed write is said.
      if (r.target && !r.targetFinished) {
        r.targetFinished = true;
        r.target.finish().then(() => { if (r.targetError) showTargetError(r); });
      }
      // The reports, then the whole standard output, as the console wrote it.
      const reports = page.files.filter((f) => f.blob).map((f) => ({ name: f.name, data: f.blob }));
      const [whole] = reportLinks([{ name: "centro-output.txt", data: r.whole.blob() }], texts);
      whole.className = "whole-output";
      const wholeLink = whole.querySelector("a");
      wholeLink.id = "whole-output";
      wholeLink.textContent = texts.wholeOutput(wholeLink.download);
      downloads.replaceChildren(...reportLinks(reports, texts), whole);
      againNote.hidden = reports.length === 0;
      if (againNote.hidden) again.removeAttribute("aria-describedby");
      else again.setAttribute("aria-describedby", againNote.id);
    } catch (e) {
      note.textContent = texts.endFailed(e);
    } finally {
      again.hidden = false;
    }
  }

  // The report written to the user's file: closed, and said so.
  function finishTarget(r, f) {
    const target = r.target;
    r.targetFinished = true;
    page.files.push({ name: f.name, nameBytes: f.nameBytes, size: f.size, writtenTo: target.name });
    target.finish().then(() => {
      if (r.targetError) return showTargetError(r);
      const line = document.createElement("p");
      line.className = "written";
      line.textContent = texts.targetWritten(f.name, target.name, texts.size(f.size));
      downloads.append(line);
      page.targetWritten = true;
    });
  }

  function showTargetError(r) {
    const line = document.createElement("p");
    line.className = "written";
    line.textContent = texts.targetFailed(r.target.name, r.targetError);
    downloads.append(line);
    page.targetWritten = false;
  }

  // The file for the next report, chosen by the user. A run that has had
  // no input yet starts again, to write to it.
  function chooseTarget() {
    ReportTarget.choose({ suggestedName: texts.targetSuggested, description: texts.targetKind }).then((target) => {
      page.reportTarget = target;
      const fresh = run && page.state === "running" && !run.given;
      if (fresh) {
        run.moduleRun.stop();
        startRun();
      }
      note.textContent = texts.targetChosen(target.name, !fresh);
      term.focus();
    }, () => { term.focus(); });
  }
  if (reportFile) {
    reportFile.hidden = !ReportTarget.offered();
    reportFile.addEventListener("click", chooseTarget);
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

  // --- keys, paste, copy, answers from a file ---

  // Input for the run: keys and pastes (from the widget, or typed while
  // the page loaded), to its line discipline. Once the run has ended,
  // input starts nothing: the page says so and moves to New run.
  function input(data) {
    if (run && page.state === "running") {
      run.given = true;
      // Keys typed while a paste or a file is still being handed over
      // come after it, in the order typed.
      if (run.feed.idle()) run.discipline.feed(data);
      else run.feed.addPaste(data);
    } else if (page.state === "ended") {
      tellEnded();
    }
  }

  function tellEnded() {
    if (!ended.isConnected) note.append(ended);
    again.focus();
  }
  const ended = document.createElement("span");
  ended.className = "ended";
  ended.textContent = texts.ended;

  term.onData(input);

  // Ends the run in progress, as the console's interrupt key does.
  function stopRun() {
    if (run && page.state === "running") run.moduleRun.stop();
  }

  // Escape leaves the terminal for the control after it (Tab and
  // Shift+Tab are characters of the answer there).
  function leaveTerminal() {
    const controls = Array.from(document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]"))
      .filter((el) => !screen.contains(el) && !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0);
    const next = controls.find((el) => screen.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) || controls[0];
    if (next) next.focus();
    else term.blur();
  }

  // The selection as text, the tool's tabs kept (selection-text.js).
  function copiedText() {
    const range = term.getSelectionPosition();
    if (!range) return "";
    return selectionText(term.buffer.active, term.cols, range.start, range.end);
  }

  // Keys that the page takes before the widget: Ctrl+C (and Ctrl+Shift+C)
  // copies the selection, or, with none, stops the run; Ctrl+V is left to
  // the browser, which pastes; Escape leaves the terminal; Shift+Tab is a
  // tab, as Tab is.
  term.attachCustomKeyEventHandler((e) => {
    const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const down = e.type === "keydown";
    if (ctrl && key === "c") {
      if (down) {
        e.preventDefault();
        if (term.hasSelection()) document.execCommand("copy");
        else if (!e.shiftKey) stopRun();
      }
      return false;
    }
    if (ctrl && !e.shiftKey && key === "v") return false;
    if (key === "Escape" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
      if (down) { e.preventDefault(); leaveTerminal(); }
      return false;
    }
    if (key === "Tab" && e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      if (down) { e.preventDefault(); input("\t"); }
      return false;
    }
    return true;
  });

  // The first answers pasted or from a file: the page's timer counts
  // from here.
  function handed() {
    page.handedAt = performance.now();
    lastTick = page.handedAt;
    stats.longestPause = 0;
  }

  // Every copy of the terminal's selection (the keys above, or the
  // browser's menu) keeps the tabs.
  screen.addEventListener("copy", (e) => {
    if (!term.hasSelection()) return;
    e.clipboardData.setData("text/plain", copiedText());
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);

  // A chosen or dropped answers file: its bytes as they are, then the
  // end of input. Once a run has ended, a file starts a new run with it.
  function feedFile(file) {
    if (page.state === "ended") startRun();
    if (run && page.state === "running") {
      if (page.handedAt === undefined) handed();
      run.given = true;
      run.feed.addFile(file);
    }
    term.focus();
  }

  // A paste, its line ends made Enter keys as the widget makes them; a
  // large one in slices.
  function pasteText(text) {
    if (page.state === "ended") tellEnded();
    if (!run || page.state !== "running") return;
    if (page.handedAt === undefined) handed();
    run.given = true;
    term.scrollToBottom();
    // After what the feed still has of an earlier file or paste.
    if (text.length > LARGE_PASTE || !run.feed.idle()) run.feed.addPaste(text);
    else run.discipline.feed(normalLineEnds(text));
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
  // Stop: the run ends where it stands.
  page.stop = () => { stopRun(); again.focus(); };
  stopButton.addEventListener("click", () => page.stop());

  // Leaving or reloading the page while a run that has been given input
  // goes on asks first.
  window.addEventListener("beforeunload", (e) => {
    if (run && run.given && page.state === "running") {
      e.preventDefault();
      e.returnValue = "";
    }
  });

  // --- a matrix file, and the picture of a run (picture.js) ---

  function showPicture(picture) {
    const arrived = performance.now();
    page.picture = CentroPicture.show(pictureBox, picture, { lang, decimal: page.separator });
    page.pictureAt = performance.now();
    page.pictureDrawing = page.pictureAt - arrived;
  }

  // A new run with the answers of a matrix file, handed over as a chosen
  // answers file is; the run in progress, if any, is dropped.
  function runWithAnswers(file) {
    if (run && page.state === "running") run.moduleRun.stop();
    startRun();
    feedFile(file);
  }

  CentroMatrixControl.attach({ before: screen, lang, runWithAnswers });

  // Pastes as the terminal's paste does (the tests' way in).
  page.paste = pasteText;
  startRun();
  // The keys typed while the page loaded come first, in order.
  const early = window.CENTRO_TYPED_AHEAD ? window.CENTRO_TYPED_AHEAD.take() : "";
  if (early) input(early);
})();

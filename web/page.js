// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console. The assembly puts the protocol, the
// line discipline, the selection's text, the module's run and the report's
// target file in front of this file (and typed-ahead.js is loaded first of
// all).
"use strict";

(function () {
  const bundle = window.CENTRO_BUNDLE;
  const COLUMNS = 100;
  // The widget is written in slices of this many bytes.
  const SLICE = 2048;

  // shownBytes: the worker's bytes (the module's and the echoes of lines
  // read) that the widget has shown; echoedBytes: the page's own echo.
  const stats = { longestPause: 0, ticks: 0, shownBytes: 0, echoedBytes: 0, receivedBytes: 0, runs: 0 };
  const page = { stats, state: "idle", status: null, files: [], reportLimit: reportLimit() };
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

  // The most bytes a report may hold in the page: 1 GiB, less on a device
  // with less than 8 GiB of memory (an eighth of it). A report that would
  // pass it stops the run as a file-size limit does (27), with the whole
  // 128-byte blocks written before.
  function reportLimit() {
    const gib = 1024 * 1024 * 1024;
    const memory = Number(navigator.deviceMemory) || 8;
    return Math.min(gib, Math.max(gib / 16, memory * gib / 8));
  }

  // A size in the units a person reads (1 KiB = 1024 bytes).
  function sizeText(bytes) {
    const units = ["bytes", "KiB", "MiB", "GiB"];
    let n = bytes, u = 0;
    while (n >= 1024 && u < units.length - 1) { n /= 1024; u++; }
    return (u === 0 ? String(n) : n.toFixed(n < 10 ? 1 : 0).replace(/\.0$/, "")) + " " + units[u];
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
  const stop = document.getElementById("stop");
  const working = document.getElementById("working");
  const reportFile = document.getElementById("report-file");

  // --- one run ---

  let run = null;

  function startRun() {
    const mode = blockingMode();
    page.mode = mode;
    page.separator = decimalSeparator();
    note.textContent = "";
    downloads.replaceChildren();
    again.hidden = true;
    stop.hidden = false;
    term.reset();
    term.options.cursorBlink = true;
    if (!mode) {
      stop.hidden = true;
      note.textContent = "This browser can run the tool neither on shared memory (the page is not " +
        "cross-origin isolated) nor with WebAssembly promise integration.";
      return;
    }
    // The run: the module in its worker and the line discipline that
    // feeds it.
    // waiting: the module waits for input; quietSince: when it last
    // wrote or was given input; given: the run has had input.
    const r = { moduleRun: null, discipline: null, waiting: false, quietSince: performance.now(), given: false };
    r.discipline = new LineDiscipline({
      write: (text) => term.write(text),
      cursorColumn: (done) => term.write("", () => done(term.buffer.active.cursorX)),
      columns: () => term.cols,
      send: (records) => {
        r.waiting = false;
        r.quietSince = performance.now();
        r.moduleRun.send(records);
      },
      echoed: (bytes) => { stats.echoedBytes += bytes; },
    });
    run = r;
    page.state = "running";
    try {
      r.moduleRun = startModule(r, mode);
    } catch (e) {
      // A worker that cannot even start: the run ends here, with its note.
      r.moduleRun = { stop() {}, send() {}, acknowledge() {} };
      endRun(r, -1, [], String(e && e.stack || e), false);
      return;
    }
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

  function startModule(r, mode) {
    // A report to a file of the user's: no limit but the disk's.
    r.target = page.reportTarget;
    page.reportTarget = null;
    if (r.target) {
      r.target.failed = (e) => {
        r.targetError = e;
        if (run === r && page.state === "running") stopRun();
        else showTargetError(r);
      };
    }
    return new ModuleRun({
      mode, workerCode: bundle.worker, module: moduleBytes(),
      env: ["CENTRO_DECIMAL_SEPARATOR=" + page.separator],
      fileLimit: r.target ? Number.MAX_SAFE_INTEGER : page.reportLimit,
      handOverFile: !!r.target,
      on: {
        filePart: (part) => r.target.write(part),
        output: (bytes) => { r.quietSince = performance.now(); show(r.moduleRun, bytes); },
        need: () => { r.waiting = true; r.discipline.need(); },
        exit: (status, files, error, stopped) => endRun(r, status, files, error, stopped),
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
    working.textContent = "Working\u2026 " + Math.floor(quiet / 1000) + " s";
  }, 250);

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

  // The run's end, however it came: its note, its reports and New run
  // (whatever fails on the way, New run comes).
  function endRun(r, status, files, error, stopped) {
    if (r !== run) return;
    page.state = "ended";
    page.status = status;
    page.stopped = !!stopped;
    page.files = [];
    page.endedAt = performance.now();
    stop.hidden = true;
    working.hidden = true;
    // Nothing waits for keys any more: no cursor.
    term.options.cursorBlink = false;
    term.write("\x1b[?25l");
    try {
      // Once the last line is on the screen.
      term.write("", () => { page.shownAt = performance.now(); });
      if (stopped) {
        note.textContent = "The run was stopped.";
        // The user's file keeps the parts written so far.
        if (r.target) r.target.finish().then(() => { if (r.targetError) showTargetError(r); });
      } else if (error) {
        note.textContent = "The run failed in the browser: " + error;
      } else {
        note.replaceChildren(...stopNote(status));
      }
      if (status === 27) {
        note.append(" The report reached the page's limit of " + sizeText(page.reportLimit) +
          " (" + page.reportLimit + " bytes) for a report.");
      }
      for (const f of files) {
        if (f.handed && r.target) {
          for (const part of f.parts) r.target.write(part);
          finishTarget(r, f);
          continue;
        }
        const blob = new Blob(f.parts, { type: "text/plain" });
        page.files.push({ name: f.name, nameBytes: f.nameBytes, size: f.size, blob });
        const a = document.createElement("a");
        a.href = URL.createObjectURL(blob);
        a.download = f.name;
        a.textContent = "Download the report " + f.name + " (" + f.size + " bytes)";
        downloads.append(a);
      }
    } catch (e) {
      note.textContent = "The run's end failed in the browser: " + e;
    } finally {
      again.hidden = false;
    }
  }

  // The report written to the user's file: closed, and said so.
  function finishTarget(r, f) {
    const target = r.target;
    page.files.push({ name: f.name, nameBytes: f.nameBytes, size: f.size, writtenTo: target.name });
    target.finish().then(() => {
      if (r.targetError) return showTargetError(r);
      const line = document.createElement("span");
      line.className = "written";
      line.textContent = "The report " + f.name + " was written to " + target.name + " (" + sizeText(f.size) + ").";
      downloads.append(line);
      page.targetWritten = true;
    });
  }

  function showTargetError(r) {
    const line = document.createElement("span");
    line.className = "written";
    line.textContent = "Writing the report to " + r.target.name + " failed: " + r.targetError;
    downloads.append(line);
    page.targetWritten = false;
  }

  // The file for the next report, chosen by the user. A run that has had
  // no input yet starts again, to write to it.
  function chooseTarget() {
    ReportTarget.choose().then((target) => {
      page.reportTarget = target;
      const fresh = run && page.state === "running" && !run.given;
      note.textContent = "The " + (fresh ? "" : "next run's ") + "report goes to " + target.name +
        ", written as the tool writes it, without the page's limit.";
      if (fresh) {
        run.moduleRun.stop();
        startRun();
        note.textContent = "The report goes to " + target.name + ", written as the tool writes it, without the page's limit.";
      }
      term.focus();
    }, () => { term.focus(); });
  }
  if (reportFile) {
    reportFile.hidden = !ReportTarget.offered();
    reportFile.addEventListener("click", chooseTarget);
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

  // --- keys, paste, copy, answers from a file ---

  // Input for the run: keys and pastes (from the widget, or typed while
  // the page loaded), to its line discipline. Once the run has ended,
  // input starts nothing: the page says so and moves to New run.
  function input(data) {
    if (run && page.state === "running") {
      run.given = true;
      run.discipline.feed(data);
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
  ended.textContent = " The run has ended: New run starts another (Enter), " +
    "and an answers file chosen or dropped now starts one with it.";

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

  // Every copy of the terminal's selection (the keys above, or the
  // browser's menu) keeps the tabs.
  screen.addEventListener("copy", (e) => {
    if (!term.hasSelection()) return;
    e.clipboardData.setData("text/plain", copiedText());
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);

  // An answers file: its lines, then the end of input, as `centro <file`
  // reads it. Once a run has ended, a file starts a new run with it.
  function feedFile(file) {
    file.text().then((text) => {
      if (page.state === "ended") startRun();
      if (run && page.state === "running") {
        run.given = true;
        run.discipline.feed(text.replace(/\r\n?|\n/g, "\r"));
        run.discipline.endOfFile();
      }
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
  // Stop: the run ends where it stands.
  page.stop = () => { stopRun(); again.focus(); };
  stop.addEventListener("click", () => page.stop());

  // Leaving or reloading the page while a run that has been given input
  // goes on asks first.
  window.addEventListener("beforeunload", (e) => {
    if (run && run.given && page.state === "running") {
      e.preventDefault();
      e.returnValue = "";
    }
  });

  page.paste = (text) => term.paste(text);
  startRun();
  // The keys typed while the page loaded come first, in order.
  const early = window.CENTRO_TYPED_AHEAD ? window.CENTRO_TYPED_AHEAD.take() : "";
  if (early) input(early);
})();

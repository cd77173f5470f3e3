// The page: a terminal that runs the centro module in a worker and gives
// it the line discipline of a console. The assembly puts the protocol, the
// line discipline and the module's run in front of this file.
"use strict";

(function () {
  const bundle = window.CENTRO_BUNDLE;
  const COLUMNS = 100;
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
    pictureBox.replaceChildren();
    if (!mode) {
      note.textContent = "This browser can run the tool neither on shared memory (the page is not " +
        "cross-origin isolated) nor with WebAssembly promise integration.";
      return;
    }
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
        need: () => r.discipline.need(),
        exit: (status, files, error) => endRun(r, status, files, error),
        picture: (picture) => { if (r === run) showPicture(picture); },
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

  // --- a matrix file, and the picture of a run (picture.js) ---

  const pageLanguage = () => ((navigator.language || "").toLowerCase().startsWith("it") ? "it" : "en");
  const pictureBox = document.getElementById("picture");

  function showPicture(picture) {
    const arrived = performance.now();
    page.picture = CentroPicture.show(pictureBox, picture, { lang: pageLanguage(), decimal: page.separator });
    page.pictureAt = performance.now();
    page.pictureDrawing = page.pictureAt - arrived;
  }

  // A new run with the answers of a matrix file, handed over as a chosen
  // answers file is; the run in progress, if any, is dropped.
  function runWithAnswers(file) {
    if (run && page.state === "running") {
      const dropped = run;
      run = null;
      dropped.moduleRun.end(-1, [], null);
    }
    startRun();
    feedFile(file);
  }

  CentroMatrixControl.attach({ before: screen, lang: pageLanguage(), runWithAnswers });

  page.paste = (text) => term.paste(text);
  startRun();
})();

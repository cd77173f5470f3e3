// The page's matrix-file control: a file of costs as a spreadsheet saves
// it (matrix-file.js) is read and checked before anything runs; the page
// asks the dialogue's two questions in its own controls, then starts a new
// run with the answers, handed over as an answers file is (so the tool
// reads every cost by its own rules). The same answers can be saved as an
// answers file for the console: `centro <answers.txt`.
//
// A control of its own, beside the answers file's: a file of costs one
// row a line and a file of answers one a line can look alike (a single
// column of numbers is both), and each is read otherwise.
//
// A classic script, after matrix-file.js; it is given the page's run
// (runWithAnswers), the language and where to go.
"use strict";

(function () {
  const WORDS = {
    en: {
      heading: "A matrix from a spreadsheet",
      intro: "A file of costs, one row of the matrix a line, its cells separated by commas, semicolons, tabs or " +
        "blanks, as a spreadsheet saves it as CSV or text (decimal commas too):",
      choose: "Choose a matrix file",
      drop: "or drop it here.",
      read: (n, name, kind) => `${name}: a matrix of ${n} × ${n} costs (${kind}).`,
      kinds: { comma: "separated by commas", semicolon: "separated by semicolons", tab: "separated by tabs", blank: "separated by blanks" },
      report: "Save the results to a report file",
      name: "Report name (.txt is added)",
      steps: "Show every pass",
      run: "Run with this matrix",
      answers: "Save as answers file",
      answersName: "answers.txt",
      badName: "The report's name must be one line.",
      unreadable: "The file cannot be read.",
      refused: (name) => `${name} is not a matrix of costs the tool reads. `,
    },
    it: {
      heading: "Una matrice da un foglio di calcolo",
      intro: "Un file di costi, una riga della matrice per riga, le celle separate da virgole, punti e virgola, " +
        "tabulazioni o spazi, come un foglio di calcolo lo salva in CSV o testo (anche con la virgola decimale):",
      choose: "Scegli un file di matrice",
      drop: "oppure trascinalo qui.",
      read: (n, name, kind) => `${name}: una matrice di ${n} × ${n} costi (${kind}).`,
      kinds: { comma: "separati da virgole", semicolon: "separati da punti e virgola", tab: "separati da tabulazioni", blank: "separati da spazi" },
      report: "Salva i risultati in un file di rapporto",
      name: "Nome del rapporto (si aggiunge .txt)",
      steps: "Mostra i passaggi intermedi",
      run: "Esegui con questa matrice",
      answers: "Salva come file di risposte",
      answersName: "risposte.txt",
      badName: "Il nome del rapporto deve stare su una riga.",
      unreadable: "Il file non si può leggere.",
      refused: (name) => `${name} non è una matrice di costi che lo strumento legge. `,
    },
  };

  function el(tag, attributes = {}, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes)) {
      if (k === "text") e.textContent = v;
      else e.setAttribute(k, v);
    }
    e.append(...children);
    return e;
  }

  // Puts the control before `before`; runWithAnswers(file) starts a run
  // with an answers file's bytes.
  function attach({ before, lang = "en", runWithAnswers }) {
    const w = WORDS[lang] || WORDS.en;
    const M = window.CentroMatrixFile;
    const input = el("input", { type: "file", id: "matrix-file", accept: ".csv,.tsv,.txt,text/csv,text/plain", class: "matrix-input", tabindex: "-1", "aria-hidden": "true" });
    const choose = el("button", { type: "button", id: "matrix-choose", class: "matrix-choose", text: w.choose });
    const problem = el("p", { class: "matrix-problem", role: "alert" });
    const status = el("p", { class: "matrix-status", role: "status" });
    const report = el("input", { type: "checkbox", id: "matrix-report" });
    const name = el("input", { type: "text", id: "matrix-name", value: "rapporto", disabled: "", spellcheck: "false", autocomplete: "off" });
    const steps = el("input", { type: "checkbox", id: "matrix-steps" });
    const run = el("button", { type: "button", id: "matrix-run", text: w.run });
    const save = el("a", { id: "matrix-answers", href: "#", download: w.answersName, text: w.answers });
    const questions = el("div", { class: "matrix-questions", hidden: "" },
      el("p", {}, el("label", { for: "matrix-report" }, report, " " + w.report)),
      el("p", {}, el("label", { for: "matrix-name", text: w.name + " " }), name),
      el("p", {}, el("label", { for: "matrix-steps" }, steps, " " + w.steps)),
      el("p", {}, run, " ", save));
    const section = el("section", { class: "matrix", id: "matrix", "aria-labelledby": "matrix-heading" },
      el("h2", { id: "matrix-heading", text: w.heading }),
      el("p", {}, w.intro + " ", choose, input, " " + w.drop),
      problem, status, questions);
    before.parentNode.insertBefore(section, before);

    // The matrix read: its node count and its costs' answers, kept as a
    // Blob (outside the script's heap: a few hundred megabytes at N = 4000).
    let matrix = null, answersUrl = null;
    const choices = () => ({ report: report.checked, name: name.value, steps: steps.checked });
    const answers = () => new Blob([M.answersHead(matrix.n, choices()), matrix.cells, "\n"], { type: "text/plain" });
    const refresh = () => {
      name.disabled = !report.checked;
      const bad = report.checked && M.nameProblem(name.value);
      problem.textContent = bad ? w.badName : "";
      run.disabled = !matrix || bad;
      if (answersUrl) URL.revokeObjectURL(answersUrl);
      answersUrl = matrix && !bad ? URL.createObjectURL(answers()) : null;
      save.href = answersUrl || "#";
    };
    for (const e of [report, name, steps]) e.addEventListener("input", refresh);
    report.addEventListener("change", refresh);

    // Reads a chosen or dropped file, a slice of rows at a time (a file of
    // 4000 nodes takes most of a second); a later choice wins.
    let ticket = 0;
    function take(file) {
      const mine = ++ticket;
      matrix = null;
      questions.hidden = true;
      status.textContent = "";
      problem.textContent = "";
      file.arrayBuffer()
        .then((buffer) => M.readMatrixFileInSlices(new Uint8Array(buffer)))
        .then((read) => {
          if (mine !== ticket) return;
          matrix = { n: read.n, kind: read.kind, cells: new Blob([read.cells]) };
          status.textContent = w.read(matrix.n, file.name, w.kinds[matrix.kind]);
          questions.hidden = false;
          refresh();
          run.focus();
        }, (e) => {
          if (mine !== ticket) return;
          problem.textContent = e instanceof M.MatrixFileProblem ? w.refused(file.name) + M.describe(e, lang) : w.unreadable;
        });
    }

    input.addEventListener("change", () => {
      if (input.files.length) take(input.files[0]);
      input.value = "";
    });
    choose.addEventListener("click", () => input.click());
    section.addEventListener("dragover", (e) => { e.preventDefault(); e.dataTransfer.dropEffect = "copy"; });
    section.addEventListener("drop", (e) => {
      e.preventDefault();
      if (e.dataTransfer.files.length) take(e.dataTransfer.files[0]);
    });
    run.addEventListener("click", () => {
      if (!matrix || run.disabled) return;
      runWithAnswers(new File([answers()], w.answersName, { type: "text/plain" }));
    });
    return { section, take };
  }

  window.CentroMatrixControl = { attach };
})();

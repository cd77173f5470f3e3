// The page's own texts, in English and in Italian (the language of an
// Italian browser, as the manual page is Italian there): the labels of its
// controls, the help, the notes on why the tool cannot run here, and the
// notes after a run's end. The tool's own texts (the terminal) are Italian
// whatever the browser's language.
//
// A text is a string, or a function of what it tells. Texts named *Html
// are markup written here (never the user's data) and go in as markup;
// every other text goes in as text.
"use strict";

// The most nodes whose matrix the module can hold: its memory is 32-bit,
// and a block of memory holds less than 2 GiB, 16384 x 16384 x 8 bytes.
// The browser tests run the module at this count and at the next.
const PAGE_NODE_LIMIT = 16383;

// The page's language: Italian for an Italian browser, English otherwise.
function pageLanguage(language) {
  return String(language || "").toLowerCase().startsWith("it") ? "it" : "en";
}

function formatCount(n, lang) {
  return new Intl.NumberFormat(lang === "it" ? "it-IT" : "en-GB").format(n);
}

const SERVE_EN = "<code>node serve.mjs . 8080</code> in the unpacked folder (Node.js 18 or later), " +
  "then open <code>http://127.0.0.1:8080/</code>; <a href=\"README.txt\">README.txt</a> says more";
const SERVE_IT = "<code>node serve.mjs . 8080</code> nella cartella estratta (Node.js 18 o successivo), " +
  "poi apri <code>http://127.0.0.1:8080/</code>; <a href=\"README.txt\">README.txt</a> spiega di pi\u00f9";

const PAGE_TEXTS = {
  en: {
    intro: "Chooses where to put a distribution centre in a network of nodes: type the matrix of " +
      "direct costs between the nodes, and the tool gives the minimum costs between every pair " +
      "and names the centre. The tool speaks Italian; the help below says what it asks.",
    hintHtml: "Type the answers in the terminal and press Enter, or in the answer line below it, " +
      "paste them, or take them from a text file (choose it, or drop it on the terminal). " +
      "In the terminal Tab is part of the answer: press <kbd>Escape</kbd> to leave it.",
    helpTitle: "Help: what the tool asks, answers files, the manual",
    helpHtml:
      "<p>The tool asks, in this order:</p><ul>" +
      "<li><code lang=\"it\">Nodi :</code> the number of nodes <var>N</var>;</li>" +
      "<li><code lang=\"it\">Salvare i risultati su file (si/no) :</code> whether to write a report " +
      "(only <code>si</code> means yes), then <code lang=\"it\">NomeFile :</code> its name, to which " +
      "<code>.txt</code> is added; the page offers it for download at the end;</li>" +
      "<li><code lang=\"it\">Mostrare passaggi intermedi (si/no) :</code> whether to show the matrix " +
      "after every pass;</li>" +
      "<li><code lang=\"it\">Costo[i,j] :</code> the cost from node <var>i</var> to node <var>j</var>, " +
      "row by row, the diagonal included (<var>N</var>\u00d7<var>N</var> costs, with a full stop " +
      "as decimal point);</li>" +
      "<li>after the final screen (<code lang=\"it\">Centro di distribuzione da mettere nel nodo</code>), " +
      "Enter ends the run.</li></ul>" +
      "<p>An answers file is a text file with one answer per line, in the same order, for example " +
      "<code>2</code>, <code>no</code>, <code>no</code>, <code>0</code>, <code>2.5</code>, <code>1</code>, " +
      "<code>0</code> and an empty line. A number is the first value of its line and the rest of " +
      "the line is dropped: <code>0 1 9</code> on one line reads as 0. A yes/no answer is the " +
      "whole line: only <code>si</code>, exactly, means yes.</p>" +
      "<p>In the terminal, Backspace erases, Ctrl+D on an empty line ends the input, " +
      "<kbd>Escape</kbd> moves to the next control. The answer line below the terminal " +
      "(and its Enter button) hands over a line as typing it in the terminal does, also with " +
      "a phone's keyboard. Screen reader mode lets a screen reader read the terminal's rows; " +
      "each question is announced either way.</p>" +
      "<p>The manual page: <a href=\"manual/centro.1.html\" hreflang=\"en\">English</a>, " +
      "<a href=\"manual/centro.it.1.html\" hreflang=\"it\" lang=\"it\">italiano</a>.</p>",
    choose: "Choose an answers file\u2026",
    stop: "Stop",
    reportFile: "Write the report to a file\u2026",
    targetSuggested: "report.txt",
    targetKind: "Text file",
    screenReader: "Screen reader mode",
    terminalLabel: "The tool's terminal",
    terminalInput: "Terminal input (Escape leaves it)",
    tooMuchOutput: "Too much output to read out: go through the terminal's rows to read it",
    answerLabel: "Answer",
    send: "Enter",
    newRun: "New run",
    newRunDrops: "A new run drops the report of this one: download it first.",
    download: (name) => "Download " + name,
    wholeOutput: (name) => "Download the whole output, " + name,
    size: (bytes) => sizeText(bytes, "en"),
    renamed: (name) => "(the tool named it \u201c" + name + "\u201d)",
    exitStatus: (status) => "Exit status " + status + ": ",
    failed: (error) => "The run failed in the browser: " + error,
    workerFailed: "the worker that runs the tool failed",
    messageUnreadable: "a message of the worker that runs the tool could not be read",
    endFailed: (error) => "The run's end failed in the browser: " + error,
    stopped: "The run was stopped.",
    unreadable: (name, error) => "The answers file " + name + " could not be read to its end (" + error +
      "): the tool had its input up to there, then the end of input.",
    targetChosen: (file, next) => "The " + (next ? "next run's " : "") + "report goes to " + file +
      ", written as the tool writes it, without the page's limit.",
    targetWritten: (name, file, size) => "The report " + name + " was written to " + file + " (" + size + ").",
    targetFailed: (file, error) => "Writing the report to " + file + " failed: " + error,
    working: (seconds) => "Working\u2026 " + seconds + " s",
    ended: " The run has ended: New run starts another (Enter), and an answers file chosen or " +
      "dropped now starts one with it.",
    // Why the tool cannot run here, and what to do.
    askedShared: (why) => "The address asks for shared memory (?blocking=shared), which needs a " +
      "cross-origin isolated page, and this one is not: " + why + ". ",
    notIsolatedFile: "opened from a folder, a page never is",
    notIsolatedServed: "its server does not send the isolation headers",
    dropShared: "Open it without ?blocking=shared: this browser runs the tool with WebAssembly " +
      "promise integration.",
    askedSuspend: "The address asks for WebAssembly promise integration (?blocking=suspend), " +
      "which this browser lacks. ",
    dropSuspend: "Open it without ?blocking=suspend: the page runs the tool on shared memory.",
    neitherHtml: (why) => "This browser cannot run the tool here: it lacks WebAssembly promise " +
      "integration, and the page is not cross-origin isolated (" + why + "), so shared memory " +
      "is out too. ",
    whatToDoHtml: "Use a newer browser (Chromium 137, Firefox 153 or later), or serve the folder: " +
      SERVE_EN + ".",
    // The stop notes in the page's own words, where the manual page's do
    // not fit the browser.
    stops: {
      2: "The report's name holds a folder (a \u201c/\u201d). The page keeps the report in a folder " +
        "of its own, in memory, with no folders in it, so the run stops as the console tool stops " +
        "for a folder that does not exist. Type a name without \u201c/\u201d: the link that the page " +
        "gives at the end saves the report where the browser saves downloads.",
      22: "The report's name holds a NUL byte, which no file name can hold.",
      27: (limit) => "The report reached the page's limit for a report" +
        (limit ? " (" + sizeText(limit, "en") + ")" : "") + ". As when a file passes the system's " +
        "file-size limit, the report keeps the whole blocks of 128 bytes written so far and the run " +
        "stops. A report grows with the cube of the node count: run fewer nodes, or answer no to " +
        "\u201cSalvare i risultati su file (si/no)\u201d.",
      36: "The report's name is too long: the page's folder takes names of at most 255 bytes, " +
        "\u201c.txt\u201d included.",
      203: () => "The memory for the matrix cannot be obtained. In the browser the tool has a " +
        "32-bit memory, which holds the matrix of at most " + formatCount(PAGE_NODE_LIMIT, "en") +
        " nodes (" + formatCount(PAGE_NODE_LIMIT + 1, "en") + " stop here); a browser short of " +
        "memory can stop at fewer.",
      other: "A read of the input, a write of the output or of the report failed; the number is " +
        "the system's error number.",
    },
  },

  it: {
    intro: "Sceglie dove mettere un centro di distribuzione in una rete di nodi: digita la matrice " +
      "dei costi diretti fra i nodi, e lo strumento calcola i costi minimi fra ogni coppia e indica " +
      "il centro. L'aiuto qui sotto dice che cosa chiede e come.",
    hintHtml: "Digita le risposte nel terminale e premi Invio, oppure nella riga di risposta sotto " +
      "di esso, incollale, o prendile da un file di testo (sceglilo, o trascinalo sul terminale). " +
      "Nel terminale Tab fa parte della risposta: premi <kbd>Esc</kbd> per uscirne.",
    helpTitle: "Aiuto: che cosa chiede lo strumento, i file di risposte, il manuale",
    helpHtml:
      "<p>Lo strumento chiede, in quest'ordine:</p><ul>" +
      "<li><code>Nodi :</code> il numero di nodi <var>N</var>;</li>" +
      "<li><code>Salvare i risultati su file (si/no) :</code> se scrivere un resoconto " +
      "(solo <code>si</code> vuol dire s\u00ec), poi <code>NomeFile :</code> il suo nome, al quale " +
      "si aggiunge <code>.txt</code>; alla fine la pagina lo offre da scaricare;</li>" +
      "<li><code>Mostrare passaggi intermedi (si/no) :</code> se mostrare la matrice dopo ogni " +
      "passo;</li>" +
      "<li><code>Costo[i,j] :</code> il costo dal nodo <var>i</var> al nodo <var>j</var>, riga per " +
      "riga, diagonale compresa (<var>N</var>\u00d7<var>N</var> costi, con il punto come separatore " +
      "decimale);</li>" +
      "<li>dopo la schermata finale (<code>Centro di distribuzione da mettere nel nodo</code>), " +
      "Invio termina l'esecuzione.</li></ul>" +
      "<p>Un file di risposte \u00e8 un file di testo con una risposta per riga, nello stesso ordine, " +
      "per esempio <code>2</code>, <code>no</code>, <code>no</code>, <code>0</code>, <code>2.5</code>, " +
      "<code>1</code>, <code>0</code> e una riga vuota. Un numero \u00e8 il primo valore della sua " +
      "riga e il resto della riga viene scartato: <code>0 1 9</code> su una riga vale 0. Una " +
      "risposta si/no \u00e8 l'intera riga: solo <code>si</code>, esattamente, vuol dire s\u00ec.</p>" +
      "<p>Nel terminale Backspace cancella, Ctrl+D su una riga vuota termina l'input, " +
      "<kbd>Esc</kbd> passa al controllo successivo. La riga di risposta sotto il terminale " +
      "(e il suo pulsante Invio) consegna una riga come digitarla nel terminale, anche con la " +
      "tastiera di un telefono. La modalit\u00e0 lettore di schermo fa leggere le righe del " +
      "terminale a un lettore di schermo; ogni domanda viene annunciata in ogni caso.</p>" +
      "<p>La pagina di manuale: <a href=\"manual/centro.it.1.html\" hreflang=\"it\">italiano</a>, " +
      "<a href=\"manual/centro.1.html\" hreflang=\"en\" lang=\"en\">English</a>.</p>",
    choose: "Scegli un file di risposte\u2026",
    stop: "Ferma",
    reportFile: "Scrivi il resoconto in un file\u2026",
    targetSuggested: "resoconto.txt",
    targetKind: "File di testo",
    screenReader: "Modalit\u00e0 lettore di schermo",
    terminalLabel: "Il terminale dello strumento",
    terminalInput: "Input del terminale (Esc per uscire)",
    tooMuchOutput: "Troppo output da leggere: scorri le righe del terminale per leggerlo",
    answerLabel: "Risposta",
    send: "Invio",
    newRun: "Nuova esecuzione",
    newRunDrops: "Una nuova esecuzione scarta il resoconto di questa: scaricalo prima.",
    download: (name) => "Scarica " + name,
    wholeOutput: (name) => "Scarica tutto l\u2019output, " + name,
    size: (bytes) => sizeText(bytes, "it"),
    renamed: (name) => "(lo strumento lo ha chiamato \u201c" + name + "\u201d)",
    exitStatus: (status) => "Stato di uscita " + status + ": ",
    failed: (error) => "L'esecuzione non \u00e8 riuscita nel browser: " + error,
    workerFailed: "il worker che esegue lo strumento non \u00e8 riuscito",
    messageUnreadable: "un messaggio del worker che esegue lo strumento non si \u00e8 potuto leggere",
    endFailed: (error) => "La fine dell'esecuzione non \u00e8 riuscita nel browser: " + error,
    stopped: "L'esecuzione \u00e8 stata fermata.",
    unreadable: (name, error) => "Il file di risposte " + name + " non si \u00e8 potuto leggere fino in fondo (" + error +
      "): lo strumento ha avuto l'input fino a l\u00ec, poi la fine dell'input.",
    targetChosen: (file, next) => "Il resoconto " + (next ? "della prossima esecuzione " : "") + "va in " + file +
      ", scritto come lo scrive lo strumento, senza il limite della pagina.",
    targetWritten: (name, file, size) => "Il resoconto " + name + " \u00e8 stato scritto in " + file + " (" + size + ").",
    targetFailed: (file, error) => "La scrittura del resoconto in " + file + " non \u00e8 riuscita: " + error,
    working: (seconds) => "In elaborazione\u2026 " + seconds + " s",
    ended: " L'esecuzione \u00e8 terminata: Nuova esecuzione ne avvia un'altra (Invio), e un file " +
      "di risposte scelto o trascinato ora ne avvia una con esso.",
    askedShared: (why) => "L'indirizzo chiede la memoria condivisa (?blocking=shared), che vuole " +
      "una pagina isolata fra origini (cross-origin isolated), e questa non lo \u00e8: " + why + ". ",
    notIsolatedFile: "aperta da una cartella, una pagina non lo \u00e8 mai",
    notIsolatedServed: "il suo server non invia le intestazioni dell'isolamento",
    dropShared: "Aprila senza ?blocking=shared: questo browser esegue lo strumento con " +
      "l'integrazione delle promise di WebAssembly.",
    askedSuspend: "L'indirizzo chiede l'integrazione delle promise di WebAssembly " +
      "(?blocking=suspend), che questo browser non ha. ",
    dropSuspend: "Aprila senza ?blocking=suspend: la pagina esegue lo strumento sulla memoria " +
      "condivisa.",
    neitherHtml: (why) => "Questo browser non pu\u00f2 eseguire qui lo strumento: non ha " +
      "l'integrazione delle promise di WebAssembly, e la pagina non \u00e8 isolata fra origini (" +
      why + "), quindi nemmeno la memoria condivisa \u00e8 possibile. ",
    whatToDoHtml: "Usa un browser pi\u00f9 recente (Chromium 137, Firefox 153 o successivi), oppure " +
      "servi la cartella: " + SERVE_IT + ".",
    stops: {
      2: "Il nome del resoconto contiene una cartella (una \u201c/\u201d). La pagina tiene il " +
        "resoconto in una cartella propria, in memoria, senza cartelle al suo interno, quindi " +
        "l'esecuzione si ferma come si ferma lo strumento da console per una cartella che non " +
        "esiste. Digita un nome senza \u201c/\u201d: il collegamento che la pagina d\u00e0 alla fine " +
        "salva il resoconto dove il browser salva i file scaricati.",
      22: "Il nome del resoconto contiene un byte NUL, che nessun nome di file pu\u00f2 contenere.",
      27: (limit) => "Il resoconto ha raggiunto il limite della pagina per un resoconto" +
        (limit ? " (" + sizeText(limit, "it") + ")" : "") + ". Come quando un file supera il " +
        "limite di dimensione del sistema, il resoconto conserva i blocchi interi di 128 byte " +
        "scritti fin qui e l'esecuzione si ferma. Un resoconto cresce con il cubo del numero di " +
        "nodi: usa meno nodi, o rispondi no a \u201cSalvare i risultati su file (si/no)\u201d.",
      36: "Il nome del resoconto \u00e8 troppo lungo: la cartella della pagina accetta nomi di al " +
        "pi\u00f9 255 byte, \u201c.txt\u201d compreso.",
      203: () => "Non si pu\u00f2 ottenere la memoria per la matrice. Nel browser lo strumento ha " +
        "una memoria a 32 bit, che contiene la matrice di al pi\u00f9 " +
        formatCount(PAGE_NODE_LIMIT, "it") + " nodi (" + formatCount(PAGE_NODE_LIMIT + 1, "it") +
        " si fermano qui); un browser con poca memoria pu\u00f2 fermarsi prima.",
      other: "Non \u00e8 riuscita una lettura dell'input, una scrittura dell'output o del resoconto; " +
        "il numero \u00e8 il numero di errore del sistema.",
    },
  },
};

// A size for a person: bytes up to 1023, then KiB, MiB or GiB with one
// decimal in the language's number format.
function sizeText(bytes, lang) {
  const units = ["KiB", "MiB", "GiB", "TiB"];
  const byteWord = lang === "it" ? " byte" : bytes === 1 ? " byte" : " bytes";
  if (bytes < 1024) return formatCount(bytes, lang) + byteWord;
  let value = bytes / 1024, unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const format = new Intl.NumberFormat(lang === "it" ? "it-IT" : "en-GB",
    { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  return format.format(Math.floor(value * 10) / 10) + " " + units[unit];
}

// The texts of the page's language.
function pageTexts(lang) {
  return PAGE_TEXTS[lang] || PAGE_TEXTS.en;
}

// Puts the texts in the page: an element with data-text="name" gets the
// text, one with data-html="name" the markup; the page's language on the
// root element.
function applyPageTexts(doc, lang) {
  const texts = pageTexts(lang);
  doc.documentElement.lang = lang;
  for (const el of doc.querySelectorAll("[data-text]")) el.textContent = texts[el.dataset.text];
  for (const el of doc.querySelectorAll("[data-html]")) el.innerHTML = texts[el.dataset.html];
  for (const el of doc.querySelectorAll("[data-label]")) el.setAttribute("aria-label", texts[el.dataset.label]);
}

// Why the tool cannot run in this browser, and what to do, as markup:
// asked is the blocking mode that the address asks for (or null), shared
// and suspend whether each mode is available, fromFile whether the page
// was opened from a folder.
function blockingProblemHtml({ asked, shared, suspend, fromFile }, lang) {
  const t = pageTexts(lang);
  const why = fromFile ? t.notIsolatedFile : t.notIsolatedServed;
  if (asked === "shared") return t.askedShared(why) + (suspend ? t.dropShared : t.whatToDoHtml);
  if (asked === "suspend") return t.askedSuspend + (shared ? t.dropSuspend : t.whatToDoHtml);
  return t.neitherHtml(why) + t.whatToDoHtml;
}

// The note after a run's end with this exit status: [head, text]. The
// page's own words where the browser differs from a console (a report's
// folder, its size, the memory), else the manual page's (manualStops: the
// entries {status, text} of its EXIT STATUS), else the page's words for
// a system error. context: {reportLimit} where known.
function stopNoteTexts(status, lang, manualStops, context = {}) {
  const t = pageTexts(lang);
  const own = t.stops[status];
  let text;
  if (own !== undefined) {
    text = typeof own === "function" ? own(context.reportLimit) : own;
  } else {
    const entry = (manualStops || []).find((e) => e.status === String(status));
    text = entry ? entry.text : t.stops.other;
  }
  return [t.exitStatus(status), text];
}

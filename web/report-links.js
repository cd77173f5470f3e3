// The links below the terminal that save what a run wrote: each shows the
// name under which the browser saves it, and its size.
"use strict";

// Names that Windows keeps for its devices, alone or before a dot.
const DEVICE_NAMES = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;

// The name under which a browser saves a file of the tool's name as it
// is: browsers change a name that holds characters a system refuses
// (":" becomes "_") or that starts with a dot ("...txt" becomes
// "txt.txt"), each its own way. So the page gives the name itself: in
// the name before its last ".txt", every character other than a letter,
// a digit, a space and "-_.,+()" becomes "_", as do a leading dot and
// spaces at either end; an empty name or a device's name gets a "_" in
// front. A name the browser keeps is kept.
function savedName(name) {
  const extension = name.toLowerCase().endsWith(".txt") ? name.slice(-4) : "";
  let stem = name.slice(0, name.length - extension.length)
    .replace(/[^\p{L}\p{M}\p{N} _.,+()-]/gu, "_")
    .replace(/^[. ]+| +$/g, (run) => "_".repeat(run.length));
  if (stem === "" || DEVICE_NAMES.test(stem)) stem = "_" + stem;
  return stem + (extension || ".txt");
}

// Links for the files [{name, data} or {name, parts}] (data: bytes or a
// Blob; parts: the file's pieces in order) in the language's texts: a
// paragraph each, with the link (its text holds the saved name) and the
// size; a note when the tool's name differs from the saved one.
function reportLinks(files, texts) {
  return files.map((f) => {
    const saved = savedName(f.name);
    const blob = f.data instanceof Blob ? f.data
      : new Blob(f.parts || [f.data], { type: "text/plain" });
    const p = document.createElement("p");
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = saved;
    a.textContent = texts.download(saved);
    p.append(a, " (" + texts.size(blob.size) + ")");
    if (saved !== f.name) p.append(" " + texts.renamed(f.name));
    return p;
  });
}

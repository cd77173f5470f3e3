// The keys typed while the page is still loading (the module's bundle is
// large), kept in order for the terminal: the page's script takes them as
// the first keys of the run, as a console keeps what is typed before a
// program reads it. Loaded first, before everything else.
"use strict";

window.CENTRO_TYPED_AHEAD = (function () {
  const keys = [];
  // The key's text as the terminal would send it, or null for a key that
  // types nothing.
  function keyText(e) {
    if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return null;
    if (e.key === "Enter") return "\r";
    if (e.key === "Backspace") return "\x7f";
    if (e.key === "Tab") return "\t";
    return Array.from(e.key).length === 1 ? e.key : null;
  }
  function onKey(e) {
    const text = keyText(e);
    if (text === null) return;
    keys.push(text);
    e.preventDefault();
  }
  window.addEventListener("keydown", onKey, true);
  return {
    // The keys typed so far; later keys are the terminal's.
    take() {
      window.removeEventListener("keydown", onKey, true);
      return keys.join("");
    },
  };
})();

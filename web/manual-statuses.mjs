// The exit statuses as the manual page tells them: the entries of its
// section of exit statuses (.TP, then the status in bold or, for "other",
// in italics, then the paragraph), turned into plain text.

const CHARACTERS = {
  "`e": "\u00e8", "'e": "\u00e9", "`a": "\u00e0", "`o": "\u00f2", "`u": "\u00f9", "`i": "\u00ec",
  mu: "\u00d7", ha: "^", lq: "\u201c", rq: "\u201d", em: "\u2014", en: "\u2013",
  aq: "'", dq: '"', ti: "~",
};

function plain(text) {
  return text
    .replace(/\\\((..)/g, (m, name) => CHARACTERS[name] ?? m)
    .replace(/\\\[([^\]]+)\]/g, (m, name) => CHARACTERS[name] ?? m)
    .replace(/\\-/g, "-")
    .replace(/\\&/g, "")
    .replace(/\\e/g, "\\")
    .replace(/\\f[BIRP]/g, "");
}

// One line of the source as text: a font request's words joined (".BR a b"
// alternates fonts without a space between its words).
function lineText(line) {
  const m = /^\.(B|I|BR|RB|IR|RI|BI|IB)\s+(.*)$/.exec(line);
  if (!m) return plain(line);
  const words = [...m[2].matchAll(/"([^"]*)"|(\S+)/g)].map((w) => w[1] ?? w[2]);
  return plain(m[1].length === 2 ? words.join("") : words.join(" "));
}

export function exitStatuses(source, heading) {
  const lines = source.split("\n");
  const start = lines.findIndex((l) => l.trim() === `.SH "${heading}"` || l.trim() === `.SH ${heading}`);
  if (start < 0) throw new Error(`the manual page has no section ${heading}`);
  const entries = [];
  let entry = null, expectTag = false;
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith(".SH")) break;
    if (line.startsWith(".TP")) { expectTag = true; continue; }
    if (line.startsWith(".PP")) { entry = null; continue; }
    if (expectTag) {
      entry = { status: lineText(line).trim(), text: "" };
      if (/^\d+$/.test(entry.status) === false) entry.status = "other";
      entries.push(entry);
      expectTag = false;
      continue;
    }
    if (entry && !line.startsWith(".\\\"")) entry.text += (entry.text ? " " : "") + lineText(line).trim();
  }
  for (const e of entries) e.text = e.text.replace(/ ([,.;:)])/g, "$1");
  if (!entries.length) throw new Error(`the section ${heading} of the manual page lists no status`);
  return entries;
}

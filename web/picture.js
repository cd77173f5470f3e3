// The answer at a glance, under the terminal once a run has ended normally:
// every node's total (row sum plus column sum, by which the tool chooses
// the centre) as a bar chart, the minimum costs as a heat map, a table of
// the nodes closest to the centre, and the downloads (the costs as CSV,
// the charts as PNG). Made from what the worker read of the tool's final
// screen (final-screen.js); every cost text shown is the tool's printed
// text. Lengths and colours come from values that are approximate; the
// totals and the margins stated are exact sums of the printed texts.
//
// Plain canvas: the heat map is an image of up to 1000 x 1000 cells, one
// ImageData write, and the bar chart a few thousand rectangles; the colour
// scale is cividis (d3-scale-chromatic), whose lightness rises steadily,
// so its order reads without colour vision too.
//
// A classic script: window.CentroPicture.
"use strict";

(function () {
  const BAR_HEIGHT = 240;
  const CLOSEST = 10;
  const HEAT_TARGET = 400;
  const WIDEST_BAR = 56;

  const WORDS = {
    en: {
      heading: "The answer at a glance",
      barsTitle: "Each node's total: its row sum plus its column sum (the centre has the smallest)",
      heatTitle: "The minimum costs (row: from, column: to)",
      marginsTitle: "How much more than the centre's total the closest nodes have",
      node: "node", centre: "centre", rowSum: "row sum", columnSum: "column sum", total: "total",
      rank: "rank", more: "more than the centre",
      ordinal: (k) => k + (k % 10 === 1 && k % 100 !== 11 ? "st" : k % 10 === 2 && k % 100 !== 12 ? "nd" : k % 10 === 3 && k % 100 !== 13 ? "rd" : "th"),
      single: (c) => `One node: node ${c} is the centre.`,
      summary: (c, t, r, rt, m, tie) => `The centre is node ${c}, with a total of ${t}. ` +
        (tie ? `Node ${r} has the same total at the printed precision (four decimals); the tool's exact sums put node ${c} first.`
          : `The runner-up is node ${r}, with ${rt}: ${m} more.`),
      barsLabel: (n, c) => `Bar chart of the totals of ${n} nodes; the centre, node ${c}, is the dark bar with the marker. ` +
        "Arrow keys move from node to node; the texts the tool printed are shown below the chart.",
      heatLabel: (n) => `Heat map of the ${n} × ${n} minimum costs. Arrow keys move from cell to cell.`,
      aggregated: (k, g) => `More than 1000 nodes: each point of the map is the mean of a block of ${k} × ${k} cells (${g} × ${g} points); hover a point for the cost of the cell under the pointer.`,
      scale: "Colours by rank: each stretch of the scale holds as many cells as the others. Darker is cheaper.",
      grouped: (k) => `More nodes than the chart is wide: each bar stands for up to ${k} neighbouring nodes and shows the lowest of their totals.`,
      huge: "The totals are large: the axis is in powers of ten.",
      key: "The darkest bar, with the marker, is the centre; the five nodes closest to it are in the middle tone, their rank above them; the dashed line is the centre's total.",
      cell: (i, j, text) => `From node ${i} to node ${j}: ${text}`,
      block: (a, b, c, d, v) => ` (this point: rows ${a}–${b}, columns ${c}–${d}, mean ≈ ${v})`,
      bar: (i, r, s, t, extra) => `Node ${i}: row sum ${r}, column sum ${s}, total ${t}${extra}`,
      isCentre: " — the centre",
      behind: (m) => ` — ${m} more than the centre`,
      csv: "Download the minimum costs and the sums (CSV)",
      pngBars: "Download the bar chart (PNG)",
      pngHeat: "Download the heat map (PNG)",
      tableCaption: (k) => `The ${k} nodes with the smallest totals`,
      csvName: "minimum-costs.csv", barsName: "totals.png", heatName: "minimum-costs.png",
      words: { node: "node", rowSum: "row sum", columnSum: "column sum" },
    },
    it: {
      heading: "La risposta a colpo d'occhio",
      barsTitle: "Il totale di ogni nodo: somma della riga più somma della colonna (il centro ha il più piccolo)",
      heatTitle: "I costi minimi (riga: da, colonna: a)",
      marginsTitle: "Quanto più del totale del centro hanno i nodi più vicini",
      node: "nodo", centre: "centro", rowSum: "somma riga", columnSum: "somma colonna", total: "totale",
      rank: "posto", more: "in più del centro",
      ordinal: (k) => k + "º",
      single: (c) => `Un solo nodo: il nodo ${c} è il centro.`,
      summary: (c, t, r, rt, m, tie) => `Il centro è il nodo ${c}, con un totale di ${t}. ` +
        (tie ? `Il nodo ${r} ha lo stesso totale alla precisione stampata (quattro decimali); le somme esatte dello strumento mettono prima il nodo ${c}.`
          : `Il secondo è il nodo ${r}, con ${rt}: ${m} in più.`),
      barsLabel: (n, c) => `Grafico a barre dei totali di ${n} nodi; il centro, nodo ${c}, è la barra scura con il segno. ` +
        "I tasti freccia passano da un nodo all'altro; i testi stampati dallo strumento compaiono sotto il grafico.",
      heatLabel: (n) => `Mappa di calore dei ${n} × ${n} costi minimi. I tasti freccia passano da una cella all'altra.`,
      aggregated: (k, g) => `Più di 1000 nodi: ogni punto della mappa è la media di un blocco di ${k} × ${k} celle (${g} × ${g} punti); passando sopra un punto si legge il costo della cella sotto il puntatore.`,
      scale: "Colori per rango: ogni tratto della scala contiene tante celle quanto gli altri. Più scuro è più economico.",
      grouped: (k) => `Più nodi che punti in larghezza: ogni barra rappresenta fino a ${k} nodi vicini e mostra il più basso dei loro totali.`,
      huge: "I totali sono grandi: l'asse è in potenze di dieci.",
      key: "La barra più scura, con il segno, è il centro; i cinque nodi più vicini sono nel tono medio, con il loro posto sopra; la linea tratteggiata è il totale del centro.",
      cell: (i, j, text) => `Dal nodo ${i} al nodo ${j}: ${text}`,
      block: (a, b, c, d, v) => ` (questo punto: righe ${a}–${b}, colonne ${c}–${d}, media ≈ ${v})`,
      bar: (i, r, s, t, extra) => `Nodo ${i}: somma riga ${r}, somma colonna ${s}, totale ${t}${extra}`,
      isCentre: " — il centro",
      behind: (m) => ` — ${m} in più del centro`,
      csv: "Scarica i costi minimi e le somme (CSV)",
      pngBars: "Scarica il grafico a barre (PNG)",
      pngHeat: "Scarica la mappa di calore (PNG)",
      tableCaption: (k) => `I ${k} nodi con i totali più piccoli`,
      csvName: "costi-minimi.csv", barsName: "totali.png", heatName: "costi-minimi.png",
      words: { node: "nodo", rowSum: "somma riga", columnSum: "somma colonna" },
    },
  };

  // --- exact sums of printed texts, in ten-thousandths ---

  function scaled(text) {
    const negative = text[0] === "-";
    const body = negative ? text.slice(1) : text;
    const m = /^(\d+)(?:\D(\d{1,4}))?$/.exec(body);
    if (!m) return null;
    const v = BigInt(m[1]) * 10000n + BigInt((m[2] || "").padEnd(4, "0") || "0");
    return negative ? -v : v;
  }
  // As the tool writes a cost: no sign for zero, up to four decimals.
  function costText(v, decimal) {
    const negative = v < 0n;
    const a = negative ? -v : v;
    const whole = (a / 10000n).toString();
    const fraction = (a % 10000n).toString().padStart(4, "0").replace(/0+$/, "");
    return (negative ? "-" : "") + whole + (fraction ? decimal + fraction : "");
  }

  function nodeTotals(picture) {
    const out = new Array(picture.n);
    for (let i = 0; i < picture.n; i++) out[i] = scaled(picture.rowSums[i]) + scaled(picture.columnSums[i]);
    return out;
  }

  // The nodes in order of their printed totals (ties: the lower node first).
  function ranking(totals) {
    const order = Array.from(totals.keys());
    order.sort((a, b) => (totals[a] < totals[b] ? -1 : totals[a] > totals[b] ? 1 : a - b));
    return order;
  }

  // --- scales ---

  function niceTicks(low, high, count) {
    if (!(high > low)) { high = low + 1; }
    const raw = (high - low) / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) || 10 * power;
    const ticks = [];
    for (let t = Math.ceil(low / step) * step; t <= high + step * 1e-9; t += step) ticks.push(t);
    return { ticks, low: Math.min(low, ticks[0]), high: Math.max(high, ticks[ticks.length - 1]) };
  }

  function colourTable() {
    const scale = window.d3 && window.d3.interpolateCividis;
    const table = new Uint8Array(256 * 3);
    for (let k = 0; k < 256; k++) {
      let r, g, b;
      if (scale) {
        const c = window.d3.rgb(scale(k / 255));
        r = c.r; g = c.g; b = c.b;
      } else {
        r = g = b = k;  // grey, should the scale be missing
      }
      table[3 * k] = r; table[3 * k + 1] = g; table[3 * k + 2] = b;
    }
    return table;
  }

  // --- the page's elements ---

  // A canvas of width x height CSS pixels, drawn at the screen's own
  // density, white; its drawing context, in CSS pixels.
  function whiteCanvas(canvas, width, height) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    const g = canvas.getContext("2d");
    g.scale(ratio, ratio);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, width, height);
    return g;
  }

  function el(tag, attributes = {}, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes)) {
      if (k === "text") e.textContent = v;
      else e.setAttribute(k, v);
    }
    e.append(...children);
    return e;
  }

  function download(text, name, href) {
    return el("a", { href, download: name, text, class: "picture-download" });
  }

  // Shows the picture in `container` (emptied first). `picture` is the
  // worker's reading of the final screen; lang "it" or "en"; decimal the
  // separator of the cost texts.
  function show(container, picture, { lang = "en", decimal = "." } = {}) {
    const w = WORDS[lang] || WORDS.en;
    const number = new Intl.NumberFormat(lang, { maximumFractionDigits: 4 });
    container.replaceChildren();
    const totals = nodeTotals(picture);
    const order = ranking(totals);
    const c = picture.centre - 1;
    const section = el("section", { class: "picture", "aria-labelledby": "picture-heading" },
      el("h2", { id: "picture-heading", text: w.heading }));
    container.append(section);

    // The summary, with the margin between the centre and the runner-up.
    let summary;
    if (picture.n === 1) {
      summary = w.single(picture.centre);
    } else {
      const runner = order[0] === c ? order[1] : order[0];
      const margin = totals[runner] - totals[c];
      summary = w.summary(picture.centre, costText(totals[c], decimal), runner + 1,
        costText(totals[runner], decimal), costText(margin, decimal), margin <= 0n);
    }
    section.append(el("p", { class: "picture-summary", text: summary }));

    const bars = barChart(picture, totals, order, w, number, decimal);
    section.append(bars.figure);
    if (picture.n > 1) section.append(marginChart(picture, totals, order, w, decimal));
    const heat = heatMap(picture, w, number);
    section.append(heat.figure);
    section.append(closestTable(picture, totals, order, w, decimal));

    const links = el("p", { class: "picture-downloads" },
      download(w.csv, w.csvName, URL.createObjectURL(window.CentroFinalScreen.csvFile(picture, w.words))));
    for (const [text, name, canvas] of [[w.pngBars, w.barsName, bars.canvas], [w.pngHeat, w.heatName, heat.canvas]]) {
      const a = download(text, name, "#");
      a.addEventListener("click", (e) => {
        if (a.dataset.ready) return;
        e.preventDefault();
        canvas.toBlob((blob) => {
          a.href = URL.createObjectURL(blob);
          a.dataset.ready = "1";
          a.click();
        }, "image/png");
      });
      links.append(a);
    }
    section.append(links);
    return { section, bars, heat, finishing: picture.finishing, block: picture.grid.block };
  }

  // --- the bar chart ---

  function barChart(picture, totals, order, w, number, decimal) {
    const n = picture.n, c = picture.centre - 1;
    const figure = el("figure", { class: "picture-bars" });
    const caption = el("figcaption", { text: w.barsTitle });
    const wrap = el("div", { class: "picture-canvas" });
    const canvas = el("canvas", { tabindex: "0", role: "img", "aria-label": w.barsLabel(n, picture.centre) });
    const tip = el("p", { class: "picture-tip", "aria-live": "polite" });
    wrap.append(canvas);
    figure.append(caption, wrap, tip);

    const left = 64, right = 12, top = 28, bottom = 34;
    const room = Math.max(280, Math.min(960, (document.querySelector("main") || document.body).clientWidth - 32));
    const plot = Math.min(room - left - right, n * WIDEST_BAR);
    const width = left + plot + right;
    const g = whiteCanvas(canvas, width, BAR_HEIGHT);

    const values = picture.totals;
    let low = 0, high = 0;
    for (let i = 0; i < n; i++) { low = Math.min(low, values[i]); high = Math.max(high, values[i]); }
    const axis = niceTicks(low, high, 5);
    const huge = Math.max(Math.abs(axis.low), Math.abs(axis.high)) >= 1e9;
    const tickText = (t) => huge ? t.toExponential(1).replace(".", decimal) : number.format(t);
    const y = (v) => top + (BAR_HEIGHT - top - bottom) * (axis.high - v) / (axis.high - axis.low);
    g.font = "11px sans-serif";
    g.textAlign = "right";
    g.textBaseline = "middle";
    for (const t of axis.ticks) {
      g.strokeStyle = "#e3e3e3";
      g.beginPath(); g.moveTo(left, y(t)); g.lineTo(width - right, y(t)); g.stroke();
      g.fillStyle = "#333";
      g.fillText(tickText(t), left - 6, y(t));
    }

    // One column of the plot per node, or per group of neighbours.
    const group = Math.max(1, Math.ceil(n / plot));
    const columns = Math.ceil(n / group);
    const step = plot / columns;
    const rank = new Int32Array(n);
    order.forEach((node, k) => { rank[node] = k; });
    const rivals = new Set(order.filter((i) => i !== c).slice(0, 5));
    const zero = y(0);
    const xOf = (i) => left + Math.floor(i / group) * step;
    for (let col = 0; col < columns; col++) {
      let best = col * group;
      for (let i = col * group; i < Math.min(n, (col + 1) * group); i++) if (values[i] < values[best]) best = i;
      g.fillStyle = "#b9c3cc";
      const yv = y(values[best]);
      g.fillRect(left + col * step, Math.min(yv, zero), Math.max(1, step - (step > 3 ? 1 : 0)), Math.max(1, Math.abs(zero - yv)));
    }
    // The rivals in a middle tone, the centre darkest, drawn over the rest.
    const drawBar = (i, colour) => {
      const yv = y(values[i]);
      const bw = Math.max(2, step - (step > 3 ? 1 : 0));
      g.fillStyle = colour;
      g.fillRect(xOf(i), Math.min(yv, zero), bw, Math.max(1, Math.abs(zero - yv)));
      return { x: xOf(i) + bw / 2, y: Math.min(yv, zero) };
    };
    g.textAlign = "center";
    g.textBaseline = "bottom";
    for (const i of rivals) {
      const at = drawBar(i, "#4a6580");
      g.fillStyle = "#333";
      if (step >= 14) g.fillText(w.ordinal(rank[i] + 1), at.x, at.y - 2);
    }
    const mark = drawBar(c, "#111");
    // The centre's line across the chart, and its marker.
    g.strokeStyle = "#111";
    g.setLineDash([4, 3]);
    g.beginPath(); g.moveTo(left, y(values[c])); g.lineTo(width - right, y(values[c])); g.stroke();
    g.setLineDash([]);
    g.beginPath();
    g.moveTo(mark.x, mark.y - 4); g.lineTo(mark.x - 6, mark.y - 14); g.lineTo(mark.x + 6, mark.y - 14);
    g.closePath(); g.fill();
    g.font = "bold 12px sans-serif";
    g.fillText(w.centre + " " + picture.centre, Math.min(width - 40, Math.max(left + 30, mark.x)), mark.y - 15);
    // The node numbers under the axis: the first, the centre, the last.
    g.font = "11px sans-serif";
    g.textBaseline = "top";
    g.fillStyle = "#333";
    g.strokeStyle = "#777";
    g.beginPath(); g.moveTo(left, zero); g.lineTo(width - right, zero); g.stroke();
    const numbered = step >= 24 ? Array.from(values.keys()) : [0, c, n - 1];
    for (const i of new Set(numbered)) g.fillText(String(i + 1), xOf(i) + Math.max(1, step) / 2, BAR_HEIGHT - bottom + 6);
    g.fillText(w.node, left + plot / 2, BAR_HEIGHT - 14);

    const notes = [w.key];
    if (group > 1) notes.push(w.grouped(group));
    if (huge) notes.push(w.huge);
    if (notes.length) figure.append(el("p", { class: "picture-note", text: notes.join(" ") }));

    // Hover and focus: the node's printed texts.
    let focused = c;
    const describeNode = (i) => {
      const t = totals[i] - totals[c];
      const extra = i === c ? w.isCentre : w.behind(costText(t, decimal));
      return w.bar(i + 1, picture.rowSums[i], picture.columnSums[i], costText(totals[i], decimal), extra);
    };
    const nodeAt = (x) => {
      const col = Math.floor((x - left) / step);
      if (col < 0 || col >= columns) return -1;
      let best = col * group;
      for (let i = col * group; i < Math.min(n, (col + 1) * group); i++) if (values[i] < values[best]) best = i;
      return best;
    };
    canvas.addEventListener("pointermove", (e) => {
      const i = nodeAt(e.offsetX);
      if (i >= 0) { tip.textContent = describeNode(i); canvas.dataset.node = String(i + 1); }
    });
    canvas.addEventListener("focus", () => { tip.textContent = describeNode(focused); canvas.dataset.node = String(focused + 1); });
    canvas.addEventListener("keydown", (e) => {
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -1, ArrowUp: 1, PageDown: -10, PageUp: 10 };
      if (e.key in moves) focused = Math.max(0, Math.min(n - 1, focused + moves[e.key]));
      else if (e.key === "Home") focused = 0;
      else if (e.key === "End") focused = n - 1;
      else return;
      e.preventDefault();
      tip.textContent = describeNode(focused);
      canvas.dataset.node = String(focused + 1);
    });
    tip.textContent = describeNode(c);
    // Where each node's bar stands (CSS pixels, a point within the bar).
    const geometry = Array.from(values, (v, i) => ({
      x: xOf(i) + Math.max(1, step - (step > 3 ? 1 : 0)) / 2, y: (y(v) + zero) / 2,
    }));
    return { figure, canvas, tip, nodeAt, describeNode, geometry };
  }

  // --- how far the closest nodes stand behind the centre ---

  function marginChart(picture, totals, order, w, decimal) {
    const c = picture.centre - 1;
    const rivals = order.filter((i) => i !== c).slice(0, CLOSEST - 1);
    const figure = el("figure", { class: "picture-margins" },
      el("figcaption", { text: w.marginsTitle }));
    const rowHeight = 20, left = 90, right = 110;
    const width = Math.max(300, Math.min(520, (document.querySelector("main") || document.body).clientWidth - 32));
    const height = rowHeight * rivals.length + 8;
    const canvas = el("canvas", { "aria-hidden": "true" });
    const g = whiteCanvas(canvas, width, height);
    const margins = rivals.map((i) => totals[i] - totals[c]);
    const widest = margins.reduce((m, v) => (v > m ? v : m), 0n);
    g.font = "12px sans-serif";
    g.textBaseline = "middle";
    rivals.forEach((i, k) => {
      const y = 4 + k * rowHeight;
      const share = widest > 0n ? Number((margins[k] * 10000n) / widest) / 10000 : 0;
      g.fillStyle = "#4a6580";
      g.fillRect(left, y + 3, Math.max(1, share * (width - left - right)), rowHeight - 6);
      g.fillStyle = "#1b1b1b";
      g.textAlign = "right";
      g.fillText(w.node + " " + (i + 1), left - 8, y + rowHeight / 2);
      g.textAlign = "left";
      g.fillText("+" + costText(margins[k], decimal), left + 6 + share * (width - left - right), y + rowHeight / 2);
    });
    g.strokeStyle = "#111";
    g.beginPath(); g.moveTo(left, 0); g.lineTo(left, height); g.stroke();
    const wrap = el("div", { class: "picture-canvas" }, canvas);
    figure.append(wrap);
    return figure;
  }

  // --- the heat map ---

  function heatMap(picture, w, number) {
    const n = picture.n, grid = picture.grid, size = grid.size, c = picture.centre - 1;
    const figure = el("figure", { class: "picture-heat" });
    const caption = el("figcaption", { text: w.heatTitle });
    const wrap = el("div", { class: "picture-canvas picture-heat-wrap" });
    const canvas = el("canvas", { tabindex: "0", role: "img", "aria-label": w.heatLabel(n) });
    const tip = el("p", { class: "picture-tip", "aria-live": "polite" });
    const room = Math.max(200, Math.min(HEAT_TARGET, (document.querySelector("main") || document.body).clientWidth - 60));
    const scale = size >= room ? 1 : Math.max(1, Math.floor(room / size));
    const css = size * scale;
    canvas.width = size;
    canvas.height = size;
    canvas.style.width = css + "px";
    canvas.style.height = css + "px";
    const stage = el("div", { class: "picture-heat-stage" });
    stage.style.width = css + "px";
    stage.style.height = css + "px";
    stage.append(canvas);
    // The centre's row and column, outlined over the map.
    const cell = css / n;
    const rowMark = el("div", { class: "picture-mark", "aria-hidden": "true" });
    // Drawn just outside the row and the column, which stay to be seen.
    Object.assign(rowMark.style, { left: "-3px", top: c * cell - 3 + "px", width: css + 6 + "px", height: cell + 6 + "px" });
    const columnMark = el("div", { class: "picture-mark", "aria-hidden": "true" });
    Object.assign(columnMark.style, { top: "-3px", left: c * cell - 3 + "px", height: css + 6 + "px", width: cell + 6 + "px" });
    const cursor = el("div", { class: "picture-cursor", "aria-hidden": "true", hidden: "" });
    const rowArrow = el("span", { class: "picture-arrow picture-arrow-row", "aria-hidden": "true", text: "▶" });
    rowArrow.style.top = (c + 0.5) * cell + "px";
    const columnArrow = el("span", { class: "picture-arrow picture-arrow-column", "aria-hidden": "true", text: "▼" });
    columnArrow.style.left = (c + 0.5) * cell + "px";
    stage.append(rowMark, columnMark, cursor, rowArrow, columnArrow);
    wrap.append(stage);
    figure.append(caption, wrap);

    // The colours, by the ranks the worker gave each point.
    const table = colourTable();
    const pixels = window.CentroFinalScreen.heatImage(grid.ranks, table);
    canvas.getContext("2d").putImageData(new ImageData(pixels, size, size), 0, 0);

    // The scale: the colours with the values at their quarters (the ends
    // are the printed texts of the cheapest and dearest cells).
    const legend = el("canvas", { class: "picture-legend", "aria-hidden": "true" });
    legend.width = 256; legend.height = 1;
    legend.style.width = "256px"; legend.style.height = "14px";
    const lg = legend.getContext("2d"), li = lg.createImageData(256, 1);
    for (let k = 0; k < 256; k++) {
      li.data.set([table[3 * k], table[3 * k + 1], table[3 * k + 2], 255], 4 * k);
    }
    lg.putImageData(li, 0, 0);
    const labels = el("div", { class: "picture-legend-labels" },
      el("span", { text: grid.lowText }),
      ...grid.quarters.map((v) => el("span", { text: "≈" + number.format(v) })),
      el("span", { text: grid.highText }));
    figure.append(el("div", { class: "picture-scale" }, legend, labels), el("p", { class: "picture-note", text: w.scale }));
    if (grid.block > 1) figure.append(el("p", { class: "picture-note picture-aggregated", text: w.aggregated(grid.block, size) }));
    figure.append(tip);

    // Hover and keys: the cell's i, j and printed text.
    const texts = new Map();
    let shown = 0;
    const describeCell = async (i, j) => {
      const ticket = ++shown;
      if (!texts.has(i)) {
        if (texts.size > 64) texts.clear();
        texts.set(i, window.CentroFinalScreen.rowTexts(picture, i));
      }
      const row = await texts.get(i);
      if (ticket !== shown) return null;
      let text = w.cell(i + 1, j + 1, row[j]);
      if (grid.block > 1) {
        const gi = Math.floor(i / grid.block), gj = Math.floor(j / grid.block);
        text += w.block(gi * grid.block + 1, Math.min(n, (gi + 1) * grid.block), gj * grid.block + 1,
          Math.min(n, (gj + 1) * grid.block), number.format(grid.values[gi * size + gj]));
      }
      tip.textContent = text;
      canvas.dataset.cell = i + 1 + "," + (j + 1);
      return text;
    };
    let ci = c, cj = c;
    const place = () => {
      cursor.hidden = false;
      Object.assign(cursor.style, { left: cj * cell + "px", top: ci * cell + "px", width: Math.max(3, cell) + "px", height: Math.max(3, cell) + "px" });
    };
    canvas.addEventListener("pointermove", (e) => {
      const i = Math.min(n - 1, Math.max(0, Math.floor(e.offsetY / css * n)));
      const j = Math.min(n - 1, Math.max(0, Math.floor(e.offsetX / css * n)));
      describeCell(i, j);
    });
    canvas.addEventListener("focus", () => { place(); describeCell(ci, cj); });
    canvas.addEventListener("blur", () => { cursor.hidden = true; });
    canvas.addEventListener("keydown", (e) => {
      const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
      if (!(e.key in moves)) return;
      e.preventDefault();
      ci = Math.max(0, Math.min(n - 1, ci + moves[e.key][0]));
      cj = Math.max(0, Math.min(n - 1, cj + moves[e.key][1]));
      place();
      describeCell(ci, cj);
    });
    return { figure, canvas, tip, describeCell, css };
  }

  // --- the text alternative ---

  function closestTable(picture, totals, order, w, decimal) {
    const c = picture.centre - 1;
    const k = Math.min(CLOSEST, picture.n);
    const table = el("table", { class: "picture-table" },
      el("caption", { text: w.tableCaption(k) }),
      el("thead", {}, el("tr", {}, ...[w.rank, w.node, w.rowSum, w.columnSum, w.total, w.more]
        .map((t) => el("th", { scope: "col", text: t })))));
    const body = el("tbody");
    // The centre first, then the others by their totals.
    const rows = [c, ...order.filter((i) => i !== c)].slice(0, k);
    rows.forEach((i, r) => {
      const tr = el("tr", i === c ? { class: "picture-centre" } : {},
        el("td", { text: String(r + 1) }),
        el("th", { scope: "row", text: String(i + 1) + (i === c ? " (" + w.centre + ")" : "") }),
        el("td", { text: picture.rowSums[i] }),
        el("td", { text: picture.columnSums[i] }),
        el("td", { text: costText(totals[i], decimal) }),
        el("td", { text: i === c ? "" : costText(totals[i] - totals[c], decimal) }));
      body.append(tr);
    });
    table.append(body);
    return el("div", { class: "picture-table-wrap" }, table);
  }

  window.CentroPicture = { show, colourTable, costText, scaled };
})();

// The module run as the console runs the tool, `centro <answers`, in a
// folder of its own: its standard output, its exit status and the report
// it wrote, if any.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const modulePath = resolve(process.env.CENTRO_MODULE || join(root, "build-web", "centro.wasm"));
export const fixtures = join(root, "tests", "fixtures");
const wasiRun = join(root, "tests", "web", "wasi-run.mjs");

export function runModule(input, { separator = "." } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "centro-answers-"));
  try {
    const run = spawnSync(process.execPath, ["--no-warnings", wasiRun, modulePath], {
      input, cwd: folder, env: { CENTRO_DECIMAL_SEPARATOR: separator }, maxBuffer: 1 << 30,
    });
    const files = {};
    for (const name of readdirSync(folder)) files[name] = readFileSync(join(folder, name));
    return { status: run.status, stdout: run.stdout, files };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

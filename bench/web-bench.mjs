// The page's figures, side by side in one run (not a test):
//   node bench/web-bench.mjs [--build build] [--real ../shared/data/real] [--count 2000]
//                            [--rounds 3]
// 1. the core in WebAssembly under Node against the same binding compiled
//    natively (build/orvindel-web-bench), both on one thread over the real
//    files repeated to COUNT reads, PNG left out on both sides: the median of
//    the rounds, the two alternating; the goal is a ratio of 2.0 or less;
// 2. the page in headless Chromium reading COUNT files chosen as a folder, to
//    its count ("2,000 files read") by its own clock, PNG thumbnails
//    included: at most twice the Node figure;
// 3. the size of build/web/orvindel.html: at most 400 KB.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync,
         rmSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const options = { build: "build", real: "../shared/data/real", count: 2000, rounds: 3 };
for (let i = 2; i < process.argv.length; i += 2)
  options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const count = Number(options.count);
const build = resolve(options.build);
const real = resolve(options.real);
const files = readdirSync(real).filter((n) => /\.(map|sav)$/i.test(n)).sort().map((n) => join(real, n));
const native = join(build, "orvindel-web-bench");
const coreJs = join(build, "web", "orvindel-core.js");
const pagePath = join(build, "web", "orvindel.html");
for (const [path, how] of [[native, "make build"], [coreJs, "make web"], [pagePath, "make web"]])
  if (!existsSync(path)) {
    console.error("web-bench: " + path + " is missing (" + how + ")");
    process.exit(1);
  }

const core = await createRequire(import.meta.url)(coreJs)();
const contents = files.map((f) => readFileSync(f));

// What the worker does per file, without the PNG.
function wasmRun() {
  let sum = 0;
  const started = process.hrtime.bigint();
  for (let i = 0; i < count; i++) {
    const bytes = contents[i % contents.length];
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    const result = core._orvindel_read(at, bytes.length);
    core._free(at);
    const json = core.UTF8ToString(core._orvindel_json(result));
    const size = core._orvindel_width(result) * core._orvindel_height(result);
    const indicesAt = core._orvindel_indices(result);
    const indices = core.HEAPU8.slice(indicesAt, indicesAt + size);
    const coloursAt = core._orvindel_colours(result) >>> 2;
    const colours = Array.from(core.HEAPU32.subarray(coloursAt, coloursAt + core._orvindel_colour_count(result)));
    core._orvindel_release(result);
    sum += Buffer.byteLength(json) + indices.length + colours.length;
  }
  return { ms: Number(process.hrtime.bigint() - started) / 1e6, sum };
}
function nativeRun() {
  const [ms, sum] = execFileSync(native, [String(count), ...files]).toString().trim().split(/ ms /);
  return { ms: Number(ms), sum: Number(sum) };
}
function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const wasmTimes = [];
const nativeTimes = [];
for (let round = 0; round < Number(options.rounds); round++) {
  const w = wasmRun();
  const n = nativeRun();
  if (w.sum !== n.sum)
    throw new Error("the two sides read differently: " + w.sum + " against " + n.sum);
  wasmTimes.push(w.ms);
  nativeTimes.push(n.ms);
}
const wasmMs = median(wasmTimes);
const nativeMs = median(nativeTimes);
console.log(`${count} reads of the ${files.length} real files, one thread, no PNG:`);
console.log(`  WebAssembly under Node ${process.version}: ${wasmMs.toFixed(0)} ms`);
console.log(`  native: ${nativeMs.toFixed(0)} ms`);
console.log(`  ratio ${(wasmMs / nativeMs).toFixed(2)} (goal: 2.0 or less)`);

// The page: COUNT files as a folder, read to the page's count.
const playwright = resolve("node_modules/playwright-core/index.mjs");
if (existsSync(playwright) && existsSync("/usr/bin/chromium")) {
  const { chromium } = await import(pathToFileURL(playwright).href);
  const folder = mkdtempSync(join(tmpdir(), "orvindel-web-bench-"));
  const saves = join(folder, "saves");
  mkdirSync(saves);
  // Hard links to one copy of each file: Playwright does not follow symbolic links.
  const copies = files.map((f, i) => {
    const copy = join(folder, i + f.slice(-4));
    copyFileSync(f, copy);
    return copy;
  });
  for (let i = 0; i < count; i++)
    linkSync(copies[i % files.length], join(saves, "city-" + String(i).padStart(5, "0") +
                                                   files[i % files.length].slice(-4)));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                          args: ["--no-sandbox"] });
  const times = [];
  const walls = [];
  for (let round = 0; round < Number(options.rounds); round++) {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    const started = Date.now();
    await page.setInputFiles("#folder", saves);
    await page.waitForFunction((n) => document.getElementById("progress-text").textContent ===
                               n.toLocaleString("en") + " files read", count, { timeout: 600000 });
    walls.push(Date.now() - started);
    // By the page's own clock: from the files' arrival in the page to its count.
    times.push(Number(await page.$eval("#progress-text", (e) => e.dataset.ms)));
    await page.close();
  }
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
  const pageMs = median(times);
  console.log(`  the page in headless Chromium, ${count} files chosen as a folder, to its count ` +
              `(PNG thumbnails included), by the page's clock: ${pageMs} ms, ` +
              `${(pageMs / wasmMs).toFixed(2)} of the Node figure (goal: 2 or less); ` +
              `${median(walls)} ms with Playwright's handing over of the files`);
} else {
  console.log("  (no Playwright or Chromium: the page's figure is left out)");
}
const size = statSync(pagePath).size;
console.log(`  ${pagePath}: ${(size / 1000).toFixed(0)} KB (goal: 400 KB or less)`);

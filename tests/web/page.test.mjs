// The page in a real browser: Playwright drives the system's Chromium headless
// over build/web/orvindel.html opened from disk, as a player would open it.
//   node page.test.mjs PAGE REAL_DIR SOURCE_DIR [ORVINDEL_RENDER]
// Exits with 77 (skipped) when the page, the real files, Playwright or
// Chromium are not there.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync,
         rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { readPng } from "./pngread.mjs";

const [pagePath, realDir, sourceDir, nativeRender] = process.argv.slice(2).map((a) => a && resolve(a));
function skip(why) {
  console.log("SKIP: " + why);
  process.exit(77);
}
if (!pagePath || !existsSync(pagePath))
  skip("the page is not built (make web needs Emscripten): " + pagePath);
if (!realDir || !existsSync(join(realDir, "expected")))
  skip("no real game files in " + realDir);
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
if (!existsSync(chromiumPath))
  skip("Chromium is missing: " + chromiumPath);
const playwrightPath = join(sourceDir, "node_modules", "playwright-core", "index.mjs");
if (!existsSync(playwrightPath))
  skip("playwright-core is not installed (tools/install-deps.sh web runs npm ci)");
const { chromium } = await import(pathToFileURL(playwrightPath).href);

const pageUrl = pathToFileURL(pagePath).href;
const names = readdirSync(realDir).filter((n) => /\.(map|sav)$/i.test(n)).sort();
const real = (name) => join(realDir, name);
const scratch = mkdtempSync(join(tmpdir(), "orvindel-page-"));
let browser;
const requests = [];

before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                    args: ["--no-sandbox"] });
});
after(async () => {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
});

// A fresh page, with every request and every policy violation written down,
// and every dialog (an alert would be script that ran) counted.
async function openPage(options = {}) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  page.dialogs = [];
  page.on("dialog", (dialog) => { page.dialogs.push(dialog.message()); dialog.dismiss(); });
  page.on("request", (request) => requests.push(request.url()));
  page.on("worker", (worker) => worker.on("console", () => {}));
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener("securitypolicyviolation", (event) => {
      window.violations.push(event.violatedDirective + " " + event.blockedURI);
    });
  });
  if (options.init)
    await page.addInitScript(options.init);
  await page.goto(pageUrl);
  return page;
}

// Every test ends its page here: no script error and no policy violation on
// the way.
async function closePage(page) {
  assert.deepEqual(page.errors, []);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  await page.context().close();
}

async function choose(page, files, selector = "#files") {
  await page.setInputFiles(selector, files);
  const count = Array.isArray(files) ? files.length : null;
  await page.waitForFunction((n) => {
    const text = document.getElementById("progress-text").textContent;
    return n === null ? /files? read$/.test(text)
                      : text === n.toLocaleString("en") + (n === 1 ? " file read" : " files read");
  }, count, { timeout: 120000 });
}

// The native program's reason for a file, when the program is there.
function nativeReason(path) {
  if (!nativeRender || !existsSync(nativeRender))
    return null;
  try {
    execFileSync(nativeRender, ["--info", path], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    return error.stderr.toString().trim().slice(("orvindel-render: " + path + ": ").length);
  }
  return "";
}

// The newer formats' files, where they are beside the real ones.
const newerDir = join(realDir, "..", "newer-formats");
const newerNames = existsSync(join(newerDir, "expected"))
  ? readdirSync(newerDir).filter((n) => /\.(mapx|svx|sav)$/i.test(n)).sort() : [];
const folderOf = (name) => (newerNames.includes(name) ? newerDir : realDir);

function expectedPicture(name) {
  return readPng(readFileSync(join(folderOf(name), "expected", name + ".png")));
}

test("the real files: all in the catalogue, each found by its name", async () => {
  const page = await openPage();
  await choose(page, names.map(real));
  assert.equal(await page.textContent("#summary"), names.length + " files");
  assert.equal(names.length, 15);
  for (const name of names) {
    await page.fill("#filter", name);
    await page.waitForFunction((n) => document.getElementById("summary").textContent ===
                               "1 of " + n + " files", names.length);
    assert.deepEqual(await page.$$eval("#cards .card h2", (h) => h.map((e) => e.textContent)),
                     [name]);
  }
  // The cards carry the core's pictures, made in the page.
  await page.fill("#filter", "");
  const thumbs = await page.$$eval("#cards img.thumb", (i) => i.map((e) => e.src));
  assert.equal(thumbs.length, names.length);
  assert.ok(thumbs.every((src) => src.startsWith("blob:")));
  await closePage(page);
});

// The newer formats' files among the 1998 ones: every card has its picture
// and none a reason.
test("the newer formats' files beside the real ones, each with its picture", async (t) => {
  if (!newerNames.length)
    return t.skip("no newer-format files in " + newerDir);
  const page = await openPage();
  await choose(page, names.map(real).concat(newerNames.map((n) => join(newerDir, n))));
  assert.equal(await page.textContent("#summary"), names.length + newerNames.length + " files");
  const cards = await page.$$eval("#cards .card", (cards) => cards.map((c) => ({
    name: c.querySelector("h2").textContent, failure: Boolean(c.querySelector(".failure")),
    thumb: Boolean(c.querySelector("img.thumb")) })));
  for (const name of newerNames)
    assert.deepEqual(cards.find((c) => c.name === name), { name, failure: false, thumb: true });
  await closePage(page);
});

// One file opens its viewer; at zoom 1 the canvas holds the expected image's
// colours pixel for pixel, and Save PNG gives the expected indices and palette.
const viewed = ["Brigantium.map", "kknight.sav", "edge-battle-during.sav"]
  .concat(newerNames.filter((n) => /^(Godlike|Rigomagus)/.test(n)));
for (const name of viewed) {
  test("one file: the viewer and its PNG, " + name, async () => {
    const page = await openPage();
    await choose(page, [join(folderOf(name), name)]);
    await page.waitForSelector("#viewer:not([hidden])");
    const expected = expectedPicture(name);
    await page.waitForFunction((w) => document.getElementById("viewer-canvas").width === w,
                               expected.width);
    await page.click("#zoom-actual");
    const shown = await page.evaluate(() => {
      const canvas = document.getElementById("viewer-canvas");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      return { width: canvas.width, height: canvas.height, cssWidth: canvas.style.width,
               zoom: document.getElementById("zoom-text").textContent,
               pixels: Array.from(data) };
    });
    assert.equal(shown.width, expected.width);
    assert.equal(shown.height, expected.height);
    assert.equal(shown.cssWidth, expected.width + "px");
    assert.equal(shown.zoom, "1\u00d7");
    let wrong = 0;
    for (let i = 0; i < expected.width * expected.height; i++) {
      const colour = expected.colours[expected.frames[0].indices[i]];
      const p = shown.pixels.slice(i * 4, i * 4 + 4);
      if (p[0] !== colour >> 16 || p[1] !== ((colour >> 8) & 0xff) || p[2] !== (colour & 0xff) ||
          p[3] !== 255)
        wrong++;
    }
    assert.equal(wrong, 0, wrong + " pixels differ");

    // Whole steps up, and Fit back to the largest step that fits.
    await page.click("#zoom-in");
    assert.equal(await page.$eval("#viewer-canvas", (c) => c.style.width), 2 * expected.width + "px");
    await page.click("#zoom-fit");
    assert.match(await page.textContent("#zoom-text"), /^\d+\u00d7 \(fit\)$/);

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-png")]);
    assert.equal(download.suggestedFilename(), name.replace(/\.[^.]+$/, ".png"));
    const saved = readPng(readFileSync(await download.path()));
    assert.equal(saved.width, expected.width);
    assert.equal(saved.height, expected.height);
    assert.deepEqual(saved.colours, expected.colours);
    assert.ok(Buffer.from(saved.frames[0].indices).equals(Buffer.from(expected.frames[0].indices)));
    // The facts in the page's words, goals beside the ratings.
    const facts = JSON.parse(readFileSync(join(folderOf(name), "expected", name + ".json"), "utf8"));
    const shownFacts = await page.$$eval("#detail-facts dt", (terms) =>
      Object.fromEntries(terms.map((t) => [t.textContent, t.nextElementSibling.textContent])));
    if (facts.city) {
      const goal = facts.scenario.winCriteria.peace;
      assert.equal(shownFacts.peace.replace(" \u2713", ""),
                   facts.city.ratings.peace.toLocaleString("en") + " of " + goal);
      assert.equal(shownFacts.governor, facts.city.playerName);
    }
    assert.equal(shownFacts["map size"].split(" ")[0], String(expected.width / 2));
    await closePage(page);
  });
}

test("the kknight saves play in date order, saved as an APNG", async () => {
  const saves = names.filter((n) => n.startsWith("kknight"));
  // The expected frames: by game date (year, month; the day is not in the
  // expected facts, so those files' dates must differ in month or better),
  // a picture equal to the one before left out.
  const dated = saves.map((n) => ({ name: n, facts: JSON.parse(readFileSync(
    join(realDir, "expected", n + ".json"), "utf8")), picture: expectedPicture(n) }));
  dated.sort((a, b) => a.facts.city.year - b.facts.city.year ||
                       a.facts.city.month - b.facts.city.month);
  const frames = [];
  for (const save of dated) {
    const previous = frames[frames.length - 1];
    const same = previous && previous.picture.frames[0].indices.every((v, i) =>
      previous.picture.colours[v] === save.picture.colours[save.picture.frames[0].indices[i]]);
    if (!same)
      frames.push(save);
  }
  const page = await openPage();
  // Chosen in reverse, so that the order is the page's own.
  await choose(page, saves.slice().reverse().map(real));
  await page.click("#timelapse-open");
  await page.waitForFunction(() => /^frame 1 of \d+$/.test(
    document.getElementById("timelapse-frame").textContent), null, { timeout: 60000 });
  assert.equal(await page.textContent("#timelapse-frame"), "frame 1 of " + frames.length);
  const seen = [];
  for (let i = 0; i < frames.length; i++) {
    seen.push({ file: await page.textContent("#timelapse-file"),
                date: await page.textContent("#timelapse-date"),
                frame: await page.textContent("#timelapse-frame") });
    await page.click("#timelapse-next");
  }
  const months = ["January", "February", "March", "April", "May", "June", "July", "August",
                  "September", "October", "November", "December"];
  assert.deepEqual(seen, frames.map((f, i) => ({
    file: f.name,
    date: months[f.facts.city.month - 1] + " " + (f.facts.city.year < 0 ? -f.facts.city.year + " BC"
                                                                        : "AD " + f.facts.city.year),
    frame: "frame " + (i + 1) + " of " + frames.length })));

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#timelapse-save")]);
  const apng = readPng(readFileSync(await download.path()));
  assert.ok(apng.animated);
  assert.equal(apng.frames.length, frames.length);
  apng.frames.forEach((frame, i) => {
    const expected = frames[i].picture;
    const wrong = frame.indices.filter((v, p) =>
      apng.colours[v] !== expected.colours[expected.frames[0].indices[p]]).length;
    assert.equal(wrong, 0, "frame " + (i + 1) + ": " + wrong + " pixels differ");
  });
  await closePage(page);
});

// Files that are no minimap get their card with the core's reason, in one
// line, and the others go on.
test("a damaged file, a text file and one over 64 MiB: their cards and reasons", async () => {
  const cut = join(scratch, "cut.sav");
  writeFileSync(cut, readFileSync(real("kknight.sav")).subarray(0, 60000));
  const text = join(scratch, "notes.sav");
  writeFileSync(text, "These are my notes about the city.\n".repeat(40));
  // A file over 64 MiB, sparse, of which the page reads no more than that.
  const huge = join(scratch, "huge.sav");
  writeFileSync(huge, "");
  execFileSync("truncate", ["-s", String(64 * 1024 * 1024 + 1), huge]);
  const page = await openPage();
  await choose(page, [cut, text, huge, real("curses.sav")]);
  const cards = await page.$$eval("#cards .card", (cards) => cards.map((c) => ({
    name: c.querySelector("h2").textContent,
    failure: c.querySelector(".failure") && c.querySelector(".failure").textContent })));
  const byName = Object.fromEntries(cards.map((c) => [c.name, c.failure]));
  assert.equal(byName["curses.sav"], null);
  for (const [name, path, start] of [["cut.sav", cut, "a damaged Caesar 3 saved game ("],
                                     ["notes.sav", text, "a text file"],
                                     ["huge.sav", huge, "the file cannot be opened: the input is larger than 64 MiB"]]) {
    assert.ok(byName[name].startsWith(start), byName[name]);
    assert.ok(!byName[name].includes("\n"));
    const native = nativeReason(path);
    if (native !== null)
      assert.equal(byName[name], native);
  }
  await closePage(page);
});

// A hostile file name, and a governor's name with markup and the bytes 0x80
// to 0x9F, show as written and run nothing.
test("hostile names and markup show as written and run nothing", async () => {
  const folder = join(scratch, "hostile");
  mkdirSync(folder, { recursive: true });
  const fileName = "<img src=x onerror=alert(1)>.sav";
  const save = Buffer.from(readFileSync(real("kknight.sav")));
  const known = Buffer.from("The new governor", "latin1");
  const at = save.indexOf(known);
  save.fill(0, at, at + known.length);
  const governor = Buffer.concat([Buffer.from("<img src=x onerror=alert(2)>", "latin1"),
                                  Buffer.from([0x80, 0x9f])]);
  assert.ok(governor.length <= 31);
  governor.copy(save, at);
  writeFileSync(join(folder, fileName), save);
  const page = await openPage();
  await choose(page, [join(folder, fileName)]);
  await page.waitForFunction(() => document.getElementById("detail-facts").children.length > 0);
  assert.equal(await page.textContent("#detail-name"), fileName);
  const facts = await page.$$eval("#detail-facts dt", (terms) =>
    Object.fromEntries(terms.map((t) => [t.textContent, t.nextElementSibling.textContent])));
  assert.equal(facts.governor, "<img src=x onerror=alert(2)>\u20ac\u0178");
  await page.click("#detail-close");
  assert.equal(await page.textContent("#cards .card h2"), fileName);
  await page.waitForTimeout(300);
  assert.deepEqual(page.dialogs, []);
  assert.equal(await page.$$eval("img:not(.thumb)", (i) => i.filter((e) => e.src.endsWith("/x")).length), 0);
  await closePage(page);
});

// Without WebAssembly the page says so in one line.
test("a browser without WebAssembly gets one line", async () => {
  const page = await openPage({ init: () => { delete window.WebAssembly; } });
  assert.equal(await page.isVisible("#unsupported"), true);
  assert.equal(await page.isVisible("#choose"), false);
  assert.match(await page.textContent("#unsupported"), /WebAssembly/);
  await closePage(page);
});

// 2,000 files chosen as a folder: a click's effect appears while they are
// still being read, and all of them come into the catalogue.
test("a folder of 2,000 files: the page answers during the run", async () => {
  // One copy of each real file and hard links to it: a folder of 2,000 files
  // that takes the room of 15 (Playwright does not follow symbolic links).
  const copies = join(scratch, "copies");
  mkdirSync(copies);
  for (const name of names)
    copyFileSync(real(name), join(copies, name));
  const folder = join(scratch, "saves");
  mkdirSync(folder);
  for (let i = 0; i < 2000; i++)
    linkSync(join(copies, names[i % names.length]), join(folder, "city-" + String(i).padStart(4, "0") +
                                                      names[i % names.length].slice(-4)));
  writeFileSync(join(folder, "readme.txt"), "not a game file");
  const page = await openPage();
  await page.evaluate(() => {
    // The count read when the click's effect is first seen.
    new MutationObserver(() => {
      if (document.body.classList.contains("compact") && window.seenAt === undefined)
        window.seenAt = document.getElementById("progress").value;
    }).observe(document.body, { attributes: true });
  });
  const started = Date.now();
  await page.setInputFiles("#folder", folder);
  await page.waitForFunction(() => document.getElementById("progress").value >= 20);
  await page.click("#compact");
  await page.waitForFunction(() => /files read$/.test(document.getElementById("progress-text").textContent),
                             null, { timeout: 300000 });
  const seconds = (Date.now() - started) / 1000;
  const seenAt = await page.evaluate(() => window.seenAt);
  assert.ok(seenAt < 2000, "the click's effect came at " + seenAt);
  assert.equal(await page.textContent("#progress-text"), "2,000 files read");
  assert.equal(await page.textContent("#summary"), "2000 files");
  console.log("# 2,000 files read in " + seconds.toFixed(1) + " s; the click was seen at " + seenAt);
  await closePage(page);
});

// Last: every request of every test above was the page itself or one of its
// own data: and blob: addresses.
test("no request beyond the page and its data: and blob: addresses", () => {
  assert.ok(requests.length > 0);
  const others = requests.filter((url) => url !== pageUrl && !url.startsWith("data:") &&
                                          !url.startsWith("blob:"));
  assert.deepEqual(others, []);
});

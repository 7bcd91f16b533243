// The core compiled to WebAssembly, run under Node as the page's worker runs
// it: every real game file gives the indices and colours of its expected
// minimap and the facts of its expected --info; damaged and foreign files give
// the reasons of the native orvindel-render.
//   node core.test.mjs CORE_JS REAL_DIR [ORVINDEL_RENDER]
// Exits with 77 (skipped) when the core or the real files are not there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { readPng } from "./pngread.mjs";

const [corePath, realDir, nativeRender] = process.argv.slice(2).map((a) => a && resolve(a));
function skip(why) {
  console.log("SKIP: " + why);
  process.exit(77);
}
if (!corePath || !existsSync(corePath))
  skip("the core is not compiled to WebAssembly (make web needs Emscripten): " + corePath);
if (!realDir || !existsSync(join(realDir, "expected")))
  skip("no real game files in " + realDir);

const core = await createRequire(import.meta.url)(corePath)();

// What the worker does with a file's bytes.
function read(bytes) {
  const at = core._malloc(Math.max(1, bytes.length));
  core.HEAPU8.set(bytes, at);
  const result = core._orvindel_read(at, bytes.length);
  core._free(at);
  const facts = JSON.parse(core.UTF8ToString(core._orvindel_json(result)));
  const width = core._orvindel_width(result);
  const height = core._orvindel_height(result);
  const indicesAt = core._orvindel_indices(result);
  const coloursAt = core._orvindel_colours(result) >>> 2;
  const picture = {
    width, height,
    indices: core.HEAPU8.slice(indicesAt, indicesAt + width * height),
    colours: Array.from(core.HEAPU32.subarray(coloursAt, coloursAt + core._orvindel_colour_count(result)))
  };
  core._orvindel_release(result);
  return { facts, picture };
}

// The native program's word on a file: its --info line less the file's name,
// or its reason; null without the program.
function nativeInfo(path) {
  if (!nativeRender || !existsSync(nativeRender))
    return null;
  try {
    const line = execFileSync(nativeRender, ["--info", path], { stdio: ["ignore", "pipe", "pipe"] });
    const facts = JSON.parse(line.toString());
    delete facts.file;
    return { facts };
  } catch (error) {
    if (!error.stderr)
      throw error;
    return { reason: error.stderr.toString().trim().slice(("orvindel-render: " + path + ": ").length) };
  }
}

const gameFile = /\.(map|sav|mapx|svx)$/i;
const newerDir = join(realDir, "..", "newer-formats");
const folders = [["real", realDir], ["newer-formats", newerDir]].map(([what, dir]) => ({
  what, dir,
  names: existsSync(join(dir, "expected")) ? readdirSync(dir).filter((n) => gameFile.test(n)).sort() : []
}));
const names = folders[0].names;

// Each file of both folders gives exactly its expected picture (size, colour
// table in order, every index), the facts of its expected --info for what the
// file places, and the native program's --info line member for member.
for (const { what, dir, names: inFolder } of folders) {
  test(what + ": every file gives its expected picture and facts", async (t) => {
    if (what === "newer-formats" && !inFolder.length)
      return t.skip("no newer-format files in " + dir);
    assert.ok(inFolder.length > 0);
    for (const name of inFolder) {
      await t.test(name, () => {
        const path = join(dir, name);
        const { facts, picture } = read(readFileSync(path));
        assert.equal(facts.error, undefined, facts.error);
        const expected = readPng(readFileSync(join(dir, "expected", name + ".png")));
        assert.equal(picture.width, expected.width);
        assert.equal(picture.height, expected.height);
        // Colour table entries are opaque; the PNG stores their RGB.
        assert.ok(picture.colours.every((c) => c >>> 24 === 0xff));
        assert.deepEqual(picture.colours.map((c) => c & 0xffffff), expected.colours);
        assert.ok(Buffer.from(picture.indices).equals(Buffer.from(expected.frames[0].indices)),
                  "the indices differ");
        assert.equal(facts.colours, expected.colours.length);
        // The page's city also carries the day, for the timelapse's date
        // order; everything else is --info's.
        if (facts.city) {
          assert.equal(typeof facts.city.day, "number");
          delete facts.city.day;
        }
        const expectedFacts = JSON.parse(readFileSync(join(dir, "expected", name + ".json"), "utf8"));
        assert.deepEqual(facts.scenario, expectedFacts.scenario);
        if (what === "real") {
          assert.deepEqual(facts.city, expectedFacts.city);
          assert.equal(facts.format, undefined);
        } else {
          // A newer file says so; of its city it gives only what the format
          // places, each as the expected facts have it.
          assert.equal(facts.format, "newer");
          assert.equal(Boolean(facts.city), Boolean(expectedFacts.city));
          for (const [key, value] of Object.entries(facts.city || {}))
            assert.deepEqual(value, expectedFacts.city[key], key);
        }
        assert.equal(facts.kind, expectedFacts.city ? "saved game" : "scenario");
        const native = nativeInfo(path);
        if (native)
          assert.deepEqual(facts, native.facts);
      });
    }
  });
}

// Texts are Windows-1252 as browsers decode it: 0x80 to 0x9F are the euro
// sign and its neighbours (where Node's own decoder gives C1 controls), markup
// stays text. The governor's name of a real save is rewritten in place.
test("a governor's name in Windows-1252, with markup", () => {
  const save = readFileSync(join(realDir, "kknight.sav"));
  const known = Buffer.from("The new governor", "latin1");
  const at = save.indexOf(known);
  assert.ok(at > 0, "the governor's name is stored plainly");
  const name = Buffer.from([0x3c, 0x62, 0x3e, 0x80, 0x9f, 0x8a, 0x22, 0x26, 0x3c, 0x2f, 0x62, 0x3e]);
  const changed = Buffer.from(save);
  changed.fill(0, at, at + known.length);
  name.copy(changed, at);
  const { facts } = read(changed);
  assert.equal(facts.error, undefined, facts.error);
  assert.equal(facts.city.playerName, "<b>\u20ac\u0178\u0160\"&</b>");
});

// A table of files that give no minimap, each held to the native program's
// reason (or, without it, to the reason's start that README lists).
const damaged = [
  ["short.sav", () => Buffer.from("abc"), "too short to be a Caesar 3 scenario or saved game"],
  ["notes.sav", () => Buffer.from("These are my notes about the city.\n".repeat(40)), "a text file"],
  ["cut.sav", () => readFileSync(join(realDir, "kknight.sav")).subarray(0, 60000),
   "a damaged Caesar 3 saved game"],
  ["picture.sav", () => Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
                                         Buffer.alloc(400)]),
   "a PNG image, not a Caesar 3 scenario or saved game"],
];
// The newer formats' damage goes the same way, where their files are here.
const newerSave = folders[1].names.find((n) => n.endsWith(".svx"));
const newerScenario = folders[1].names.find((n) => n.endsWith(".mapx"));
const newerBytes = (name) => readFileSync(join(newerDir, name));
damaged.push(
  ["cut.svx", newerSave && (() => newerBytes(newerSave).subarray(0, 20000)),
   "a damaged saved game in the newer format of the open Caesar 3 engines ("],
  ["cut.mapx", newerScenario && (() => newerBytes(newerScenario).subarray(0, 5000)),
   "a damaged scenario in the newer format of the open Caesar 3 engines ("],
  ["later.svx", newerSave && (() => {
    // A saved-game version past those the format notes lay out.
    const bytes = Buffer.from(newerBytes(newerSave));
    bytes.writeInt32LE(0xf0, 4);
    return bytes;
  }), "a saved game in the newer format of the open Caesar 3 engines (version 240), which " +
      "Orvindel cannot read yet"]);

test("damaged and other files: the native build's reason", async (t) => {
  const folder = mkdtempSync(join(tmpdir(), "orvindel-web-"));
  try {
    for (const [name, make, start] of damaged) {
      if (!make)
        continue;
      await t.test(name, () => {
        const bytes = make();
        const { facts, picture } = read(bytes);
        assert.equal(typeof facts.error, "string");
        assert.equal(picture.width, 0);
        assert.ok(facts.error.startsWith(start), facts.error);
        const path = join(folder, name);
        writeFileSync(path, bytes);
        const native = nativeInfo(path);
        if (native)
          assert.equal(facts.error, native.reason);
      });
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// The page reads no more of a file than the core's bound, 64 MiB as in the
// native programs, and gives a larger one the native reason (from a sparse
// file of that size).
test("a file over 64 MiB: the native build's bound and reason", () => {
  const limit = 64 * 1024 * 1024;
  assert.equal(core._orvindel_largest_input(), limit);
  const reason = core.UTF8ToString(core._orvindel_too_large_reason());
  assert.match(reason, /64 MiB/);
  const folder = mkdtempSync(join(tmpdir(), "orvindel-web-"));
  try {
    const path = join(folder, "huge.sav");
    writeFileSync(path, "");
    execFileSync("truncate", ["-s", String(limit + 1), path]);
    const native = nativeInfo(path);
    if (native)
      assert.equal(reason, native.reason);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

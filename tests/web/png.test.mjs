// The page's PNG and APNG writing (web/png.js) under Node, which has the
// browser's CompressionStream: the expected minimaps of the real files, given
// as the core gives them (indices and opaque colours), come back from the
// written files with the same size, palette and indices, every frame of an
// animation with its colours through the shared palette.
//   node png.test.mjs SOURCE_DIR REAL_DIR      (exits with 77 without the files)
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";
import { chunksOf, readPng } from "./pngread.mjs";

const [sourceDir, realDir] = process.argv.slice(2);
if (!realDir || !existsSync(join(realDir, "expected"))) {
  console.log("SKIP: no real game files in " + realDir);
  process.exit(77);
}
const page = { Blob, Response, CompressionStream, Uint8Array, Uint32Array, DataView, Map, Math, Error };
vm.createContext(page);
vm.runInContext(readFileSync(join(sourceDir, "web", "png.js"), "utf8") +
                "\nthis.minimapPng = minimapPng; this.minimapApng = minimapApng;", page);

const pictures = readdirSync(join(realDir, "expected")).filter((n) => n.endsWith(".png")).sort()
  .map((n) => {
    const png = readPng(readFileSync(join(realDir, "expected", n)));
    return { name: n, width: png.width, height: png.height, indices: png.frames[0].indices,
             colours: png.colours.map((c) => (0xff000000 | c) >>> 0) };
  });

test("each minimap as an 8-bit palette PNG", async () => {
  assert.ok(pictures.length > 0);
  for (const picture of pictures) {
    const bytes = await page.minimapPng(picture);
    assert.deepEqual(chunksOf(bytes).map((c) => c.type), ["IHDR", "PLTE", "IDAT", "IEND"]);
    const back = readPng(bytes);
    assert.equal(back.width, picture.width, picture.name);
    assert.equal(back.height, picture.height, picture.name);
    assert.deepEqual(back.colours, picture.colours.map((c) => c & 0xffffff), picture.name);
    assert.ok(Buffer.from(back.frames[0].indices).equals(Buffer.from(picture.indices)), picture.name);
  }
});

test("the kknight saves as one APNG: every frame, the last shown twice as long", async () => {
  const frames = pictures.filter((p) => p.name.startsWith("kknight"));
  assert.ok(frames.length >= 2);
  const back = readPng(await page.minimapApng(frames, 500));
  assert.ok(back.animated);
  assert.deepEqual(back.frames.map((f) => f.delayMs),
                   frames.map((f, i) => (i === frames.length - 1 ? 1000 : 500)));
  back.frames.forEach((frame, i) => {
    const wrong = frame.indices.filter((v, p) =>
      back.colours[v] !== (frames[i].colours[frames[i].indices[p]] & 0xffffff)).length;
    assert.equal(wrong, 0, frames[i].name);
  });
});

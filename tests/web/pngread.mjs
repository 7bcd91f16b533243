// Reads PNG and APNG files back for the page's tests: the header, the palette
// and the indices of each frame, with every filter type undone, so that a
// picture is compared by what it shows and not by how it was compressed.
import { inflateSync } from "node:zlib";

const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

export function chunksOf(bytes) {
  const data = Buffer.from(bytes);
  if (!data.subarray(0, 8).equals(signature))
    throw new Error("not a PNG file");
  const chunks = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at);
    chunks.push({ type: data.toString("latin1", at + 4, at + 8),
                  data: data.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

function unfiltered(stream, width, height) {
  const rows = inflateSync(stream);
  const out = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const filter = rows[y * (width + 1)];
    const row = rows.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? out[y * width + x - 1] : 0;
      const b = y > 0 ? out[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? out[(y - 1) * width + x - 1] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1,
                         pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      if (predictor === undefined)
        throw new Error("filter type " + filter);
      out[y * width + x] = (row[x] + predictor) & 0xff;
    }
  }
  return out;
}

// {width, height, colours: [0xRRGGBB...], frames: [{indices, delayMs}], plays}
// of an 8-bit palette PNG or APNG.
export function readPng(bytes) {
  const chunks = chunksOf(bytes);
  const header = chunks[0].data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  if (header[8] !== 8 || header[9] !== 3)
    throw new Error("not an 8-bit palette PNG");
  const plte = chunks.find((c) => c.type === "PLTE").data;
  const colours = [];
  for (let i = 0; i < plte.length; i += 3)
    colours.push((plte[i] << 16) | (plte[i + 1] << 8) | plte[i + 2]);
  const frames = [];
  let current = null;
  let idat = [];
  for (const chunk of chunks) {
    if (chunk.type === "fcTL") {
      current = { delayMs: chunk.data.readUInt16BE(20) * 1000 / (chunk.data.readUInt16BE(22) || 100),
                  parts: [] };
      frames.push(current);
    } else if (chunk.type === "IDAT") {
      idat.push(chunk.data);
      if (current)
        current.parts.push(chunk.data);
    } else if (chunk.type === "fdAT") {
      current.parts.push(chunk.data.subarray(4));
    }
  }
  const animated = frames.length > 0;
  const list = animated ? frames : [{ delayMs: 0, parts: idat }];
  return {
    width, height, colours, animated,
    frames: list.map((f) => ({ delayMs: f.delayMs,
                               indices: unfiltered(Buffer.concat(f.parts), width, height) }))
  };
}

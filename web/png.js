"use strict";
// PNG and APNG files of minimaps, built in the browser around the core's
// indices and colour table: the chunks and their CRC-32 here, the deflate by
// the browser's CompressionStream("deflate"), whose zlib stream is what IDAT
// holds. The picture is the one orvindel-render writes: 8-bit palette, the
// colour table in the order the core gave it, one filter byte of 0 per row.

const pngSignature = [137, 80, 78, 71, 13, 10, 26, 10];

const crcTable = (function () {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++)
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, start, end) {
  let c = 0xffffffff;
  for (let i = start; i < end; i++)
    c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// One chunk: length, type, data, CRC of type and data.
function pngChunk(type, data) {
  const chunk = new Uint8Array(12 + data.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++)
    chunk[4 + i] = type.charCodeAt(i);
  chunk.set(data, 8);
  view.setUint32(8 + data.length, crc32(chunk, 4, 8 + data.length));
  return chunk;
}

function bigEndian(values) {
  // [value, bytes] pairs, each value written in that many bytes.
  const size = values.reduce(function (sum, pair) { return sum + pair[1]; }, 0);
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const [value, count] of values)
    for (let k = count - 1; k >= 0; k--)
      bytes[at++] = (value / Math.pow(256, k)) & 0xff;
  return bytes;
}

function headerChunk(width, height) {
  // 8 bits per index, colour type 3 (palette), deflate, adaptive filtering,
  // not interlaced.
  return pngChunk("IHDR", bigEndian([[width, 4], [height, 4], [8, 1], [3, 1], [0, 1], [0, 1],
                                     [0, 1]]));
}

// The colour table (0xAARRGGBB numbers) as PLTE's RGB triples.
function paletteChunk(colours) {
  const data = new Uint8Array(colours.length * 3);
  colours.forEach(function (colour, i) {
    data[i * 3] = (colour >>> 16) & 0xff;
    data[i * 3 + 1] = (colour >>> 8) & 0xff;
    data[i * 3 + 2] = colour & 0xff;
  });
  return pngChunk("PLTE", data);
}

// The rows as PNG stores them: a filter byte of 0 before each row's indices,
// the indices taken through `map` when one is given.
function filteredRows(width, height, indices, map) {
  const rows = new Uint8Array((width + 1) * height);
  for (let y = 0; y < height; y++) {
    const out = y * (width + 1) + 1;
    const row = indices.subarray(y * width, (y + 1) * width);
    if (map)
      for (let x = 0; x < width; x++)
        rows[out + x] = map[row[x]];
    else
      rows.set(row, out);
  }
  return rows;
}

// The bytes as one zlib stream. Written and read straight through the
// stream's own ends: going through a Blob and a Response costs some
// milliseconds a call, ten times the compression itself.
async function zlibStream(bytes) {
  const stream = new CompressionStream("deflate");
  const writer = stream.writable.getWriter();
  writer.write(bytes);
  writer.close();
  const reader = stream.readable.getReader();
  const parts = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done)
      break;
    parts.push(value);
  }
  return joined(parts);
}

function joined(parts) {
  const size = parts.reduce(function (sum, part) { return sum + part.length; }, 0);
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The minimap as an 8-bit palette PNG file. `picture`: width, height, indices
// (one byte per pixel, row after row) and colours.
async function minimapPng(picture) {
  const rows = filteredRows(picture.width, picture.height, picture.indices);
  return joined([Uint8Array.from(pngSignature), headerChunk(picture.width, picture.height),
                 paletteChunk(picture.colours), pngChunk("IDAT", await zlibStream(rows)),
                 pngChunk("IEND", new Uint8Array(0))]);
}

// The frames (pictures of one size) as an APNG that plays for ever, every
// frame `delayMs` and the last twice as long, with one palette: the colours of
// all frames in the order they first appear.
async function minimapApng(frames, delayMs) {
  const width = frames[0].width;
  const height = frames[0].height;
  const palette = [];
  const paletteIndex = new Map();
  const maps = frames.map(function (frame) {
    return Uint8Array.from(frame.colours, function (colour) {
      const rgb = colour & 0xffffff;
      if (!paletteIndex.has(rgb)) {
        paletteIndex.set(rgb, palette.length);
        palette.push(colour);
      }
      return paletteIndex.get(rgb);
    });
  });
  if (palette.length > 256)
    throw new Error("the frames have more than 256 colours together");
  const parts = [Uint8Array.from(pngSignature), headerChunk(width, height),
                 pngChunk("acTL", bigEndian([[frames.length, 4], [0, 4]])), paletteChunk(palette)];
  let sequence = 0;
  for (let i = 0; i < frames.length; i++) {
    const delay = i === frames.length - 1 ? 2 * delayMs : delayMs;
    // Place, size and delay in milliseconds; the frame stays and replaces.
    parts.push(pngChunk("fcTL", bigEndian([[sequence++, 4], [width, 4], [height, 4], [0, 4],
                                           [0, 4], [delay, 2], [1000, 2], [0, 1], [0, 1]])));
    const stream = await zlibStream(filteredRows(width, height, frames[i].indices, maps[i]));
    parts.push(i === 0 ? pngChunk("IDAT", stream)
                       : pngChunk("fdAT", joined([bigEndian([[sequence++, 4]]), stream])));
  }
  parts.push(pngChunk("IEND", new Uint8Array(0)));
  return joined(parts);
}

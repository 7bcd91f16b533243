"use strict";
// The page's worker: it holds the core compiled to WebAssembly and reads the
// files the page hands it, one message each, so that the page itself only
// shows and chooses. Nothing leaves it but the answers to the page.
//
// In:  {id, largestInput: true}
// Out: {id, largest}: the most bytes of a file that the core reads
// In:  {id, files: [{bytes: an ArrayBuffer, or null when the file is larger
//      than the core reads}], want: {picture, png}}
// Out: for each file {id, each: its place, json, picture: {width, height,
//      indices, colours} | null, png | null}, then {id} when all are done
// In:  {id, candidates: [{readable, savedGame, hasCity, mapSize, year, month,
//      day, city, name}]}, the files offered to a timelapse
// Out: {id, order: [places of the frames in date order], city: a place or -1}
// Either way {id, failure} when the worker itself could not do its part.

let core = null;
const coreReady = (function () {
  // The core's WebAssembly comes as base64 beside its loader (coreWasmBase64,
  // put there when the page is built) and is handed over as bytes, so that
  // the loader fetches nothing, not even a data: address.
  const wasmBinary = Uint8Array.from(atob(coreWasmBase64), function (c) { return c.charCodeAt(0); });
  return createOrvindelCore({ wasmBinary: wasmBinary }).then(function (module) { core = module; });
})();

function readInCore(bytes) {
  const at = core._malloc(Math.max(1, bytes.length));
  core.HEAPU8.set(bytes, at);
  const result = core._orvindel_read(at, bytes.length);
  core._free(at);
  try {
    const json = core.UTF8ToString(core._orvindel_json(result));
    const width = core._orvindel_width(result);
    const height = core._orvindel_height(result);
    if (width <= 0 || height <= 0)
      return { json: json, picture: null };
    const indicesAt = core._orvindel_indices(result);
    const coloursAt = core._orvindel_colours(result) >>> 2;
    const count = core._orvindel_colour_count(result);
    return {
      json: json,
      picture: {
        width: width,
        height: height,
        indices: core.HEAPU8.slice(indicesAt, indicesAt + width * height),
        colours: Array.from(core.HEAPU32.subarray(coloursAt, coloursAt + count))
      }
    };
  } finally {
    core._orvindel_release(result);
  }
}

// The timelapse's choice of frames, by the core's rule: the candidates go in
// packed as the binding reads them.
function timelapseOrder(candidates) {
  const encoder = new TextEncoder();
  const texts = candidates.map(function (c) { return [encoder.encode(c.city), encoder.encode(c.name)]; });
  const size = texts.reduce(function (sum, t) { return sum + 36 + t[0].length + t[1].length; }, 0);
  const packed = new Uint8Array(size);
  const view = new DataView(packed.buffer);
  let at = 0;
  candidates.forEach(function (c, i) {
    for (const value of [c.readable ? 1 : 0, c.savedGame ? 1 : 0, c.hasCity ? 1 : 0, c.mapSize,
                         c.year, c.month, c.day]) {
      view.setInt32(at, value, true);
      at += 4;
    }
    for (const text of texts[i]) {
      view.setInt32(at, text.length, true);
      packed.set(text, at + 4);
      at += 4 + text.length;
    }
  });
  const packedAt = core._malloc(Math.max(1, size));
  const orderAt = core._malloc(4 * Math.max(1, candidates.length) + 4);
  const cityAt = orderAt + 4 * Math.max(1, candidates.length);
  core.HEAPU8.set(packed, packedAt);
  const count = core._orvindel_timelapse_order(packedAt, size, orderAt, cityAt);
  const order = Array.from(core.HEAP32.subarray(orderAt >> 2, (orderAt >> 2) + count));
  const city = core.HEAP32[cityAt >> 2];
  core._free(packedAt);
  core._free(orderAt);
  return { order: order, city: city };
}

async function readOne(file, want) {
  let read;
  if (!file.bytes)
    read = { json: JSON.stringify({ error: core.UTF8ToString(core._orvindel_too_large_reason()) }),
             picture: null };
  else
    read = readInCore(new Uint8Array(file.bytes));
  const reply = { json: read.json, picture: null, png: null };
  const transfer = [];
  if (read.picture && want.png) {
    reply.png = (await minimapPng(read.picture)).buffer;
    transfer.push(reply.png);
  }
  if (read.picture && want.picture) {
    reply.picture = read.picture;
    transfer.push(read.picture.indices.buffer);
  }
  return [reply, transfer];
}

async function answer(message) {
  await coreReady;
  if (message.candidates)
    return Object.assign({ id: message.id }, timelapseOrder(message.candidates));
  if (message.largestInput)
    return { id: message.id, largest: core._orvindel_largest_input() };
  // The core reads the files one after another; their PNGs are compressed
  // meanwhile, each answer going back as soon as its PNG is there.
  const answers = message.files.map(function (file, i) {
    return readOne(file, message.want).catch(function (error) {
      return [{ json: JSON.stringify({ error: "the page could not read it: " +
                                              String(error && error.message || error) }) }, []];
    }).then(function (answered) {
      self.postMessage(Object.assign({ id: message.id, each: i }, answered[0]), answered[1]);
    });
  });
  await Promise.all(answers);
  return { id: message.id };
}

self.onmessage = function (event) {
  answer(event.data).then(function (reply) {
    self.postMessage(reply);
  }, function (error) {
    self.postMessage({ id: event.data.id, failure: String(error && error.message || error) });
  });
};

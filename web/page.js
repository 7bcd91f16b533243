"use strict";
// The page around the catalogue: choosing and dropping files, the workers that
// read them, the viewer of one minimap, saving it, and the timelapse of one
// city's saves. The core in the workers does all reading and drawing; here the
// page only shows and chooses.
(function () {
  const $ = function (id) { return document.getElementById(id); };

  // One formatter for the run: asking each number for its own costs a
  // millisecond a time.
  const numberFormat = new Intl.NumberFormat("en");
  function numberText(number) {
    return numberFormat.format(number);
  }
  // The name a PNG of the file gets: its last suffix replaced by .png, as
  // orvindel-render names it.
  function pngName(path, suffix) {
    const name = String(path).split("/").pop();
    const dot = name.lastIndexOf(".");
    return (dot > 0 ? name.slice(0, dot) : name) + suffix;
  }
  function download(bytes, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  }

  // Without WebAssembly (or where a policy forbids it) the page says so in one
  // line instead of offering files it cannot read.
  function webAssemblyRuns() {
    try {
      // The smallest module there is: the magic and version 1.
      return typeof WebAssembly === "object" &&
             new WebAssembly.Module(Uint8Array.of(0, 97, 115, 109, 1, 0, 0, 0)) instanceof
               WebAssembly.Module;
    } catch (error) {
      return false;
    }
  }
  if (!webAssemblyRuns() || typeof Worker !== "function") {
    $("unsupported").hidden = false;
    $("choose").hidden = true;
    return;
  }

  // The workers, each with its own copy of the core. Files go to them as
  // their bytes, handed over (not copied), in batches, to the one with the
  // fewest in hand: handing a worker a File, and making a Blob or its address,
  // each wait on the browser, and the page's own thread must not spend a run
  // doing that two thousand times.
  const workerSource = URL.createObjectURL(new Blob([$("worker-source").textContent],
                                                    { type: "text/javascript" }));
  const workers = [];
  const pending = new Map();
  let nextId = 0;
  // Up to eight, one a processor: with 2,000 files, four left the page's own
  // thread waiting on them.
  const workerCount = Math.max(1, Math.min(8, navigator.hardwareConcurrency || 2));
  for (let i = 0; i < workerCount; i++) {
    const worker = new Worker(workerSource);
    worker.inHand = 0;
    worker.onmessage = function (event) {
      const reply = event.data;
      const waiting = pending.get(reply.id);
      if (reply.each !== undefined)
        return waiting.each(reply.each, reply);
      pending.delete(reply.id);
      worker.inHand -= waiting.weight;
      if (reply.failure !== undefined)
        waiting.reject(new Error(reply.failure));
      else
        waiting.resolve(reply);
    };
    workers.push(worker);
  }
  // A message to the least busy worker; `each` takes the answer for each file
  // of a batch, and the promise the last answer.
  function ask(message, each, transfer) {
    const worker = workers.reduce(function (a, b) { return b.inHand < a.inHand ? b : a; });
    const weight = message.files ? message.files.length : 1;
    worker.inHand += weight;
    const id = nextId++;
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject, each: each, weight: weight });
      worker.postMessage(Object.assign({ id: id }, message), transfer || []);
    });
  }
  // The most the core reads of a file, which a worker tells once; a larger
  // file is not read at all, and the core gives its reason.
  const largestInput = ask({ largestInput: true }).then(function (reply) { return reply.largest; });
  // A file as the worker takes it: its bytes, or none when it is larger than
  // the core reads. The file is read as a stream and given up once past the
  // bound, so that no more of it is read: asking a file's size first, or
  // slicing it, waits on the browser each time, on the page's own thread.
  async function handed(file) {
    const largest = await largestInput;
    const reader = file.stream().getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done)
        break;
      size += value.length;
      if (size > largest) {
        reader.cancel();
        return { bytes: null };
      }
      parts.push(value);
    }
    const whole = parts.length === 1 ? parts[0] : joined(parts);
    return { bytes: whole.byteOffset === 0 && whole.byteLength === whole.buffer.byteLength
                      ? whole.buffer : whole.slice().buffer };
  }
  async function askFiles(files, want, each) {
    const contents = await Promise.all(files.map(handed));
    const transfer = contents.filter(function (c) { return c.bytes; }).map(function (c) { return c.bytes; });
    return ask({ files: contents, want: want }, each, transfer);
  }
  function readFile(file, want) {
    let answer = null;
    return askFiles([file], want, function (i, reply) { answer = reply; })
      .then(function () { return answer; });
  }

  // Every file read in this page, by its place in the catalogue.
  let sources = [];      // {file, name, entry}
  let catalogue = null;  // the shared catalogue, once there are files
  let run = 0;           // the current run; a newer choice ends the older one

  // A picture's address, made when a card or the detail view first shows it.
  function pictureOf(entry) {
    if (!entry.png)
      return "";
    if (!entry.address)
      entry.address = URL.createObjectURL(new Blob([entry.png], { type: "image/png" }));
    return entry.address;
  }
  function entryOf(name, reply) {
    const entry = Object.assign({ file: name }, JSON.parse(reply.json));
    Object.defineProperty(entry, "png", { value: reply.png, enumerable: false, writable: true });
    return entry;
  }

  // Reads the chosen files: the cards come in as the files are read, the
  // progress says how far it is, and the page answers the reader all along.
  async function readAll(chosen) {
    const started = performance.now();
    const thisRun = ++run;
    for (const source of sources)
      if (source.entry && source.entry.address)
        URL.revokeObjectURL(source.entry.address);
    sources = chosen.map(function (c) { return { file: c.file, name: c.name, entry: null }; });
    const total = sources.length;
    const progress = $("progress");
    const progressText = $("progress-text");
    progress.max = total;
    progress.value = 0;
    progress.hidden = total < 2;
    progressText.hidden = total < 2;
    $("timelapse-open").hidden = true;
    $("status").textContent = "";
    if (!catalogue) {
      catalogue = showCatalogue([], { picture: pictureOf, detailShown: showViewer });
      $("catalogue").hidden = false;
    } else {
      history.replaceState(null, "", location.pathname + location.search);
      catalogue.reset();
    }
    if (total === 1)
      history.replaceState(null, "", "#file=" + encodeURIComponent(sources[0].name));
    let done = 0;
    let waiting = [];
    let flushed = 0;
    let flushCost = 0;
    // The cards come in batches: the first soon, then every two seconds or
    // rarer when a batch takes long to show, so that laying out the cards
    // stays a small part of the page's time.
    function flush() {
      const started = performance.now();
      catalogue.add(waiting);
      waiting = [];
      flushed = performance.now();
      flushCost = flushed - started;
    }
    // The progress is shown once a frame, however many files came in it.
    let saying = false;
    function said() {
      if (saying)
        return;
      saying = true;
      requestAnimationFrame(function () {
        saying = false;
        if (thisRun !== run || done === total)
          return;
        progress.value = done;
        progressText.textContent = numberText(done) + " of " + numberText(total);
      });
    }
    progressText.textContent = numberText(0) + " of " + numberText(total);
    function took(source, reply) {
      if (thisRun !== run)
        return;
      source.entry = entryOf(source.name, reply);
      waiting.push(source.entry);
      done++;
      said();
      if (performance.now() - flushed > (flushed ? Math.max(2000, 20 * flushCost) : 300))
        flush();
    }
    // Batches of files, four in hand per worker, so that each is busy while
    // the browser reads the next files, and no more than a hundred or so
    // files' bytes are held at once.
    const batchSize = Math.max(1, Math.min(8, Math.ceil(total / workerCount)));
    let next = 0;
    async function lane() {
      while (next < total && thisRun === run) {
        const batch = sources.slice(next, next + batchSize);
        next += batch.length;
        try {
          await askFiles(batch.map(function (s) { return s.file; }), { png: true },
                         function (i, reply) { took(batch[i], reply); });
        } catch (error) {
          for (const source of batch)
            if (!source.entry)
              took(source, { json: JSON.stringify({ error: "the page could not read it: " +
                                                            error.message }) });
        }
      }
    }
    const lanes = [];
    for (let i = 0; i < 4 * workerCount; i++)
      lanes.push(lane());
    await Promise.all(lanes);
    if (thisRun !== run)
      return;
    flush();
    catalogue.show();
    progress.value = total;
    progress.hidden = true;
    progressText.textContent = numberText(total) + (total === 1 ? " file read" : " files read");
    // The run's time by the page's own clock, from the files' arrival to the
    // count, for the benchmark.
    progressText.dataset.ms = (performance.now() - started).toFixed(0);
    progressText.hidden = false;
    $("timelapse-open").hidden = timelapseCandidates().length < 2;
  }

  // --- the viewer: the minimap on a canvas, at whole zoom steps or fitted ---

  const viewer = $("viewer");
  const canvas = $("viewer-canvas");
  const viewState = { zoom: 1, fit: true, picture: null, name: "", png: null, shownFor: null };

  function fitZoom() {
    const picture = viewState.picture;
    const room = Math.max(1, viewer.parentElement.clientWidth - 4);
    const tall = Math.max(1, window.innerHeight - 120);
    return Math.max(1, Math.min(16, Math.floor(Math.min(room / picture.width,
                                                        tall / picture.height))));
  }
  function drawn() {
    const picture = viewState.picture;
    if (!picture)
      return;
    const zoom = viewState.fit ? fitZoom() : viewState.zoom;
    viewState.zoom = zoom;
    canvas.style.width = picture.width * zoom + "px";
    canvas.style.height = picture.height * zoom + "px";
    $("zoom-text").textContent = zoom + "\u00d7" + (viewState.fit ? " (fit)" : "");
    $("zoom-fit").setAttribute("aria-pressed", String(viewState.fit));
  }
  // The picture on a canvas of its own size, one canvas pixel per image pixel.
  function paint(target, picture) {
    target.width = picture.width;
    target.height = picture.height;
    const context = target.getContext("2d");
    const image = context.createImageData(picture.width, picture.height);
    const rgba = new Uint32Array(image.data.buffer);
    // ImageData holds R, G, B, A bytes; on a little-endian machine that is
    // 0xAABBGGRR as one number.
    const table = Uint32Array.from(picture.colours, function (colour) {
      return (0xff000000 | (colour & 0xff) << 16 | (colour & 0xff00) | (colour >>> 16 & 0xff)) >>> 0;
    });
    for (let i = 0; i < picture.indices.length; i++)
      rgba[i] = table[picture.indices[i]];
    context.putImageData(image, 0, 0);
  }

  async function showViewer(entry) {
    const frame = $("detail-frame");
    $("detail-picture").hidden = true;
    frame.append(viewer);
    viewer.hidden = entry.error !== undefined;
    if (entry.error !== undefined)
      return;
    if (viewState.shownFor === entry)
      return drawn();
    viewState.shownFor = entry;
    const source = sources.find(function (s) { return s.entry === entry; });
    if (!source)
      return;
    canvas.width = canvas.height = 0;
    viewState.picture = null;
    const reply = await readFile(source.file, { picture: true, png: true });
    if (viewState.shownFor !== entry || !reply.picture)
      return;
    viewState.picture = reply.picture;
    viewState.png = reply.png;
    viewState.name = source.name;
    paint(canvas, reply.picture);
    drawn();
    $("viewer-size").textContent = reply.picture.width + " \u00d7 " + reply.picture.height +
                                   " pixels";
  }

  $("zoom-in").addEventListener("click", function () {
    viewState.fit = false;
    viewState.zoom = Math.min(16, viewState.zoom + 1);
    drawn();
  });
  $("zoom-out").addEventListener("click", function () {
    viewState.fit = false;
    viewState.zoom = Math.max(1, viewState.zoom - 1);
    drawn();
  });
  $("zoom-actual").addEventListener("click", function () {
    viewState.fit = false;
    viewState.zoom = 1;
    drawn();
  });
  $("zoom-fit").addEventListener("click", function () {
    viewState.fit = true;
    drawn();
  });
  window.addEventListener("resize", function () {
    if (viewState.fit)
      drawn();
  });
  $("save-png").addEventListener("click", function () {
    if (viewState.png)
      download(viewState.png, pngName(viewState.name, ".png"), "image/png");
  });
  if (navigator.clipboard && typeof ClipboardItem === "function") {
    $("copy-png").hidden = false;
    $("copy-png").addEventListener("click", function () {
      if (!viewState.png)
        return;
      const blob = new Blob([viewState.png], { type: "image/png" });
      navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]).then(function () {
        $("status").textContent = "Copied.";
      }, function () {
        $("status").textContent = "This browser does not let the page copy pictures.";
      });
    });
  }

  // --- the timelapse of one city's saves ---

  function timelapseCandidates() {
    return sources.filter(function (s) {
      return s.entry && s.entry.error === undefined && s.entry.kind === "saved game";
    });
  }
  const timelapse = { frames: [], at: 0, timer: null, delayMs: 500 };

  function showFrame(i) {
    const frame = timelapse.frames[i];
    timelapse.at = i;
    paint($("timelapse-canvas"), frame.picture);
    $("timelapse-frame").textContent = "frame " + (i + 1) + " of " + timelapse.frames.length;
    $("timelapse-date").textContent = frame.date;
    $("timelapse-file").textContent = frame.name;
  }
  function samePicture(a, b) {
    if (a.width !== b.width || a.height !== b.height)
      return false;
    for (let i = 0; i < a.indices.length; i++)
      if (a.colours[a.indices[i]] !== b.colours[b.indices[i]])
        return false;
    return true;
  }
  function stopPlaying() {
    clearInterval(timelapse.timer);
    timelapse.timer = null;
    $("timelapse-play").textContent = "Play";
  }

  // The name a city goes by, as --timelapse takes it: its scenario's name, or
  // in a newer saved game that keeps the name out of reach, its scenario's
  // brief description.
  function cityNameOf(entry) {
    if (!entry.city)
      return "";
    if (entry.city.scenarioName !== undefined)
      return entry.city.scenarioName;
    return entry.scenario ? entry.scenario.briefDescription : "";
  }

  // The saves of one city in date order, by --timelapse's own rule in the
  // core; a picture the same as the one before is left out, as there.
  $("timelapse-open").addEventListener("click", async function () {
    const offered = sources.filter(function (s) { return s.entry; });
    const chosen = await ask({ candidates: offered.map(function (s) {
      const entry = s.entry;
      const city = entry.city;
      return { readable: entry.error === undefined, savedGame: entry.kind === "saved game",
               hasCity: Boolean(city), mapSize: entry.mapSize || 0,
               year: city ? city.year : 0, month: city ? city.month : 1, day: city ? city.day : 0,
               city: cityNameOf(entry), name: s.name };
    }) });
    $("timelapse").hidden = false;
    $("timelapse-city").textContent = chosen.city >= 0 ? cityNameOf(offered[chosen.city].entry) : "";
    $("timelapse-frame").textContent = "reading " + chosen.order.length + " saves";
    stopPlaying();
    const frames = [];
    for (const place of chosen.order) {
      const source = offered[place];
      const reply = await readFile(source.file, { picture: true });
      if (!reply.picture)
        continue;
      if (frames.length && samePicture(frames[frames.length - 1].picture, reply.picture))
        continue;
      frames.push({ picture: reply.picture, name: source.name,
                    date: catalogue.dateText(source.entry.city) });
    }
    timelapse.frames = frames;
    if (frames.length)
      showFrame(0);
    $("timelapse").scrollIntoView({ block: "nearest" });
  });
  $("timelapse-play").addEventListener("click", function () {
    if (timelapse.timer)
      return stopPlaying();
    if (!timelapse.frames.length)
      return;
    this.textContent = "Pause";
    timelapse.timer = setInterval(function () {
      showFrame((timelapse.at + 1) % timelapse.frames.length);
    }, timelapse.delayMs);
  });
  for (const [id, step] of [["timelapse-previous", -1], ["timelapse-next", 1]])
    $(id).addEventListener("click", function () {
      if (!timelapse.frames.length)
        return;
      stopPlaying();
      const count = timelapse.frames.length;
      showFrame((timelapse.at + step + count) % count);
    });
  $("timelapse-save").addEventListener("click", async function () {
    if (!timelapse.frames.length)
      return;
    const apng = await minimapApng(timelapse.frames.map(function (f) { return f.picture; }),
                                   timelapse.delayMs);
    download(apng, pngName(timelapse.frames[0].name, "-timelapse.png"), "image/apng");
  });
  $("timelapse-close").addEventListener("click", function () {
    stopPlaying();
    $("timelapse").hidden = true;
  });

  // --- choosing and dropping ---

  const gameFile = /\.(map|sav|mapx|svx)$/i;
  function chosenFromList(list, fromFolder) {
    const chosen = [];
    for (const file of list) {
      const name = file.webkitRelativePath || file.name;
      // From a folder only the game files; files chosen one by one all.
      if (!fromFolder || gameFile.test(name))
        chosen.push({ file: file, name: name });
    }
    return chosen;
  }
  $("files").addEventListener("change", function () {
    if (this.files.length)
      readAll(chosenFromList(this.files, false));
  });
  const folder = $("folder");
  if ("webkitdirectory" in folder) {
    $("folder-choice").hidden = false;
    folder.addEventListener("change", function () {
      if (this.files.length)
        readAll(chosenFromList(this.files, true));
    });
  }

  // A dropped folder is walked whole; its game files are read in name order.
  function entriesOf(directory) {
    const reader = directory.createReader();
    return new Promise(function (resolve, reject) {
      const all = [];
      (function more() {
        reader.readEntries(function (batch) {
          if (!batch.length)
            return resolve(all);
          all.push(...batch);
          more();
        }, reject);
      })();
    });
  }
  async function walk(entry, path, out) {
    if (entry.isFile) {
      if (!path || gameFile.test(entry.name)) {
        const file = await new Promise(function (resolve, reject) { entry.file(resolve, reject); });
        out.push({ file: file, name: path + entry.name });
      }
    } else if (entry.isDirectory) {
      for (const child of await entriesOf(entry))
        await walk(child, path + entry.name + "/", out);
    }
  }
  const drop = $("drop");
  for (const type of ["dragenter", "dragover"])
    document.addEventListener(type, function (event) {
      event.preventDefault();
      drop.classList.add("over");
    });
  document.addEventListener("dragleave", function (event) {
    if (!event.relatedTarget)
      drop.classList.remove("over");
  });
  document.addEventListener("drop", async function (event) {
    event.preventDefault();
    drop.classList.remove("over");
    const items = Array.from(event.dataTransfer.items || []);
    const entries = items.map(function (item) {
      return item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    });
    if (entries.length && entries.every(Boolean)) {
      const chosen = [];
      for (const entry of entries)
        await walk(entry, "", chosen);
      chosen.sort(function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : 0; });
      readAll(chosen);
    } else if (event.dataTransfer.files.length) {
      readAll(chosenFromList(event.dataTransfer.files, false));
    }
  });
})();

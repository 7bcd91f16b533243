// The page's screenshots in examples/, taken with headless Chromium:
//   node tools/web-screenshots.mjs [--page build/web/orvindel.html] [--folder examples]
//                                  [--one growing-city-4.sav] [--out examples]
// web-catalogue.png: a folder of game files (by default the project's own
// examples) as the catalogue; web-file.png: the file --one names opened, its
// minimap beside its facts; web-timelapse.png: a frame of the timelapse the
// page makes of the folder's saves (the city with the most saves).
import { existsSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const options = { page: "build/web/orvindel.html", folder: "examples", one: "growing-city-4.sav",
                  out: "examples" };
for (let i = 2; i < process.argv.length; i += 2)
  options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const page = resolve(options.page);
const folder = resolve(options.folder);
if (!existsSync(page)) {
  console.error("web-screenshots: " + page + " is missing (make web)");
  process.exit(1);
}
const { chromium } = await import(pathToFileURL(resolve("node_modules/playwright-core/index.mjs")).href);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                        args: ["--no-sandbox"] });
const context = await browser.newContext({ viewport: { width: 1100, height: 760 },
                                           colorScheme: "light" });
const names = readdirSync(folder).filter((n) => /\.(map|sav|mapx|svx)$/i.test(n)).sort();

async function read(tab, files) {
  await tab.setInputFiles("#files", files);
  await tab.waitForFunction(() => /read$/.test(document.getElementById("progress-text").textContent));
}

const tab = await context.newPage();
await tab.goto(pathToFileURL(page).href);
await read(tab, names.map((n) => join(folder, n)));
await tab.waitForFunction(() => Array.from(document.querySelectorAll("#cards img.thumb"))
  .every((img) => img.complete));
await tab.screenshot({ path: join(options.out, "web-catalogue.png") });

await tab.goto(pathToFileURL(page).href);
await read(tab, [join(folder, options.one)]);
await tab.waitForSelector("#viewer:not([hidden])");
await tab.waitForFunction(() => document.getElementById("viewer-canvas").width > 0);
await tab.screenshot({ path: join(options.out, "web-file.png"), fullPage: true });

await tab.goto(pathToFileURL(page).href);
await read(tab, names.filter((n) => /\.(sav|svx)$/i.test(n)).map((n) => join(folder, n)));
await tab.click("#timelapse-open");
await tab.waitForFunction(() => /^frame 1 of/.test(document.getElementById("timelapse-frame").textContent));
await tab.click("#timelapse-next");
await tab.evaluate(() => {
  const canvas = document.getElementById("timelapse-canvas");
  canvas.style.width = canvas.width * 2 + "px";
});
await (await tab.$("#timelapse")).screenshot({ path: join(options.out, "web-timelapse.png") });
await browser.close();

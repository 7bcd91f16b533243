#!/usr/bin/env python3
"""Puts the page together: build/web/orvindel.html, one file.

Usage: build-page.py --source DIR --core orvindel-core.js --version V --output PAGE

The page takes its catalogue's markup, style and script from the gallery's own
page (cli/gallery/gallerypage.html, between its @CATALOGUE-...-BEGIN/END marks),
so that both pages show files the same way; around them go the page's own
markup, style and script (web/page.*), the worker with the core compiled to
WebAssembly, and the licence notices. The Content-Security-Policy allows the
page's one script and one style by their hashes, the worker from a blob:
address, WebAssembly, and pictures from blob: and data: addresses: nothing
else, and no address elsewhere.
"""

import argparse
import base64
import hashlib
import html
import json
import os
import re
import subprocess
import sys


def between(text, begin, end, what):
    start = text.find(begin)
    stop = text.find(end, start + len(begin))
    if start < 0 or stop < 0:
        sys.exit(f"build-page: {what}: the marks {begin} and {end} are missing")
    return text[start + len(begin):stop]


def hash_source(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def script_safe(text, what):
    # Inside a <script> element the browser ends the element at "</script"
    # before any script is parsed; the parts never hold it, and this says so
    # should one ever do.
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        sys.exit(f"build-page: {what} holds </script or <!--, which would end its element")
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--core", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    src = args.source

    def read(path):
        with open(f"{src}/{path}", encoding="utf-8") as f:
            return f.read()

    gallery = read("cli/gallery/gallerypage.html")
    gallery_style = between(gallery, "<style>", "</style>", "the gallery's style")
    gallery_markup = between(gallery, "<!-- @CATALOGUE-MARKUP-BEGIN -->",
                             "<!-- @CATALOGUE-MARKUP-END -->", "the gallery's markup")
    gallery_script = between(gallery, "// @CATALOGUE-SCRIPT-BEGIN", "// @CATALOGUE-SCRIPT-END",
                             "the gallery's script")

    with open(args.core, encoding="utf-8") as f:
        core = f.read()
    # The core's WebAssembly goes beside its loader as base64, which the worker
    # hands to the loader as bytes, so that the loader fetches nothing.
    inlined = re.search(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"', core)
    if not inlined:
        sys.exit("build-page: the core's WebAssembly is not inlined in " + args.core)
    core = core[:inlined.start()] + '""' + core[inlined.end():]
    worker = script_safe(
        'const coreWasmBase64 = "' + inlined.group(1) + '";\n' + core + "\n" +
        read("web/png.js") + "\n" + read("web/worker.js"), "the worker")

    # The page writes the timelapse's APNG itself, with the worker's PNG code.
    script = script_safe('\n"use strict";\n' + gallery_script + "\n" + read("web/png.js") + "\n" +
                         read("web/page.js"), "the page's script")
    style = gallery_style + read("web/page.css")

    def licence(name):
        return html.escape(read(f"app/licences/{name}").replace("{MYAPPNAME}", "Orvindel").strip())

    # The words of the facts, from the core itself, as the gallery's page has them.
    words = subprocess.run(
        ["node", "-e", "require(process.argv[1])().then(m => process.stdout.write("
                       "m.UTF8ToString(m._orvindel_words_table())))", os.path.abspath(args.core)],
        check=True, capture_output=True, text=True).stdout
    json.loads(words)
    if re.search(r"[<>&]", words):
        sys.exit("build-page: the words table holds <, > or &")

    # The catalogue's markup carries the words' element.
    if gallery_markup.count("@WORDS@") != 1:
        sys.exit("build-page: the gallery's markup has no one place for the words")
    gallery_markup = gallery_markup.replace("@WORDS@", words)

    page = read("web/page.html")
    policy = ("default-src 'none'; script-src " + hash_source(script) +
              " 'wasm-unsafe-eval'; style-src " + hash_source(style) +
              "; worker-src blob:; img-src blob: data:; base-uri 'none'; form-action 'none'")
    parts = {
        "@POLICY@": policy,
        "@VERSION@": html.escape(args.version),
        "@STYLE@": style,
        "@MARKUP@": gallery_markup.strip(),
        "@NOTICE@": licence("notice.txt"),
        "@DECOMPRESSION@": licence("decompression.txt"),
        "@GPL@": licence("gpl-2.txt"),
        "@WORKER@": worker,
        "@SCRIPT@": script,
    }
    # One pass, so that nothing put in is read again as a mark.
    page = re.sub("|".join(re.escape(mark) for mark in parts), lambda m: parts[m.group(0)], page)
    with open(args.output + ".new", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(args.output + ".new", args.output)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The whole programs, timed and weighed side by side on the players' real files.

Usage: batch-bench.py [--build DIR] [--real DIR] [--newer DIR] [--quick]
                      [--inputs N] [--few N] [--many N] [--gallery-files N]
                      [--sort-files N] [--rounds N] [--start-rounds N]
                      [--sweeps N] [--cpus LIST]

Copies each real game file once onto a tmpfs folder and hard-links the copies
there as many times as the largest count needs. Every figure that is a speed is
the median of --rounds runs (7) that alternate, in an order that flips every
round, with the runs they are compared to; the range of the round-by-round
ratios is printed beside it. Memory figures are the peak RSS of one run each
(the kernel's maxrss of that child alone).

Before the figures it prints the size and time of each PNG compression level
against Qt's own writer (orvindel-png-bench), the decoder against StormLib and
libdynamite (orvindel-bench) and the own inflate against zlib
(orvindel-inflate-bench, on the newer saved games of --newer, by default
newer-formats beside --real). Then the table, each figure against its goal:

  1. PNG batch / --info batch at -j 1, --inputs (2,000) files, images into
     tmpfs;
  2. the PNG batch's speed-up on all cores over -j 1 / the speed-up of
     orvindel-memory-sweep (a 1 MB sweep per worker, --sweeps in all) on all
     cores over one, the four alternating in one group;
  3. one file through orvindel-render / orvindel-bare-qtcore, which links
     QtCore alone and reads the same file whole;
  4. a 256-pixel thumbnail of the same file / orvindel-bare-qtcore;
  5. peak RSS of an --info batch of --many (50,000) inputs / of --few (1,000);
  6. peak RSS of a --gallery of --gallery-files (50,000) files;
  7. the window's RSS at zoom 16 / at zoom 1 on a 162-tile map (a real
     scenario whose map width says 162), on Qt's offscreen platform, once its
     memory has settled; neither Copy nor Export runs;
  8. the Exploder / StormLib throughput;
  and beside them the inflate / zlib throughput and the gallery page's sort
  of --sort-files (5,000) files by population in headless Chromium, by the
  page's own clock.

--quick makes every count small, to see that the whole run works; its figures
mean nothing. --cpus 0,1 runs everything on those processors only.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def fail(message):
    sys.stderr.write("batch-bench: %s\n" % message)
    sys.exit(1)


def run_timed(argv, cwd=None, env=None):
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        fail("%s failed (%d): %s" % (argv[0], result.returncode,
                                     result.stderr.decode(errors="replace")))
    return elapsed


def alternating(rounds, contenders, cwd=None):
    """contenders: list of (name, argv or function of the round, prepare or None).

    One untimed warm-up run each, then `rounds` rounds in which the order flips
    every round. Returns {name: [seconds of each round]}."""
    def argv_of(argv, r):
        return argv(r) if callable(argv) else argv

    for name, argv, prepare in contenders:
        if prepare:
            prepare()
        run_timed(argv_of(argv, 0), cwd)
    times = {name: [] for name, _, _ in contenders}
    for r in range(rounds):
        order = contenders if r % 2 == 0 else list(reversed(contenders))
        for name, argv, prepare in order:
            if prepare:
                prepare()
            times[name].append(run_timed(argv_of(argv, r), cwd))
    return times


def median(values):
    return statistics.median(values)


def round_range(numerators, denominators):
    """The lowest and highest ratio of the rounds, each round's pair alone."""
    ratios = [n / d for n, d in zip(numerators, denominators)]
    return min(ratios), max(ratios)


def peak_rss_mb(argv, cwd=None, env=None):
    """Runs argv to its end; the peak RSS of that process alone, in MB."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                   stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            fail("%s failed (%d): %s" % (argv[0], process.returncode,
                                         errors.read().decode(errors="replace")[-2000:]))
    return usage.ru_maxrss / 1024.0


def status_mb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def window_rss_mb(orvindel, game, zoom, folder):
    """The window's VmRSS and VmHWM once it has shown `game` at `zoom` and its
    memory has not changed for a second; it runs on Qt's offscreen platform
    with settings of its own that name the zoom."""
    config = os.path.join(folder, "zoom-%d" % zoom)
    os.makedirs(os.path.join(config, "Orvindel"))
    with open(os.path.join(config, "Orvindel", "Orvindel.conf"), "w") as f:
        f.write("[view]\nzoom=%d\n" % zoom)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
               XDG_CACHE_HOME=config, XDG_DATA_HOME=config)
    process = subprocess.Popen([orvindel, game], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        last, steady, started = -1.0, 0, time.monotonic()
        while steady < 5 and time.monotonic() - started < 30:
            time.sleep(0.2)
            if process.poll() is not None:
                fail("orvindel ended (%d) before its memory settled" % process.returncode)
            rss = status_mb(process.pid, "VmRSS")
            steady = steady + 1 if rss == last and time.monotonic() - started > 1 else 0
            last = rss
        return status_mb(process.pid, "VmRSS"), status_mb(process.pid, "VmHWM")
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def chromium_sort_ms(chromium, page, profile):
    """The time the gallery page's script says it took to show the view sorted
    by population, or None when Chromium failed."""
    address = "file://" + page + "#sort=population"
    process = subprocess.Popen(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking",
         "--disable-component-update", "--user-data-dir=" + profile, "--dump-dom", address],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        dom, _ = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        dom = b""
    finally:
        # Chromium's helpers run in its session: they go with it.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
    found = re.search(rb'id="timing"[^>]*data-sort="population"[^>]*data-ms="([0-9.]+)"', dom)
    return float(found.group(1)) if found else None


def tmpfs_folder():
    """A writable folder on a tmpfs file system, or None."""
    mounts = {}
    with open("/proc/self/mounts") as f:
        for line in f:
            fields = line.split()
            mounts[fields[1]] = fields[2]
    for candidate in ("/dev/shm", os.environ.get("XDG_RUNTIME_DIR", ""), "/tmp"):
        if candidate and mounts.get(candidate) == "tmpfs" and os.access(candidate, os.W_OK):
            return candidate
    return None


def fresh_folder(path):
    def prepare():
        shutil.rmtree(path, ignore_errors=True)
        os.mkdir(path)

    return prepare


def main():
    parser = argparse.ArgumentParser(description="Times orvindel-render on the real files.")
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--real", default="../shared/data/real", help="the real game files")
    parser.add_argument("--newer", help="the newer saved games (default: newer-formats beside --real)")
    parser.add_argument("--quick", action="store_true",
                        help="tiny counts, to see that the run works; the figures mean nothing")
    parser.add_argument("--inputs", type=int, help="files of the timed batches (2000)")
    parser.add_argument("--few", type=int, help="inputs of the smaller --info batch (1000)")
    parser.add_argument("--many", type=int, help="inputs of the larger --info batch (50000)")
    parser.add_argument("--gallery-files", type=int, help="files of the gallery weighed (50000)")
    parser.add_argument("--sort-files", type=int, help="files of the gallery page sorted (5000)")
    parser.add_argument("--rounds", type=int, help="runs of each speed (7)")
    parser.add_argument("--start-rounds", type=int, help="runs of the one-file programs (41)")
    parser.add_argument("--sweeps", type=int, help="1 MB sweeps of the memory yardstick (6000)")
    parser.add_argument("--cpus", help="run on these processors only, e.g. 0,1")
    args = parser.parse_args()
    defaults = dict(inputs=2000, few=1000, many=50000, gallery_files=50000, sort_files=5000,
                    rounds=7, start_rounds=41, sweeps=6000)
    if args.quick:
        defaults = dict(inputs=30, few=15, many=60, gallery_files=30, sort_files=30,
                        rounds=1, start_rounds=1, sweeps=64)
    for key, value in defaults.items():
        if getattr(args, key) is None:
            setattr(args, key, value)
    # The C++ benchmarks' own rounds: theirs by default, few with --quick.
    own_rounds = ["--rounds", "3"] if args.quick else []

    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    cores = len(os.sched_getaffinity(0))
    build = os.path.abspath(args.build)
    programs = {name: os.path.join(build, name) for name in (
        "orvindel", "orvindel-render", "orvindel-thumbnailer", "orvindel-bare-qtcore",
        "orvindel-bare-qimage", "orvindel-memory-sweep", "orvindel-png-bench",
        "orvindel-bench", "orvindel-inflate-bench")}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            fail("%s is not built (make build, with StormLib, libdynamite and zlib installed)"
                 % program)
    render = programs["orvindel-render"]
    chromium = shutil.which("chromium")
    real = os.path.abspath(args.real)
    if not os.path.isdir(real):
        print("batch-bench: no real game files at %s; nothing to measure" % real)
        return
    games = sorted(f for f in os.listdir(real) if f.endswith((".map", ".sav")))
    saved_games = [os.path.join(real, f) for f in games if f.endswith(".sav")]
    scenarios = [f for f in games if f.endswith(".map")]
    if not saved_games or not scenarios:
        fail("%s holds no scenarios and saved games" % real)
    tmpfs = tmpfs_folder()
    if tmpfs is None:
        fail("no writable tmpfs folder (/dev/shm, $XDG_RUNTIME_DIR or /tmp)")

    work = tempfile.mkdtemp(prefix="orvindel-bench-", dir=tmpfs)
    try:
        # One copy of each real file on tmpfs, and hard links to the copies:
        # short names, so that 50,000 of them fit on one command line.
        originals = os.path.join(work, "originals")
        inputs_dir = os.path.join(work, "in")
        os.mkdir(originals)
        os.mkdir(inputs_dir)
        for game in games:
            shutil.copyfile(os.path.join(real, game), os.path.join(originals, game))
        largest = max(args.inputs, args.few, args.many, args.gallery_files, args.sort_files)
        names = []
        for i in range(largest):
            game = games[i % len(games)]
            name = "%d%s" % (i, os.path.splitext(game)[1])
            os.link(os.path.join(originals, game), os.path.join(inputs_dir, name))
            names.append(name)
        inputs = names[:args.inputs]
        tmpfs_out = os.path.join(work, "out")
        print("%d inputs (%d real files, hard links) on %s; %d cores; %d rounds each; "
              "load average %.1f" % (len(inputs), len(games), tmpfs, cores, args.rounds,
                                     os.getloadavg()[0]))
        sys.stdout.flush()

        subprocess.run([programs["orvindel-png-bench"]] + own_rounds + [os.path.join(real, g) for g in games],
                       check=True)
        sys.stdout.flush()

        batch = [render, "-q"]
        first = alternating(args.rounds, [
            ("png", batch + ["-j", "1", "-o", tmpfs_out] + inputs, fresh_folder(tmpfs_out)),
            ("info", batch + ["-j", "1", "--info"] + inputs, None),
        ], cwd=inputs_dir)
        print("batch of %d at -j 1: PNGs to tmpfs %.3f s, --info only %.3f s"
              % (len(inputs), median(first["png"]), median(first["info"])))

        sweep = programs["orvindel-memory-sweep"]
        second = alternating(args.rounds, [
            ("one", batch + ["-j", "1", "-o", tmpfs_out] + inputs, fresh_folder(tmpfs_out)),
            ("all", batch + ["-j", str(cores), "-o", tmpfs_out] + inputs,
             fresh_folder(tmpfs_out)),
            ("sweep one", [sweep, "1", str(args.sweeps)], None),
            ("sweep all", [sweep, str(cores), str(args.sweeps)], None),
        ], cwd=inputs_dir)
        batch_speedup = median(second["one"]) / median(second["all"])
        sweep_speedup = median(second["sweep one"]) / median(second["sweep all"])
        print("PNG batch of %d to tmpfs: -j 1 %.3f s, -j %d %.3f s (%.2f times); "
              "%d 1 MB sweeps: 1 worker %.3f s, %d %.3f s (%.2f times)"
              % (len(inputs), median(second["one"]), cores, median(second["all"]),
                 batch_speedup, args.sweeps, median(second["sweep one"]), cores,
                 median(second["sweep all"]), sweep_speedup))
        speedup_rounds = [(o / a) / (so / sa) for o, a, so, sa in zip(
            second["one"], second["all"], second["sweep one"], second["sweep all"])]

        one_png = os.path.join(work, "one.png")
        third = alternating(args.start_rounds, [
            ("file", lambda r: [render, "-q", "-o", one_png, inputs[r % len(games)]], None),
            ("thumbnail", lambda r: [programs["orvindel-thumbnailer"], "256",
                                     inputs[r % len(games)], one_png], None),
            ("core", lambda r: [programs["orvindel-bare-qtcore"], inputs[r % len(games)]], None),
            ("gui", [programs["orvindel-bare-qimage"]], None),
        ], cwd=inputs_dir)
        print("one file (PNG to tmpfs) %.2f ms, its thumbnail %.2f ms, bare QtCore program "
              "reading it %.2f ms, bare QtGui program %.2f ms (median of %d)"
              % (median(third["file"]) * 1e3, median(third["thumbnail"]) * 1e3,
                 median(third["core"]) * 1e3, median(third["gui"]) * 1e3, args.start_rounds))
        sys.stdout.flush()

        info = [render, "-q", "-j", str(cores), "--info"]
        few_rss = peak_rss_mb(info + names[:args.few], cwd=inputs_dir)
        many_rss = peak_rss_mb(info + names[:args.many], cwd=inputs_dir)
        print("peak RSS of --info at -j %d: %d inputs %.1f MB, %d inputs %.1f MB"
              % (cores, args.few, few_rss, args.many, many_rss))
        sys.stdout.flush()

        gallery_out = os.path.join(work, "gallery")
        gallery_rss = peak_rss_mb([render, "-q", "-j", str(cores), "--gallery", gallery_out]
                                  + names[:args.gallery_files], cwd=inputs_dir)
        print("peak RSS of a gallery of %d files at -j %d: %.1f MB"
              % (args.gallery_files, cores, gallery_rss))
        shutil.rmtree(gallery_out, ignore_errors=True)
        sys.stdout.flush()

        # The largest real scenario with its map width and height set to 162,
        # the largest the game knows: every grid of a scenario is 162 x 162.
        sizes = {}
        result = subprocess.run(info + scenarios, cwd=originals, check=True,
                                stdout=subprocess.PIPE, text=True)
        for line in result.stdout.splitlines():
            found = re.search(r'"file":"([^"]*)".*?"mapSize":([0-9]+)', line)
            if found:
                sizes[found.group(1)] = int(found.group(2))
        with open(os.path.join(originals, max(scenarios, key=lambda s: sizes.get(s, 0))),
                  "rb") as f:
            map_bytes = bytearray(f.read())
        for offset in (210356, 210360):
            map_bytes[offset:offset + 4] = (162).to_bytes(4, "little")
        largest_map = os.path.join(work, "largest.map")
        with open(largest_map, "wb") as f:
            f.write(map_bytes)
        said = subprocess.run(info + [largest_map], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
        if '"mapSize":162' not in said:
            fail("the 162-tile map does not read as one: %s" % said)
        window = {}
        for zoom in (1, 16):
            window[zoom] = window_rss_mb(programs["orvindel"], largest_map, zoom, work)
        print("window on a 162-tile map: zoom 1 RSS %.1f MB (peak %.1f), zoom 16 RSS %.1f MB "
              "(peak %.1f)" % (window[1] + window[16]))
        sys.stdout.flush()

        sort_ms = []
        if chromium:
            sort_out = os.path.join(work, "sort")
            run_timed([render, "-q", "-j", str(cores), "--gallery", sort_out]
                      + names[:args.sort_files], cwd=inputs_dir)
            profile = os.path.join(work, "chromium")
            page = os.path.join(sort_out, "index.html")
            for _ in range(args.rounds):
                ms = chromium_sort_ms(chromium, page, profile)
                if ms is None:
                    fail("Chromium gave no timing for the gallery page")
                sort_ms.append(ms)
            print("gallery page of %d files sorted by population: %s ms"
                  % (args.sort_files, ", ".join("%.1f" % ms for ms in sort_ms)))
        else:
            print("batch-bench: chromium is not installed; the gallery page is not timed")

        report = subprocess.run([programs["orvindel-bench"]] + own_rounds + saved_games, check=True,
                                stdout=subprocess.PIPE, text=True).stdout
        sys.stdout.write(report)
        found = re.findall(r"throughput ratio: ([0-9.]+)", report)
        if not found:
            fail("orvindel-bench printed no throughput ratio")
        exploder_ratio = float(found[-1])

        newer = os.path.abspath(args.newer or os.path.join(os.path.dirname(real), "newer-formats"))
        newer_games = sorted(os.path.join(newer, f) for f in os.listdir(newer)
                             if f.endswith(".svx")) if os.path.isdir(newer) else []
        inflate_ratio = None
        if newer_games:
            report = subprocess.run([programs["orvindel-inflate-bench"]] + own_rounds
                                    + newer_games,
                                    check=True, stdout=subprocess.PIPE, text=True).stdout
            sys.stdout.write(report)
            found = re.findall(r"inflate/zlib throughput ratio: ([0-9.]+)", report)
            if not found:
                fail("orvindel-inflate-bench printed no throughput ratio")
            inflate_ratio = float(found[-1])
        else:
            print("batch-bench: no newer saved games at %s; the inflate is not timed" % newer)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # (figure, value, range of the rounds or None, goal text, whether met)
    rows = [
        ("PNG batch / --info batch at -j 1, %d files" % len(inputs),
         median(first["png"]) / median(first["info"]), round_range(first["png"], first["info"]),
         "1.5 or less", lambda v: v <= 1.5),
        ("-j %d speed-up / 1 MB memory sweep's" % cores, batch_speedup / sweep_speedup,
         (min(speedup_rounds), max(speedup_rounds)), "1.0 or more", lambda v: v >= 1.0),
        ("one file / bare QtCore program",
         median(third["file"]) / median(third["core"]), round_range(third["file"], third["core"]),
         "1.5 or less", lambda v: v <= 1.5),
        ("thumbnail / bare QtCore program",
         median(third["thumbnail"]) / median(third["core"]),
         round_range(third["thumbnail"], third["core"]), "1.5 or less", lambda v: v <= 1.5),
        ("peak RSS, --info of %d / of %d" % (args.many, args.few), many_rss / few_rss, None,
         "1.3 or less", lambda v: v <= 1.3),
        ("peak RSS of the gallery, %d files, MB" % args.gallery_files, gallery_rss, None,
         "100 or less", lambda v: v <= 100),
        ("window RSS, zoom 16 / zoom 1, 162 tiles", window[16][0] / window[1][0], None,
         "1.2 or less", lambda v: v <= 1.2),
        ("exploder / StormLib throughput", exploder_ratio, None, "3.0 or more",
         lambda v: v >= 3.0),
    ]
    if inflate_ratio is not None:
        rows.append(("inflate / zlib throughput", inflate_ratio, None, "0.5 or more",
                     lambda v: v >= 0.5))
    if sort_ms:
        rows.append(("gallery page, %d files sorted, ms" % args.sort_files, median(sort_ms),
                     (min(sort_ms), max(sort_ms)), "200 or less", lambda v: v <= 200))

    # Other work on the machine slows the runs unevenly: the load says how much
    # there was.
    print()
    print("figures on %d cores, load average now %.1f%s:"
          % (cores, os.getloadavg()[0], " (--quick: the figures mean nothing)" if args.quick
             else ""))
    print("  %-44s %8s  %-17s %-12s %s" % ("figure", "measured", "rounds", "goal", ""))
    for figure, value, spread, goal, met in rows:
        rounds = "%.2f to %.2f" % spread if spread else ""
        print("  %-44s %8.2f  %-17s %-12s %s"
              % (figure, value, rounds, goal, "met" if met(value) else "NOT MET"))


main()

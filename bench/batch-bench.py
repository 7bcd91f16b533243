#!/usr/bin/env python3
"""The whole programs, timed side by side on the players' real files.

Usage: batch-bench.py [--build DIR] [--real DIR] [--newer DIR] [--inputs N]
                      [--rounds N] [--start-rounds N] [--cpus LIST]

Copies the real game files onto a tmpfs folder, repeated to at least --inputs
files, and times orvindel-render on them as a user would run it, each figure
the median of several runs that alternate with the runs they are compared to:

  1. a PNG batch against an --info batch (no images) at -j 1, the PNGs going
     to a folder beside the build, on its disk;
  2. a PNG batch at -j with every core this process may use against -j 1, both
     into a tmpfs folder;
  3. one file (into tmpfs) against orvindel-bare-qimage, a program that links
     QtGui and makes one QImage: what the renderer costs beyond loading Qt;
  4. the Exploder against StormLib, as orvindel-bench reports it;
  5. the own inflate against zlib's on the zlib pieces of the newer saved
     games (--newer, by default newer-formats beside --real), as
     orvindel-inflate-bench reports it.

Before the ratios it prints the size and time of each PNG compression level
against Qt's own writer (orvindel-png-bench) and the reports of orvindel-bench
and orvindel-inflate-bench. The five ratios come last. --cpus 0,1 runs
everything on those processors only.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def fail(message):
    sys.stderr.write("batch-bench: %s\n" % message)
    sys.exit(1)


def run_timed(argv, cwd=None):
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        fail("%s failed (%d): %s" % (argv[0], result.returncode, result.stderr.decode(errors="replace")))
    return elapsed


def alternating_medians(rounds, contenders, cwd=None):
    """contenders: list of (name, argv or function of the round, prepare or None).

    One untimed warm-up run each, then `rounds` rounds in which the order flips
    every round. Returns {name: median seconds}."""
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
    return {name: statistics.median(values) for name, values in times.items()}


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
    parser.add_argument("--inputs", type=int, default=1000, help="at least this many inputs")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each batch")
    parser.add_argument("--start-rounds", type=int, default=41, help="runs of the one-file test")
    parser.add_argument("--cpus", help="run on these processors only, e.g. 0,1")
    args = parser.parse_args()

    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    cores = len(os.sched_getaffinity(0))
    build = os.path.abspath(args.build)
    render = os.path.join(build, "orvindel-render")
    bare = os.path.join(build, "orvindel-bare-qimage")
    png_bench = os.path.join(build, "orvindel-png-bench")
    exploder_bench = os.path.join(build, "orvindel-bench")
    inflate_bench = os.path.join(build, "orvindel-inflate-bench")
    for program in (render, bare, png_bench, exploder_bench, inflate_bench):
        if not os.access(program, os.X_OK):
            fail("%s is not built (make build, with StormLib, libdynamite and zlib installed)"
                 % program)
    real = os.path.abspath(args.real)
    if not os.path.isdir(real):
        print("batch-bench: no real game files at %s; nothing to measure" % real)
        return
    games = sorted(f for f in os.listdir(real) if f.endswith((".map", ".sav")))
    saved_games = [os.path.join(real, f) for f in games if f.endswith(".sav")]
    if not games or not saved_games:
        fail("%s holds no scenarios and saved games" % real)
    tmpfs = tmpfs_folder()
    if tmpfs is None:
        fail("no writable tmpfs folder (/dev/shm, $XDG_RUNTIME_DIR or /tmp)")

    work = tempfile.mkdtemp(prefix="orvindel-bench-", dir=tmpfs)
    disk_out = tempfile.mkdtemp(prefix="bench-out-", dir=build)
    try:
        inputs_dir = os.path.join(work, "in")
        os.mkdir(inputs_dir)
        repeats = -(-args.inputs // len(games))
        inputs = []
        for r in range(repeats):
            for game in games:
                name = "%04d-%s" % (r, game)
                shutil.copyfile(os.path.join(real, game), os.path.join(inputs_dir, name))
                inputs.append(name)
        tmpfs_out = os.path.join(work, "out")
        one_out = os.path.join(work, "one")
        os.mkdir(one_out)
        print("%d inputs (%d real files, %d times) on %s; %d cores; %d rounds each; "
              "load average %.1f" % (len(inputs), len(games), repeats, tmpfs, cores, args.rounds,
                                     os.getloadavg()[0]))
        sys.stdout.flush()

        subprocess.run([png_bench] + [os.path.join(real, g) for g in games], check=True)
        sys.stdout.flush()

        batch = [render, "-q"]
        first = alternating_medians(args.rounds, [
            ("png", batch + ["-j", "1", "-o", disk_out] + inputs, fresh_folder(disk_out)),
            ("info", batch + ["-j", "1", "--info"] + inputs, None),
            ("png tmpfs", batch + ["-j", "1", "-o", tmpfs_out] + inputs, fresh_folder(tmpfs_out)),
            ("png fast", batch + ["-j", "1", "--png-compression", "fast", "-o", disk_out] + inputs,
             fresh_folder(disk_out)),
        ], cwd=inputs_dir)
        print("batch of %d at -j 1: PNGs to disk %.3f s, --info only %.3f s"
              % (len(inputs), first["png"], first["info"]))
        print("  for comparison, over --info: PNGs to tmpfs %.2f, fast PNGs to disk %.2f"
              % (first["png tmpfs"] / first["info"], first["png fast"] / first["info"]))

        second = alternating_medians(args.rounds, [
            ("one", batch + ["-j", "1", "-o", tmpfs_out] + inputs, fresh_folder(tmpfs_out)),
            ("all", batch + ["-j", str(cores), "-o", tmpfs_out] + inputs, fresh_folder(tmpfs_out)),
        ], cwd=inputs_dir)
        print("PNG batch of %d to tmpfs: -j 1 %.3f s, -j %d %.3f s"
              % (len(inputs), second["one"], cores, second["all"]))

        one_png = os.path.join(one_out, "one.png")
        third = alternating_medians(args.start_rounds, [
            ("file", lambda r: [render, "-q", "-o", one_png, inputs[r % len(games)]], None),
            ("bare", [bare], None),
        ], cwd=inputs_dir)
        print("one file (PNG to tmpfs) %.2f ms, bare QtGui program %.2f ms (median of %d)"
              % (third["file"] * 1e3, third["bare"] * 1e3, args.start_rounds))
        sys.stdout.flush()

        report = subprocess.run([exploder_bench] + saved_games, check=True,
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
            report = subprocess.run([inflate_bench] + newer_games, check=True,
                                    stdout=subprocess.PIPE, text=True).stdout
            sys.stdout.write(report)
            found = re.findall(r"inflate/zlib throughput ratio: ([0-9.]+)", report)
            if not found:
                fail("orvindel-inflate-bench printed no throughput ratio")
            inflate_ratio = float(found[-1])
        else:
            print("batch-bench: no newer saved games at %s; the inflate is not timed" % newer)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(disk_out, ignore_errors=True)

    # Other work on the machine slows the runs unevenly: the load says how much
    # there was.
    print("ratios on %d cores, load average now %.1f (goal in brackets):"
          % (cores, os.getloadavg()[0]))
    print("  PNG batch / --info batch at -j 1:         %6.2f  (2.0 or less)"
          % (first["png"] / first["info"]))
    print("  PNG batch -j %-2d over -j 1 on tmpfs:        %6.2f  (13 or more on 15 cores, "
          "close to the core count on 2)" % (cores, second["one"] / second["all"]))
    print("  one file / bare QtGui program:            %6.2f  (1.5 or less)"
          % (third["file"] / third["bare"]))
    print("  exploder / StormLib throughput:           %6.2f  (3.0)" % exploder_ratio)
    if inflate_ratio is not None:
        print("  inflate / zlib throughput:                %6.2f  (0.5 or more)" % inflate_ratio)


main()

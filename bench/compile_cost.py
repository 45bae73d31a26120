#!/usr/bin/env python3
"""What compiling the C++ core costs, in the C++ compiler's own instructions (callgrind).

  bench/compile_cost.py                 the units build.rs writes, each under callgrind (-j2)
  bench/compile_cost.py --jobs 15       the same built at 15 jobs (the units do not change)
  bench/compile_cost.py --per-source    also every source on its own, with its unit's flags

The derive's crate is built from a clean target directory with CXX set to a wrapper that runs
the compiler under callgrind, so the units, their grouping and their flags are exactly those of
build.rs. Instruction counts of the compiler proper (cc1plus) do not move with the machine's
load, unlike the wall and CPU times of a shared machine; user+sys CPU of the same compiles,
without callgrind, is printed beside them (`--cpu-reps` runs, median). A source on its own
includes its headers again, so the per-source figures add up to more than the units do; they
say where a unit's cost lies.
"""

import argparse
import concurrent.futures
import glob
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WRAPPER = """#!/bin/sh
exec valgrind --tool=callgrind --trace-children=yes --cache-sim=no --branch-sim=no \\
  --callgrind-out-file={out}/callgrind.%p --log-file={out}/valgrind.%p {cxx} "$@"
"""


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if p.returncode != 0:
        sys.exit(f"`{' '.join(cmd)}` failed:\n{p.stderr[-3000:]}")
    return p


def callgrind_runs(out):
    """(command line, instructions) of every process callgrind recorded into `out`."""
    found = []
    for path in glob.glob(os.path.join(out, "callgrind.*")):
        cmd, total = None, None
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("cmd:"):
                    cmd = line[4:].strip()
                elif line.startswith(("summary:", "totals:")):
                    total = int(line.split()[1])
        if cmd is not None and total is not None:
            found.append((cmd, total))
    return found


def build_units(work, cxx, jobs):
    """Builds snagwell-derive with the compiler under callgrind; returns the units build.rs
    wrote (source path, the files it includes, the compile command) and the callgrind runs."""
    out = os.path.join(work, "callgrind")
    os.makedirs(out)
    wrapper = os.path.join(work, "cxx-callgrind")
    with open(wrapper, "w") as f:
        f.write(WRAPPER.format(out=out, cxx=shutil.which(cxx) or cxx))
    os.chmod(wrapper, 0o755)
    target = os.path.join(work, "target")
    env = dict(os.environ, CXX=wrapper, CARGO_TARGET_DIR=target)
    for var in ("RUSTFLAGS", "RUSTC_WRAPPER", "CXXFLAGS"):
        env.pop(var, None)
    run(["cargo", "build", "-q", "--offline", "-p", "snagwell-derive", "-j", str(jobs)],
        cwd=ROOT, env=env)
    units = {}
    for unit in sorted(glob.glob(os.path.join(target, "debug", "build", "snagwell-derive-*",
                                              "out", "snagwell_unit*.cpp"))):
        with open(unit) as f:
            # Each line names a source by its path from the package root.
            files = [os.path.join(ROOT, f) for f in re.findall(r'#include "(.*)"', f.read())]
        units[unit] = files
    if not units:
        sys.exit(f"no snagwell_unit*.cpp below {target}")
    return units, callgrind_runs(out)


def is_compiler_proper(cmd):
    """g++'s cc1plus, or clang's -cc1 run of itself."""
    return "cc1plus" in cmd.split()[0] or " -cc1 " in f" {cmd} "


def compiler_runs(runs, unit):
    """The instructions of the compiler proper compiling `unit`, and the driver's arguments.
    build.rs runs the compiler inside OUT_DIR and names the unit by its file name."""
    name = os.path.basename(unit)
    proper = [n for c, n in runs if name in c.split() and is_compiler_proper(c)]
    driver = [c for c, n in runs if name in c.split() and not is_compiler_proper(c)]
    if len(proper) != 1 or len(driver) != 1:
        sys.exit(f"expected one compile of {unit} under callgrind, found {len(proper)}")
    return proper[0], shlex.split(driver[0])


def cpu_seconds(cmd, reps):
    """Median user+sys CPU seconds of `cmd` and its children over `reps` runs."""
    times = []
    for _ in range(reps):
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"`{' '.join(cmd)}` failed")
        times.append(usage.ru_utime + usage.ru_stime)
    return statistics.median(times)


def callgrind_compile(cmd, out):
    """Instructions of cc1plus compiling `cmd` (a driver command line) under callgrind."""
    os.makedirs(out)
    run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--cache-sim=no",
         f"--callgrind-out-file={out}/callgrind.%p", f"--log-file={out}/valgrind.%p", *cmd])
    return sum(n for c, n in callgrind_runs(out) if is_compiler_proper(c))


def retarget(args, unit, source, obj):
    """The driver's arguments with the unit's source and object replaced by absolute paths, so
    that the command runs from any directory."""
    out = []
    for i, a in enumerate(args):
        if i > 0 and args[i - 1] == "-o":
            out.append(obj)
        else:
            out.append(source if a == os.path.basename(unit) else a)
    return out


def text_bytes(obj):
    p = run(["size", "-A", obj])
    return sum(int(line.split()[1]) for line in p.stdout.splitlines()
               if line.startswith(".text"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=__doc__)
    ap.add_argument("--jobs", type=int, default=2, help="the NUM_JOBS build.rs sees (default 2)")
    ap.add_argument("--cxx", default="c++", help="the compiler (default c++)")
    ap.add_argument("--per-source", action="store_true", help="also each source on its own")
    ap.add_argument("--cpu-reps", type=int, default=3, help="CPU-time runs per compile")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="snagwell-compile-cost-")
    try:
        units, runs = build_units(work, args.cxx, args.jobs)
        total_proper = total_cpu = total_text = 0
        print(f"{'unit':<16} {'level':<5} {'compiler':>10} {'CPU':>7} {'.text':>9}  files")
        per_source = []
        for unit, files in units.items():
            proper, args_ = compiler_runs(runs, unit)
            level = next((a for a in args_ if re.fullmatch(r"-O.*", a)), "?")
            obj = os.path.join(work, os.path.basename(unit) + ".o")
            cmd = retarget(args_, unit, unit, obj)
            cpu = cpu_seconds(cmd, args.cpu_reps)
            text = text_bytes(obj)
            total_proper += proper
            total_cpu += cpu
            total_text += text
            names = [os.path.relpath(f, ROOT) for f in files]
            print(f"{os.path.basename(unit):<16} {level:<5} {proper / 1e6:>9.0f}M "
                  f"{cpu:>6.2f}s {text:>9}  {' '.join(names)}")
            per_source += [(f, unit, args_) for f in files]
        print(f"{'total':<16} {'':<5} {total_proper / 1e6:>9.0f}M {total_cpu:>6.2f}s "
              f"{total_text:>9}")
        if args.per_source:
            print(f"\n{'source':<28} {'compiler':>10} {'CPU':>7} {'.text':>9}")

            def one(i_item):
                i, (source, unit, args_) = i_item
                obj = os.path.join(work, f"source{i}.o")
                cmd = retarget(args_, unit, source, obj)
                count = callgrind_compile(cmd, os.path.join(work, f"source{i}"))
                return source, count, cpu_seconds(cmd, args.cpu_reps), text_bytes(obj)

            with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
                for source, count, cpu, text in pool.map(one, enumerate(per_source)):
                    print(f"{os.path.relpath(source, ROOT):<28} {count / 1e6:>9.0f}M "
                          f"{cpu:>6.2f}s {text:>9}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

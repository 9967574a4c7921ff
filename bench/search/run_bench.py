#!/usr/bin/env python3
"""Times trovix-grep against GNU grep and ripgrep on the same searches over the
Free Pascal sources, in one run, and prints peer time / trovix-grep time for
each (above 1: trovix-grep is faster), with each tool's peak memory.

trovix-grep with one thread (-j1) is compared with rg -j1, trovix-grep with its
default threads (one per core) with rg's default, and grep (one thread) with
trovix-grep's default. Every tool searches the same files (.pas, .pp and .inc
under the tree) with line numbers; the output is read through a pipe and its
lines counted. Peers run with LC_ALL=C, their fastest setting."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

CASES = [
    # name, trovix-grep options and text, options and pattern for grep, for rg
    ("tstringlist, case-insensitive", ["tstringlist"], ["-i", "-F", "tstringlist"], ["-i", "-F", "tstringlist"]),
    ("rare word, case-sensitive", ["-c", "TStringList"], ["-F", "TStringList"], ["-s", "-F", "TStringList"]),
    ("whole word Result", ["-c", "-w", "Result"], ["-w", "-F", "Result"], ["-s", "-w", "-F", "Result"]),
    ("-x Get[A-Z][a-z]", ["-c", "-x", "Get[A-Z][a-z]"], ["Get[A-Z][a-z]"], ["-s", "Get[A-Z][a-z]"]),
    ("-x Inc*?([A-Z] (lazy)", ["-x", "Inc*?([A-Z]"], ["-i", "Inc.*([A-Z]"], ["-i", r"Inc.*\([A-Z]"]),
    ("end (common word)", ["end"], ["-i", "-F", "end"], ["-i", "-F", "end"]),
]
EXTS = ["pas", "pp", "inc"]
TOOLS = ["trovix", "trovix -j1", "grep", "rg", "rg -j1"]


def timed(cmd, env):
    """Wall time, peak resident memory in MB and the output of one run. The
    peak is measured by GNU time: a child forked from this process would count
    this process's own memory in its peak."""
    with tempfile.NamedTemporaryFile() as rss:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name] + cmd, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env)
        elapsed = time.perf_counter() - start
        return elapsed, int(open(rss.name).read().split()[-1]) / 1024.0, proc.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trovix", required=True, help="path of trovix-grep")
    ap.add_argument("--tree", default="/usr/share/fpcsrc/")
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    tree = args.tree if args.tree.endswith("/") else args.tree + "/"
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is needed for the peak memory (Debian package time)")
    if not os.path.isdir(tree):
        sys.exit("no source tree at %s (Debian package fpc-source)" % tree)
    env = dict(os.environ, LC_ALL="C")

    print("searching %s (%s), best of %d rounds; %d cores" % (tree, ";".join(EXTS), args.rounds, os.cpu_count()))
    print("ratios: peer time / trovix-grep time, above 1 = trovix-grep faster")
    print("%-30s %s | %8s %8s %8s | %s" % ("case", " ".join("%15s" % t for t in TOOLS), "grep/t", "rg1/t1",
                                          "rg/t", "matching lines t/g/r"))
    print("%-30s %s |" % ("", " ".join("%15s" % "s    MB" for _ in TOOLS)))
    for name, topts, gopts, ropts in CASES:
        cmds = {
            "trovix": [args.trovix, "-r", "-n", "-d", ";".join(EXTS)] + topts + [tree],
            "trovix -j1": [args.trovix, "-j1", "-r", "-n", "-d", ";".join(EXTS)] + topts + [tree],
            "grep": ["grep", "-r", "-n"] + ["--include=*." + e for e in EXTS] + gopts + [tree],
            "rg": ["rg", "-n", "--no-ignore", "--no-messages"] + ["-g*." + e for e in EXTS] + ropts + [tree],
            "rg -j1": ["rg", "-j1", "-n", "--no-ignore", "--no-messages"] + ["-g*." + e for e in EXTS] + ropts
                      + [tree],
        }
        best = {k: float("inf") for k in cmds}
        peak = {k: 0.0 for k in cmds}
        counts = {}
        for _ in range(args.rounds):
            for k, cmd in cmds.items():  # interleaved, so drift hits all alike
                t, mb, out = timed(cmd, env)
                best[k] = min(best[k], t)
                peak[k] = max(peak[k], mb)
                if k.startswith("trovix"):
                    counts["t"] = sum(1 for line in out.splitlines() if line.startswith(b"  "))
                else:
                    counts[k[0]] = out.count(b"\n")
        cells = " ".join("%7.3f %7.1f" % (best[k], peak[k]) for k in TOOLS)
        print("%-30s %s | %8.2f %8.2f %8.2f | %d/%d/%d" % (
            name, cells, best["grep"] / best["trovix"], best["rg -j1"] / best["trovix -j1"],
            best["rg"] / best["trovix"], counts["t"], counts["g"], counts["r"]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()

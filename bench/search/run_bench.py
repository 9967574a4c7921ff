#!/usr/bin/env python3
"""Times trovix-grep against GNU grep and ripgrep on the same searches over the
Free Pascal sources, in one run, and prints the ratios (below 1: trovix-grep
is faster). Every tool searches the same files (.pas, .pp and .inc under the
tree) with line numbers; output goes to /dev/null. Peers run with LC_ALL=C,
their fastest setting."""
import argparse
import os
import subprocess
import sys
import time

CASES = [
    # name, trovix-grep options and text, grep options and pattern, rg options and pattern
    ("plain", ["-c", "TStringList"], ["-F", "TStringList"], ["-s", "-F", "TStringList"]),
    ("case-insensitive", ["writeln"], ["-i", "-F", "writeln"], ["-i", "-F", "writeln"]),
    ("whole words", ["-c", "-w", "Result"], ["-w", "-F", "Result"], ["-s", "-w", "-F", "Result"]),
    ("expression with a class", ["-c", "-x", "Get[A-Z][a-z]"], ["Get[A-Z][a-z]"], ["-s", "Get[A-Z][a-z]"]),
]
EXTS = ["pas", "pp", "inc"]


def timed(cmd, env):
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start, proc.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trovix", required=True, help="path of trovix-grep")
    ap.add_argument("--tree", default="/usr/share/fpcsrc/")
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    tree = args.tree if args.tree.endswith("/") else args.tree + "/"
    if not os.path.isdir(tree):
        sys.exit("no source tree at %s (Debian package fpc-source)" % tree)
    env = dict(os.environ, LC_ALL="C")

    print("searching %s (%s), best of %d rounds" % (tree, ";".join(EXTS), args.rounds))
    print("%-24s %9s %9s %9s %11s %11s %s" % ("case", "trovix", "grep", "rg", "trovix/grep", "trovix/rg",
                                             "matching lines t/g/r"))
    worst = 0.0
    for name, topts, gopts, ropts in CASES:
        cmds = {
            "trovix": [args.trovix, "-r", "-d", ";".join(EXTS)] + topts + [tree],
            "grep": ["grep", "-r", "-n"] + ["--include=*." + e for e in EXTS] + gopts + [tree],
            "rg": ["rg", "-j1", "-n", "--no-ignore", "--no-messages"] + ["-g*." + e for e in EXTS] + ropts + [tree],
        }
        best = {k: float("inf") for k in cmds}
        counts = {}
        for _ in range(args.rounds):
            for k, cmd in cmds.items():  # interleaved, so drift hits all alike
                t, out = timed(cmd, env)
                best[k] = min(best[k], t)
                if k == "trovix":
                    counts[k] = sum(1 for line in out.splitlines() if line.startswith(b"  "))
                else:
                    counts[k] = out.count(b"\n")
        rg, rr = best["trovix"] / best["grep"], best["trovix"] / best["rg"]
        worst = max(worst, rg)
        print("%-24s %8.3fs %8.3fs %8.3fs %11.2f %11.2f %d/%d/%d" % (
            name, best["trovix"], best["grep"], best["rg"], rg, rr, counts["trovix"], counts["grep"], counts["rg"]))
    print("worst trovix/grep ratio: %.2f (target: at most 1.00)" % worst)


if __name__ == "__main__":
    main()

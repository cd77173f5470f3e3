#!/usr/bin/env python3
"""Writes the console input of one centro run: the node count, the two
answers (and a file name when a report is asked for), N x N costs and the
line for the final pause.

    make_input.py N {int,dec} [--report NAME] [--seed S]

int: whole costs 1..999 (diagonal 0); dec: costs with two decimals,
0.01..999.99 (diagonal 0).
"""
import argparse
import random
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("n", type=int)
    parser.add_argument("kind", choices=("int", "dec"))
    parser.add_argument("--report", metavar="NAME")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = [str(args.n)]
    if args.report is not None:
        out += ["si", args.report]
    else:
        out.append("no")
    out.append("no")
    for i in range(args.n):
        for j in range(args.n):
            if i == j:
                out.append("0")
            elif args.kind == "int":
                out.append(str(rng.randint(1, 999)))
            else:
                cents = rng.randint(1, 99999)
                out.append("%d.%02d" % (cents // 100, cents % 100))
    out.append("")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

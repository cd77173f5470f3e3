#!/usr/bin/env python3
"""Fails when a program holds an x87 instruction.

    no_x87_instructions.py OBJDUMP PROGRAM CONTROL

Disassembles PROGRAM with `OBJDUMP -d` and lists every instruction of the
x87 unit in it: in the AT&T syntax that objdump writes, every x87 mnemonic
begins with "f" (fld, fstp, fild, fistp, fisttp, fadd, fmul, fdiv, fsub,
fcom, fucomi, fchs, fxch, fnstcw, fldcw, fnclex, fcmov, ...) and none of the
other instruction sets' mnemonics does, "fxsave" and "fxrstor" included,
which save the x87 state; "wait" is the x87's too. Prefixes written as words
before a mnemonic ("rep", "lock", "data16", "cs", "notrack", ...) are
skipped. CONTROL, a program known to use the x87 unit, must show some, so
that a disassembly the check cannot read does not pass unnoticed.
"""
import subprocess
import sys

PREFIXES = {
    "rep", "repz", "repe", "repnz", "repne", "lock", "data16", "data32", "addr32", "addr16",
    "notrack", "bnd", "xacquire", "xrelease", "cs", "ds", "es", "fs", "gs", "ss", "rex", "rex.w",
    "rex.b", "rex.x", "rex.r", "rex.wb", "rex.wx", "rex.wr", "rex.wxb", "rex.wrb", "rex.wrx", "rex.wrxb",
}


def x87_instructions(objdump, program):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program], check=True,
                             capture_output=True, text=True).stdout
    found = []
    function = "?"
    for line in listing.splitlines():
        if line.endswith(">:"):
            function = line.split("<", 1)[-1][:-2]
            continue
        fields = line.split("\t")
        if len(fields) < 2 or not fields[0].strip().endswith(":"):
            continue
        words = fields[1].split()
        while words and words[0] in PREFIXES:
            words.pop(0)
        if not words:
            continue
        mnemonic = words[0]
        if mnemonic.startswith("f") or mnemonic in ("wait", "fwait"):
            found.append("%s %s in %s" % (fields[0].strip(), fields[1].strip(), function))
    return found


def main():
    objdump, program, control = sys.argv[1:4]
    if not x87_instructions(objdump, control):
        print("no x87 instruction found in %s, which has some: the disassembly was not read" % control)
        return 1
    found = x87_instructions(objdump, program)
    for line in found[:40]:
        print(line)
    if found:
        print("%d x87 instructions in %s" % (len(found), program))
        return 1
    print("no x87 instruction in %s" % program)
    return 0


if __name__ == "__main__":
    sys.exit(main())

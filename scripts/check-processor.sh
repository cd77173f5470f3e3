#!/bin/sh
# Stops with a message on a machine whose processor is a 32-bit one: centro
# is built for 64-bit targets only (its costs are IEEE doubles, and its
# extended arithmetic is done by the x87 unit on x86-64 and on integers
# everywhere else). Every other processor goes on to the configuration,
# which checks the target itself.
machine=$(uname -m)
case $machine in
  i?86 | armv[1-7]* | arm | armel | armhf | mips | mipsel | ppc | powerpc | s390 | sparc | riscv32 | m68k | sh*)
    echo "centro: this machine's processor is $machine, a 32-bit one; centro is built for 64-bit processors only" >&2
    exit 1 ;;
esac
exit 0

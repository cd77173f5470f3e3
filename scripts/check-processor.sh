#!/bin/sh
# Stops with a message on a machine that cannot build centro: its costs are
# added with the 64-bit significand of the x87 extended format, which only
# x86-64 processors have among those GCC and Clang build for.
machine=$(uname -m)
case $machine in
  x86_64 | amd64) exit 0 ;;
esac
echo "centro: this machine's processor is $machine; centro needs x86-64, whose x87 extended format (64-bit significand) its cost arithmetic relies on" >&2
exit 1

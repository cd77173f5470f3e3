"""Starting centro, and the expected texts of a run worked out independently.

Every test starts the tool through `command()` / `run()` here, so that another
build (for instance one started through an emulator) needs changes in this
module only:

  CENTRO           path of the built executable (required)
  CENTRO_EMULATOR  optional words put before it, e.g. "wine"
  CENTRO_PLATFORM  "posix" (default), "windows", or "wasi" (the WebAssembly
                   module, started by its runtime as CENTRO_EMULATOR; its
                   error numbers are Linux's)
  CENTRO_FIXTURES  folder of the fixture transcripts and reports

The expected texts come from the rules of the dialogue, the screens and the
report, with the arithmetic done exactly (fractions.Fraction) and rounded as
the tool must round: every addition to a 64-bit significand, then to a double.
"""

import os
import shlex
import shutil
import sys
import subprocess
import unittest
from fractions import Fraction

PLATFORM = os.environ.get("CENTRO_PLATFORM", "posix")
if PLATFORM not in ("posix", "windows", "wasi"):
    raise RuntimeError("CENTRO_PLATFORM must be posix, windows or wasi, not %r" % PLATFORM)

FIXTURES = os.environ.get(
    "CENTRO_FIXTURES",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "fixtures"))

# How long a run may take before the test fails instead of hanging.
TIMEOUT = 60


def emulator():
    """The words of the emulator that runs the tool, if any."""
    return shlex.split(os.environ.get("CENTRO_EMULATOR", ""))


def user_mode_qemu():
    """Whether the tool runs under qemu's user-mode emulation: then the
    emulator, not the system, lays out the tool's address space."""
    words = emulator()
    return bool(words) and os.path.basename(words[0]).startswith("qemu-")


def command(emulator_options=()):
    """The words that start the tool; `emulator_options` go to the
    emulator, before the program."""
    path = os.environ.get("CENTRO")
    if not path:
        raise unittest.SkipTest("CENTRO is not set to the built executable")
    return emulator() + list(emulator_options) + [os.path.abspath(path)]


# The unprivileged user (and group) as which root runs the tool where a test
# needs the system to refuse something.
NOBODY = 65534


def unreachable_for(user, group, cwd):
    """Why the tool cannot be started as `user` and `group` in the folder
    `cwd` through its runner, or None when it can. Every file that the start
    names (the emulator and the files and folders it is given, the tool
    itself) must be readable by that user, the program started executable,
    and every folder on their paths, and `cwd`, searchable. This is asked
    before the run, not read from it, because a runner reports a refusal in
    its own way: the system refuses to start a program, but qemu's user-mode
    emulator, once started, ends with status 1 and no word when it cannot
    open the program, which a run cannot tell from an answer of the tool."""
    words = command()
    first = words[0] if os.path.isabs(words[0]) else (shutil.which(words[0]) or words[0])
    paths = [(first, "x"), (first, "r")] + [(w, "r") for w in words[1:] if os.path.isabs(w) and os.path.exists(w)]
    paths.append((os.path.abspath(cwd), "x"))
    # The system's own test of access, made as that user; for a folder -x
    # is search.
    script = ('while [ $# -gt 0 ]; do '
              'if [ -d "$2" ]; then need=x; else need=$1; fi; '
              '[ -"$need" "$2" ] || { echo "$2"; exit 1; }; shift 2; done')
    arguments = [part for path, need in paths for part in (need, path)]
    try:
        checked = subprocess.run(["/bin/sh", "-c", script, "sh"] + arguments,
                                 user=user, group=group, extra_groups=[], cwd="/",
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    except OSError as e:
        return "cannot run a program as user %d: %s" % (user, e)
    if checked.returncode != 0:
        where = checked.stdout.decode(errors="replace").strip()
        return "user %d cannot reach %s (it, or a folder on its path, is closed to that user)" % (user, where)
    return None


def target_byte_order():
    """The byte order of the machine the tool is built for, "little" or
    "big", read from its ELF header (the machine running the tests when the
    executable is not an ELF file)."""
    path = os.environ.get("CENTRO")
    if path:
        with open(path, "rb") as f:
            header = f.read(6)
        if header[:4] == b"\x7fELF":
            return "big" if header[5] == 2 else "little"
    return sys.byteorder


def address_space_limit(size):
    """How to start the tool with at most `size` bytes of address space, as
    keyword arguments of start(). Natively a limit set with setrlimit in the
    child; under qemu's user-mode emulation, whose own process reserves far
    more address space for the emulated program than that, the emulator's
    own bound on the program's address space (-R), which the program meets
    as the system's refusal of memory, as natively."""
    if user_mode_qemu():
        return {"emulator_options": ["-R", str(size)]}

    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return {"preexec_fn": limit}


def posix_only(why):
    """Skips a test that needs something only a POSIX build meets (a
    terminal, /dev/full, a tmpfs, a locale made with localedef)."""
    return unittest.skipIf(PLATFORM == "windows", "POSIX build only, needs " + why)


def native_only(why):
    """Skips a test that the WebAssembly module cannot meet: it reaches the
    system only through its runtime, and only the folder it is started in."""
    return unittest.skipIf(PLATFORM == "wasi", "not for the WebAssembly module: " + why)


def posix_host(why):
    """Skips a test whose set-up needs the machine running the tests to be
    POSIX (whatever build is under test)."""
    return unittest.skipUnless(os.name == "posix", "needs a POSIX test machine for " + why)


_LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_CTYPE", "LOCPATH")


def environment(extra=None):
    """The environment of a run: the caller's, with no locale setting (so
    costs are written with ".") unless `extra` gives one."""
    env = {k: v for k, v in os.environ.items()
           if k not in _LOCALE_VARIABLES and not k.startswith("LC_")}
    # A sanitized build must be able to report a refused allocation as a
    # failure, and the process ends without freeing what it holds.
    env.setdefault("ASAN_OPTIONS", "allocator_may_return_null=1:detect_leaks=0")
    env.update(extra or {})
    return env


class Result:
    def __init__(self, returncode, stdout):
        self.returncode = returncode
        self.stdout = stdout


# What Wine prints when one of its processes loses its server while
# starting: the program never ran, so the run may be made again.
_EMULATOR_START_FAILURE = b"wine client error"


def run(stdin=b"", *, cwd=None, env=None, stdout=subprocess.PIPE, **popen_args):
    """Runs the tool to its end with `stdin` (bytes, or an open file) and
    returns its exit status and standard output bytes."""
    feed = isinstance(stdin, (bytes, bytearray))
    # The tool itself writes nothing to standard error; under an emulator
    # it is read to tell a failed start of the emulator from a run.
    retry = feed and stdout == subprocess.PIPE and bool(os.environ.get("CENTRO_EMULATOR"))
    for attempt in range(3):
        process = subprocess.Popen(
            command(), stdin=subprocess.PIPE if feed else stdin, stdout=stdout,
            stderr=subprocess.PIPE if retry else None,
            cwd=cwd, env=environment(env), **popen_args)
        try:
            out, err = process.communicate(stdin if feed else None, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise AssertionError("the run did not end within %d s" % TIMEOUT)
        if not retry:
            break
        sys.stderr.buffer.write(err)
        if not (out == b"" and _EMULATOR_START_FAILURE in err):
            break
    return Result(process.returncode, out)


def start(*, stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=None, env=None,
          emulator_options=(), **popen_args):
    """Starts the tool and leaves the conversation to the caller."""
    return subprocess.Popen(command(emulator_options), stdin=stdin, stdout=stdout, cwd=cwd,
                            env=environment(env), **popen_args)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def fixture_costs(name):
    """The cost tokens of a fixture input written one answer per line."""
    lines = fixture(name).decode("ascii").split("\n")
    n = int(lines[0])
    first = 2 + (lines[1] == "si") + 1
    cells = lines[first:first + n * n]
    return [cells[i * n:(i + 1) * n] for i in range(n)]


# ---------------------------------------------------------------------------
# Run-stop messages. The location names the check that failed; the codes
# are read from the tool's own list of its check sites, so that they are
# never copied here: kNodeCountRead is "node_count_read".

_LOCATIONS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                 os.pardir, "src", "run", "locations.h")


def _read_locations(path):
    import re
    with open(path, encoding="ascii") as f:
        text = f.read()
    codes = {}
    for name, value in re.findall(r"constexpr std::uint32_t k(\w+) = (0x[0-9A-Fa-f]+);", text):
        snake = re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()
        codes[snake] = int(value, 16)
    if len(set(codes.values())) != len(codes):
        raise RuntimeError("two check sites share a location code in " + path)
    return codes


LOCATION = _read_locations(_LOCATIONS_SOURCE)


def stop_message(error, location):
    """The run-stop line: number right-aligned in three, eight hex digits."""
    return b"Runtime error %3d at %08X\r\n" % (error, LOCATION[location])


# ---------------------------------------------------------------------------
# Exact arithmetic.

class BeyondRange(Exception):
    """A result whose magnitude exceeds the largest double."""


class CannotWrite(Exception):
    """A value that no cost text can show."""


_DOUBLE_MAX = Fraction((2 ** 53 - 1) * 2 ** 971)


def _round_binary(q, bits, min_exponent=None):
    """q rounded to `bits` significant bits, ties to even; with
    `min_exponent`, no bit below 2**min_exponent (denormals)."""
    if q == 0:
        return Fraction(0)
    negative = q < 0
    a = -q if negative else q
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    quantum = e - (bits - 1)
    if min_exponent is not None and quantum < min_exponent:
        quantum = min_exponent
    r = round(a / Fraction(2) ** quantum) * Fraction(2) ** quantum
    return -r if negative else r


def to_extended(q):
    return _round_binary(q, 64)


def to_double(q):
    r = _round_binary(q, 53, -1074)
    if abs(r) > _DOUBLE_MAX:
        raise BeyondRange(q)
    return r


def add(a, b):
    """An addition of two doubles as the tool stores it: rounded to the
    64-bit significand, then to a double."""
    return to_double(to_extended(a + b))


def read_cost(token):
    """A typed cost as the tool stores it: the digits gathered exactly, scaled
    by a power of ten that has an exact extended value (|p| <= 27), rounded to
    the 64-bit significand and then to a double."""
    text = token.lower()
    negative = text.startswith("-")
    text = text.lstrip("+-")
    mantissa, _, exponent = text.partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = int(whole + fraction or "0")
    p = int(exponent or "0") - len(fraction)
    assert digits < 2 ** 64 and abs(p) <= 27, "outside what this model covers: " + token
    scaled = to_extended(digits * Fraction(10) ** p)
    value = to_double(scaled)
    return -value if negative else value


_LARGEST_COUNT = 2 ** 63 - 1


def format_cost(x, separator="."):
    """The cost text: the ten-thousandths of x exactly, rounded half to even,
    trailing zeros of the fraction dropped."""
    count = round(x * 10000)
    if abs(count) > _LARGEST_COUNT:
        raise CannotWrite(x)
    text = "-" if count < 0 else ""
    whole, rest = divmod(abs(count), 10000)
    text += str(whole)
    if rest:
        text += separator + ("%04d" % rest).rstrip("0")
    return text


class Network:
    """The whole computation of one run on a typed matrix of cost tokens."""

    def __init__(self, tokens):
        self.n = len(tokens)
        self.typed = [[read_cost(t) for t in row] for row in tokens]
        m = [row[:] for row in self.typed]
        self.after_pivot = []
        for k in range(self.n):
            for i in range(self.n):
                if i == k:
                    continue
                for j in range(self.n):
                    if j == k:
                        continue
                    path = add(m[i][k], m[k][j])
                    if m[i][j] > path:
                        m[i][j] = path
            self.after_pivot.append([row[:] for row in m])
        self.final = m
        self.row_sums = []
        for i in range(self.n):
            s = Fraction(0)
            for j in range(self.n):
                s = add(s, m[i][j])
            self.row_sums.append(s)
        self.column_sums = []
        for j in range(self.n):
            s = Fraction(0)
            for i in range(self.n):
                s = add(s, m[i][j])
            self.column_sums.append(s)
        best = add(self.row_sums[0], self.column_sums[0])
        self.centre = 0
        for i in range(1, self.n):
            total = add(self.row_sums[i], self.column_sums[i])
            if total < best:
                best, self.centre = total, i


# ---------------------------------------------------------------------------
# Lines of the screens and of the report, as text without line ends. Each is
# a generator, so that a value that cannot be written stops it exactly before
# the line that holds it.

RULE = "+" + "-" * 56 + "+"
BANNER = ["", RULE, "|         Ricerca centro di distribuzione    30-11-2009  |", RULE,
          "|" + " " * 56 + "|", "|  Realizzato da Tormelbrandocatellimurzon    582940     |", RULE,
          "", ""]


def matrix_lines(m, sep):
    for row in m:
        yield "".join("\t" + format_cost(x, sep) for x in row)


def pivot_block(net, k, sep):
    yield ""
    yield "Nodo in esame :%d" % (k + 1)
    yield ""
    yield from matrix_lines(net.after_pivot[k], sep)


def final_section(net, sep):
    yield ""
    yield "Matrice dei minimi Costi"
    yield ""
    for row, total in zip(net.final, net.row_sums):
        yield "".join("\t" + format_cost(x, sep) for x in row) + "\t : " + format_cost(total, sep)
    yield ""
    yield "".join("\t" + format_cost(x, sep) for x in net.column_sums)
    yield ""
    yield "Centro di distribuzione da mettere nel nodo : %d" % (net.centre + 1)


def opening_section(net, sep):
    yield from BANNER
    yield "Nodi : %d" % net.n
    yield ""
    yield "Matrice costi iniziale"
    yield ""
    yield from matrix_lines(net.typed, sep)
    yield ""
    yield "*" * 30 + "ITERAZIONI" + "*" * 10
    yield ""


def report_sections(net, sep="."):
    """The report in the order it is written, as (the check that covers the
    section, generator of its lines)."""
    yield "results_open", opening_section(net, sep)
    for k in range(net.n):
        yield "results_pivot_block", pivot_block(net, k, sep)
    yield "results_closing", final_section(net, sep)


def report_lines(net, sep="."):
    for _, lines in report_sections(net, sep):
        yield from lines


def as_bytes(lines):
    return b"".join(line.encode("utf-8") + b"\r\n" for line in lines)


def bytes_until_failure(lines):
    """The bytes of the lines handed over before the first value that cannot
    be written."""
    done = []
    try:
        for line in lines:
            done.append(line)
    except CannotWrite:
        return as_bytes(done)
    raise AssertionError("every value of these lines can be written")


def report(net, sep="."):
    return as_bytes(report_lines(net, sep))


DIALOGUE_PROMPTS = b"Nodi : Salvare i risultati su file (si/no) : "


def questions_text(save=False):
    """Console bytes from the banner up to the second question."""
    return (as_bytes(BANNER) + DIALOGUE_PROMPTS + (b"NomeFile : " if save else b"")
            + b"Mostrare passaggi intermedi (si/no) : ")


def entry_text(n, save=False, cells=None):
    """Console bytes from the banner up to the last cost prompt asked (`cells`
    prompts, all N x N by default)."""
    prompts = (b" Costo[%d,%d] : " % (cell // n + 1, cell % n + 1)
               for cell in range(n * n if cells is None else cells))
    return questions_text(save) + b"\r\nMatrice dei Costi\r\n\r\n" + b"".join(prompts)


def console_lines_after_entry(net, steps=False, sep="."):
    if steps:
        for k in range(net.n):
            yield from pivot_block(net, k, sep)
    yield from final_section(net, sep)


def console_output(net, save=False, steps=False, sep="."):
    """The whole standard output of a run that ends normally."""
    return entry_text(net.n, save) + as_bytes(console_lines_after_entry(net, steps, sep))


def dialogue(n, costs, first="no", name=None, second="no", pause="\n"):
    """Input bytes for a whole run: every answer on its own line."""
    lines = [str(n), first] + ([name] if first == "si" else []) + [second]
    lines += [str(c) for row in costs for c in row]
    return ("\n".join(lines) + "\n" + pause).encode("utf-8")

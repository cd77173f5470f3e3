#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/.

The seeds are the end-to-end fixtures' inputs and small hand-made inputs
for the rules each target checks, each wrapped in the target's header (see
the comment at the top of each fuzz_*.cpp). Run it again after changing a
header layout or adding a seed; the files it writes are kept in the
repository.
"""
import math
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent / "fixtures"
CORPUS = HERE / "corpus"

WHOLE, REAL, LINE, SKIP = 0, 1, 2, 3


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def fixture_inputs():
    return {path.stem: path.read_bytes() for path in sorted(FIXTURES.glob("*.in"))}


# --- the console reader -----------------------------------------------------

def reader_seed(text, operations, read_limit=0, fault_nth=0, persistent=False):
    assert len(operations) < 128
    header = bytes([read_limit, fault_nth, len(operations) | (0x80 if persistent else 0)])
    return header + bytes(operations) + text


def dialogue_operations(text):
    """The reads a run makes for this input: node count, answers, costs, pause."""
    lines = text.split(b"\n")
    count = int(lines[0].strip() or b"0")
    operations = [WHOLE, SKIP, LINE, SKIP]
    if lines[1].strip(b"\r") == b"si":
        operations += [LINE, SKIP]
    operations += [LINE, SKIP]
    operations += [REAL, SKIP] * (count * count)
    operations += [SKIP]
    return operations


def reader_seeds():
    for name, text in fixture_inputs().items():
        write("console_input", name, reader_seed(text, dialogue_operations(text)))
        write("console_input", name + "_reads_of_7", reader_seed(text, dialogue_operations(text), read_limit=7))
    counts = b"  12  \n$A 0xA xA +10 $FFFFFFFF -2147483648 2147483648 -$10 3.0 1e1 3x 0x $ - +-1\n"
    write("console_input", "whole_numbers", reader_seed(counts, [WHOLE] * 15 + [SKIP]))
    write("console_input", "whole_token_of_33_bytes", reader_seed(b"0" * 32 + b"5\n7\n", [WHOLE, SKIP, WHOLE]))
    reals = (b"1.5 .5 5. -2.5e-1 1E3 . e3 e 1e 1e+ 1.2.3 1e-400 1e6000 0e6000 1,5 -0 +.e7 "
             b"1e999999999 1e0000000001 1e1234567890 -1e-5000 123456789012345678901234567890e-30\n")
    write("console_input", "reals", reader_seed(reals, [REAL] * 22 + [SKIP]))
    write("console_input", "real_token_of_70_bytes",
          reader_seed(b"0." + b"1234567890" * 7 + b"\n2\n", [REAL, SKIP, REAL]))
    write("console_input", "real_digits_beyond_64_bits",
          reader_seed(b"18446744073709551617 9007199254740993 4.9406564584124654e-324 1.7976931348623159e308\n",
                      [REAL] * 4))
    lines = b"s\ri\nsi\r\n si\n\x1a\ns\x1ai\nlast"
    write("console_input", "line_texts", reader_seed(lines, [LINE, SKIP] * 7))
    write("console_input", "ctrl_z_after_a_number", reader_seed(b"1\x1a" b"2\nsi\n", [WHOLE, SKIP, LINE, SKIP, LINE]))
    write("console_input", "line_end_across_blocks",
          reader_seed(b"a" * 127 + b"\r\nb" + b" " * 125 + b"\r\n", [LINE, SKIP, LINE, SKIP, LINE]))
    long_line = bytes(range(33, 127)) * 4 + b"\n9\n"
    write("console_input", "line_longer_than_kept", reader_seed(long_line, [LINE, SKIP, WHOLE]))
    dialogue = fixture_inputs()["report_fractions"]
    write("console_input", "read_fault_once", reader_seed(dialogue, dialogue_operations(dialogue), 16, 3))
    write("console_input", "read_fault_persistent",
          reader_seed(dialogue, dialogue_operations(dialogue), 5, 4, persistent=True))
    write("console_input", "errors_not_taken", reader_seed(b"x 1 y\n", [WHOLE | 4, WHOLE | 4, WHOLE | 4, SKIP]))


# --- cost texts -------------------------------------------------------------

def raw(value):
    return b"\x00" + struct.pack("<d", value)


def raw_bits(bits):
    return b"\x00" + struct.pack("<Q", bits)


def near(count, shift=2, half=False, step=0):
    """A record of the structured kind: count ten-thousandths (plus a half),
    moved by `step` units in the last place; the shift keeps the step's two
    bits out of the count."""
    assert shift >= 2
    mode = 1 | (shift << 1) | (0x80 if half else 0)
    raw_count = ((count << shift) & ((1 << 64) - 1)) | (step + 1)
    return bytes([mode]) + struct.pack("<Q", raw_count)


def format_seeds():
    examples = [0.0, -0.0, 5.0, 2.5, -3.25, 0.5, 1000000.0, 1234567.125, 12345678.9, 1 / 3, -2 / 3,
                0.0001, 0.00001, -0.00004, 0.03125, 0.09375, -0.03125, 0.00005, 0.00015, 100.00005,
                999999.99995, 0.1 + 0.2, 922337203685477.5, -922337203685477.5]
    write("format_cost", "worked_examples", b"".join(raw(v) for v in examples))
    limits = [922337203685477.625, -922337203685477.625, 1e15, math.inf, -math.inf, math.nan,
              5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308]
    write("format_cost", "limits", b"".join(raw(v) for v in limits) + raw_bits(0x7FF8000000000001))
    write("format_cost", "halfway_counts",
          b"".join(near(c, half=True, step=s) for c in (0, 1, 312, 937, -313, 99999999) for s in (-1, 0, 1)))
    write("format_cost", "whole_counts_at_scales",
          b"".join(near(c, shift=sh) for c, sh in ((1, 2), (9999, 2), (1 << 20, 20), (-7, 3), (1 << 40, 22))))


# --- the pivot pass ---------------------------------------------------------

def pivot_seeds():
    example = [0, 1, 9, 9, 0, 1, 9, 9, 0]
    write("pivot_pass", "detour_example_all_pivots",
          bytes([2, 3, 0]) + b"".join(struct.pack("<d", v) for v in example))
    write("pivot_pass", "detour_example_pivot_2",
          bytes([2, 1, 0]) + b"".join(struct.pack("<d", v) for v in example))
    palette = [0.0, 0.1, 2.5, 1e15, -1.0, 1e308, 3.3333]
    cells = bytes((i * 7 + i // 5) % len(palette) for i in range(20 * 20))
    write("pivot_pass", "palette_20_nodes",
          bytes([19, 20, 1 | ((len(palette) - 1) << 2)]) + b"".join(struct.pack("<d", v) for v in palette) + cells)
    def small(n, scale, pivot):
        values = b"".join(struct.pack("<h", (i * 2654435761 >> 7) % 20000 - 5000) for i in range(n * n))
        return bytes([n - 1, pivot, 2, scale & 0xFF]) + values
    write("pivot_pass", "two_decimals_17_nodes", small(17, -1, 17))
    write("pivot_pass", "whole_costs_33_nodes", small(33, 0, 5))
    write("pivot_pass", "near_the_top_9_nodes", small(9, 126, 9))
    write("pivot_pass", "denormals_8_nodes", small(8, -131, 3))
    write("pivot_pass", "two_decimals_72_nodes", small(72, -1, 40))


# --- the extended arithmetic ------------------------------------------------

MULTIPLY, DIVIDE, ADD, TIMES_TEN, TO_DOUBLE, FROM_DOUBLE, TWICE_ROUNDED, COMPARE, FROM_WHOLE = range(9)


def extended(significand, exponent, negative=False):
    """An extended operand: the significand, then sign and biased exponent."""
    return struct.pack("<QH", significand, exponent | (0x8000 if negative else 0))


def double_bits(value):
    return struct.pack("<d", value)


def extended_seeds():
    one = extended(1 << 63, 16383)
    ones = extended((1 << 64) - 1, 16383)
    smallest_normal = extended(1 << 63, 1)
    denormal = extended(1, 0)
    pseudo_denormal = extended(1 << 63, 0)
    largest = extended((1 << 64) - 1, 0x7FFE)
    infinity = extended(1 << 63, 0x7FFF)
    ten_to_512 = extended(0xE319A0AEA60E91C7, 16383 + 1637 + 63)
    operations = {
        # 1 + 2^-64 and 1 + 3 * 2^-64: ties to even at the last place.
        "sums_at_a_tie": bytes([ADD]) + one + extended(1 << 63, 16383 - 64)
                         + bytes([ADD]) + extended((1 << 63) | 1, 16383) + extended(1 << 63, 16383 - 64),
        "cancellation": bytes([ADD]) + ones + extended((1 << 64) - 1, 16383, True),
        "products_into_the_denormals": bytes([MULTIPLY]) + smallest_normal + extended(3 << 62, 16382)
                                       + bytes([MULTIPLY]) + denormal + ones,
        "products_to_infinity": bytes([MULTIPLY]) + largest + extended(1 << 63, 16384)
                                + bytes([MULTIPLY]) + infinity + extended(0, 0),
        "quotients": bytes([DIVIDE]) + one + extended(0xC000000000000000, 16384)
                     + bytes([DIVIDE]) + one + extended(0, 0) + bytes([DIVIDE]) + smallest_normal + ten_to_512,
        "gathering": bytes([TIMES_TEN]) + extended(0xFFFFFFFFFFFFFFFF, 16383 + 63) + bytes([9]),
        "to_double_at_the_edges": bytes([TO_DOUBLE]) + extended((1 << 63) | 0x400, 16383)
                                  + bytes([TO_DOUBLE]) + extended((1 << 64) - 1, 16383 + 1023)
                                  + bytes([TO_DOUBLE]) + extended(1 << 63, 16383 - 1075)
                                  + bytes([TO_DOUBLE]) + pseudo_denormal,
        "from_double": bytes([FROM_DOUBLE]) + double_bits(5e-324) + bytes([FROM_DOUBLE]) + double_bits(-math.inf),
        "twice_rounded_sums": bytes([TWICE_ROUNDED]) + double_bits(1.0) + double_bits(2.0 ** -53 + 2.0 ** -105)
                              + bytes([TWICE_ROUNDED]) + double_bits(1.7976931348623157e308)
                              + double_bits(2.0 ** 970 - 2.0 ** 917),
        "comparisons": bytes([COMPARE]) + pseudo_denormal + smallest_normal
                       + bytes([COMPARE]) + extended(0, 0) + extended(0, 0, True),
        "whole_numbers": bytes([FROM_WHOLE]) + struct.pack("<Q", (1 << 64) - 1),
    }
    for name, data in operations.items():
        write("extended", name, b"\x00" + data)
    tokens = {
        "token_tie_when_stored": b"9007199254740993",
        "token_gathered_past_64_bits": b"18446744073709551617",
        "token_extended_denormal": b"3.6e-4951",
        "token_near_the_extended_maximum": b"1.18973149535723176509e4932",
        "token_differs_from_correct_rounding": b"304.957414",
        "token_two_decimals": b"-1234.56",
    }
    for name, token in tokens.items():
        write("extended", name, b"\x01" + token)


# --- the whole run ----------------------------------------------------------

READ, WRITE, CREATE, CLOSE, ALLOCATE = 1, 2, 3, 4, 5
DISK, DEVICE_FILE, PIPE_FILE, UNKNOWN_FILE = 0, 1, 2, 3


def run_seed(text, fault=0, nth=1, persistent=False, device=False, separator=0, file_kind=DISK, read_limit=0):
    nth -= 1
    flags = (1 if persistent else 0) | (2 if device else 0) | (separator << 2) | (file_kind << 4)
    return bytes([fault, nth & 0xFF, nth >> 8, flags, read_limit]) + text


def run_seeds():
    inputs = fixture_inputs()
    for name, text in inputs.items():
        write("whole_run", name, run_seed(text))
        write("whole_run", name + "_on_a_device_comma", run_seed(text, device=True, separator=1))
    report = inputs["report_fractions"]
    write("whole_run", "write_fault_3", run_seed(report, WRITE, 3))
    write("whole_run", "write_fault_node_count_prompt", run_seed(report, WRITE, 10, device=True))
    write("whole_run", "write_fault_report_closing", run_seed(report, WRITE, 13))
    write("whole_run", "write_fault_final_screen", run_seed(report, WRITE, 15))
    write("whole_run", "write_fault_persistent_device", run_seed(report, WRITE, 40, persistent=True, device=True))
    write("whole_run", "read_fault_5_short_reads", run_seed(report, READ, 5, read_limit=3))
    write("whole_run", "create_fault", run_seed(report, CREATE, 1))
    write("whole_run", "close_fault", run_seed(report, CLOSE, 1, file_kind=PIPE_FILE))
    write("whole_run", "unknown_file_kind", run_seed(report, file_kind=UNKNOWN_FILE))
    write("whole_run", "report_on_a_device", run_seed(report, WRITE, 30, file_kind=DEVICE_FILE, separator=2))
    for nth in (1, 2, 4):
        write("whole_run", "allocate_fault_%d" % nth, run_seed(inputs["console_detour_steps"], ALLOCATE, nth))
    hand_made = {
        "node_count_zero": b"0\nno\nno\n",
        "node_count_negative": b"-1\nno\nno\n",
        "node_count_too_large_for_memory": b"100\nno\nno\n",
        "node_count_largest": b"2147483647\nno\nno\n",
        "malformed_cost": b"1\nno\nno\nabc\n\n",
        "cost_beyond_double": b"1\nno\nno\n1e6000\n",
        "cost_cannot_be_written": b"1\nno\nno\n1e15\n\n",
        "sums_overflow": b"2\nno\nsi\n1e308\n1e308\n1e308\n1e308\n\n",
        "file_name_too_long": b"1\nsi\n" + b"n" * 300 + b"\nno\n1\n\n",
        "file_name_with_nul": b"1\nsi\na\x00b\nno\n1\n\n",
        "input_ends_early": b"2\nsi\nr\nsi\n1\n",
        "ctrl_z_in_the_dialogue": b"1\x1a" b"2\nsi\nno\n7\n\n",
    }
    for name, text in hand_made.items():
        write("whole_run", name, run_seed(text))


if __name__ == "__main__":
    reader_seeds()
    format_seeds()
    pivot_seeds()
    extended_seeds()
    run_seeds()

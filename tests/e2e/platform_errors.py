"""Operating-system error numbers that the tool reports, per platform.

Each entry is the number that the run-stop message and the exit status carry
(already reduced to its low eight bits). None marks a fault that the platform
cannot produce.
"""

from harness import PLATFORM

_TABLE = {
    # name:               (posix, windows)
    "missing_folder":     (2, 3),      # ENOENT / ERROR_PATH_NOT_FOUND
    "name_is_folder":     (21, 5),     # EISDIR / ERROR_ACCESS_DENIED
    "no_permission":      (13, 5),     # EACCES / ERROR_ACCESS_DENIED
    "held_open":          (None, 32),  # no sharing modes / ERROR_SHARING_VIOLATION
    "disk_full":          (28, 112),   # ENOSPC / ERROR_DISK_FULL
    "file_too_large":     (27, 31),    # EFBIG / ERROR_GEN_FAILURE (Wine, beyond the file-size limit)
    "broken_pipe":        (32, 233),   # EPIPE / ERROR_PIPE_NOT_CONNECTED (Wine, for a host pipe)
    "closed_stdout":      (9, 6),      # EBADF / ERROR_INVALID_HANDLE
    "name_too_long":      (36, 206),   # ENAMETOOLONG / ERROR_FILENAME_EXCED_RANGE
    "invalid_name":       (22, 123),   # EINVAL / ERROR_INVALID_NAME
    # Faults of standard input.
    "read_from_folder":   (21, 1),     # EISDIR / ERROR_INVALID_FUNCTION: standard input opened on a folder
    "closed_stdin":       (9, 1),      # EBADF / (Wine: descriptor 0 is then the working folder)
}

# The WebAssembly module reports the Linux numbers of its runtime's errors.
_COLUMN = {"posix": 0, "windows": 1, "wasi": 0}[PLATFORM]


def error_number(name):
    """The reported number for the named fault on the platform under test."""
    return _TABLE[name][_COLUMN]

// The floor the buffers set for a whole run: only the system calls a run
// makes for its input and output, and nothing else. It reads standard input
// to its end in reads of 128 bytes, and writes the bytes of OUTPUT (a file
// holding what a run wrote) to standard output in writes of 128 bytes, the
// writes spread among the reads as a run spreads them (the prompts go out as
// the costs come in), the rest after the last read.
//
//   syscall_floor OUTPUT < INPUT > COPY
//
// OUTPUT is mapped into memory, not read, so that reading it costs no
// system calls beyond the mapping.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

constexpr std::size_t kBlock = 128;

bool WriteAll(const char* bytes, std::size_t count) {
  while (count != 0) {
    const ssize_t wrote = write(1, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: syscall_floor OUTPUT < INPUT > COPY\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat output_stat {};
  if (fd < 0 || fstat(fd, &output_stat) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::size_t output_size = static_cast<std::size_t>(output_stat.st_size);
  const char* output = static_cast<const char*>(
      output_size == 0 ? nullptr : mmap(nullptr, output_size, PROT_READ, MAP_PRIVATE, fd, 0));
  if (output == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  struct stat input_stat {};
  const double input_size = fstat(0, &input_stat) == 0 && input_stat.st_size > 0
                                ? static_cast<double>(input_stat.st_size)
                                : 1.0;
  const double per_input_byte = static_cast<double>(output_size) / input_size;
  char buffer[kBlock];
  std::size_t read_so_far = 0;
  std::size_t written = 0;
  for (;;) {
    const ssize_t got = read(0, buffer, kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    read_so_far += static_cast<std::size_t>(got);
    // The output due by now, in whole blocks.
    std::size_t due = static_cast<std::size_t>(static_cast<double>(read_so_far) * per_input_byte);
    if (due > output_size) due = output_size;
    while (written + kBlock <= due) {
      if (!WriteAll(output + written, kBlock)) return 1;
      written += kBlock;
    }
  }
  while (written < output_size) {
    const std::size_t count = output_size - written < kBlock ? output_size - written : kBlock;
    if (!WriteAll(output + written, count)) return 1;
    written += count;
  }
  return 0;
}

// Test program: runs another program with its standard input and output on
// pipes made by the system itself (CreatePipe), as a Windows parent process
// gives them, instead of the pipes that a test on the host would hand over.
//
//   centro_pipe_run [--close-output] PROGRAM
//
// Copies its own standard input into the program's input pipe and then
// closes that pipe, so the program's next read after the last byte finds the
// writer gone; copies the program's output to its own standard output.
// With --close-output the read end of the output pipe is closed before the
// program starts to write, so that its writes find the reader gone. Exits
// with the program's exit status, or 255 when the program cannot be started.
#include <windows.h>

#include <cstring>

namespace {

HANDLE input_pipe_write = nullptr;

// Copies bytes until the source ends or the destination takes no more.
void CopyAll(HANDLE from, HANDLE to) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD put = 0;
    for (DWORD done = 0; done < got; done += put) {
      if (!WriteFile(to, buffer + done, got - done, &put, nullptr)) return;
    }
  }
}

// Feeds the program on its own thread, so that a program that writes a lot
// before it reads everything cannot block the copying of its output.
DWORD WINAPI FeedInput(void*) {
  CopyAll(GetStdHandle(STD_INPUT_HANDLE), input_pipe_write);
  CloseHandle(input_pipe_write);
  return 0;
}

bool MakePipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // Only the program's own end is inherited.
  return SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool close_output = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--close-output") == 0) {
    close_output = true;
    first = 2;
  }
  if (argc != first + 1) return 255;

  HANDLE input_read, output_read, output_write;
  if (!MakePipe(input_read, input_pipe_write, true)) return 255;
  if (!MakePipe(output_read, output_write, false)) return 255;
  if (close_output) CloseHandle(output_read);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read;
  startup.hStdOutput = output_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[first], nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 255;
  }
  CloseHandle(input_read);
  CloseHandle(output_write);

  HANDLE feeder = CreateThread(nullptr, 0, FeedInput, nullptr, 0, nullptr);
  if (!close_output) CopyAll(output_read, GetStdHandle(STD_OUTPUT_HANDLE));

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  // A feeder still waiting for input that the program no longer wants ends
  // with this process.
  if (feeder != nullptr) CloseHandle(feeder);
  return static_cast<int>(status);
}

// Test program: opens a file the way another Windows program does, with the
// access and the sharing that the test asks for, and keeps it open.
//
//   centro_hold_file PATH ACCESS SHARE
//
// ACCESS is "r", "w" or "rw"; SHARE lists what others may do meanwhile, any
// of "r" (read), "w" (write) and "d" (delete), or "-" for nothing at all.
// The file is created when it does not exist. Once it is open the program
// writes "held" and a line end to standard output and keeps the file until
// standard input ends; then it exits with 0. When the file cannot be opened
// it writes nothing and exits with the system's error number.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) return ERROR_INVALID_PARAMETER;
  DWORD access = 0;
  if (std::strchr(argv[2], 'r') != nullptr) access |= GENERIC_READ;
  if (std::strchr(argv[2], 'w') != nullptr) access |= GENERIC_WRITE;
  DWORD share = 0;
  if (std::strchr(argv[3], 'r') != nullptr) share |= FILE_SHARE_READ;
  if (std::strchr(argv[3], 'w') != nullptr) share |= FILE_SHARE_WRITE;
  if (std::strchr(argv[3], 'd') != nullptr) share |= FILE_SHARE_DELETE;

  HANDLE file =
      CreateFileA(argv[1], access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\r\n", 6, &put, nullptr);
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}

// Test helper: holds a file open the way another Windows program can, with
// read and write access and no sharing at all, so that nobody else may open
// it meanwhile.
//
//   centro_hold_file PATH
//
// Creates or opens PATH, writes "held" and a line end to standard output once
// the file is held, and keeps it until standard input ends. Exits with 0, or
// with the system's error number when the file cannot be opened.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 87;  // ERROR_INVALID_PARAMETER
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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

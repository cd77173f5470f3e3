// The plain-double program the whole run is measured against: the same
// dialogue on the same input, with the C library doing the work the plain
// way (strtod for the costs, printf for every text, stdio's own buffering),
// doubles rounded once per addition, and one AVX2 Floyd pass per pivot
// (elsewhere than on x86-64, a pass of generic two-lane vectors). It
// writes the same screens (costs with at most four decimals, trailing zeros
// dropped) but makes no promise about the last digit, the bytes of its
// writes or its errors: it exists only to be timed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plain_pass.h"

namespace {

// One line of standard input without its line end; false at end of input.
bool ReadLine(char* line, int size) {
  if (std::fgets(line, size, stdin) == nullptr) return false;
  line[std::strcspn(line, "\r\n")] = '\0';
  return true;
}

// " \t" + the cost with at most four decimals and no trailing zeros.
void PrintCost(FILE* out, const char* lead, double value) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "%.4f", value);
  while (length > 0 && text[length - 1] == '0') --length;
  if (length > 0 && text[length - 1] == '.') --length;
  text[length] = '\0';
  if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
  std::fprintf(out, "%s%s", lead, text);
}

void PrintRows(FILE* out, const std::vector<double>& m, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) PrintCost(out, "\t", m[static_cast<std::size_t>(i) * n + j]);
    std::fprintf(out, "\r\n");
  }
}

void PrintBanner(FILE* out) {
  const char* rule = "+--------------------------------------------------------+";
  std::fprintf(out, "\r\n%s\r\n|         Ricerca centro di distribuzione    30-11-2009  |\r\n%s\r\n", rule, rule);
  std::fprintf(out, "|                                                        |\r\n");
  std::fprintf(out, "|  Realizzato da Tormelbrandocatellimurzon    582940     |\r\n%s\r\n\r\n\r\n", rule);
}

}  // namespace

int main() {
  static char line[1 << 16];
  PrintBanner(stdout);
  std::printf("Nodi : ");
  if (!ReadLine(line, sizeof line)) return 1;
  const int n = static_cast<int>(std::strtol(line, nullptr, 10));
  if (n <= 0) return 1;
  std::printf("Salvare i risultati su file (si/no) : ");
  ReadLine(line, sizeof line);
  FILE* report = nullptr;
  if (std::strcmp(line, "si") == 0) {
    std::printf("NomeFile : ");
    ReadLine(line, sizeof line);
    std::strcat(line, ".txt");
    report = std::fopen(line, "wb");
    if (report == nullptr) return 1;
  }
  std::printf("Mostrare passaggi intermedi (si/no) : ");
  ReadLine(line, sizeof line);
  const bool show_steps = std::strcmp(line, "si") == 0;

  std::vector<double> m(static_cast<std::size_t>(n) * n);
  std::vector<double> row_sums(n), column_sums(n);
  std::printf("\r\nMatrice dei Costi\r\n\r\n");
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      std::printf(" Costo[%d,%d] : ", i + 1, j + 1);
      m[static_cast<std::size_t>(i) * n + j] = ReadLine(line, sizeof line) ? std::strtod(line, nullptr) : 0.0;
    }
  }
  if (report != nullptr) {
    PrintBanner(report);
    std::fprintf(report, "Nodi : %d\r\n\r\nMatrice costi iniziale\r\n\r\n", n);
    PrintRows(report, m, n);
    std::fprintf(report, "\r\n******************************ITERAZIONI**********\r\n\r\n");
  }
  for (int k = 0; k < n; ++k) {
    bench::PlainPass(m.data(), static_cast<std::size_t>(n), static_cast<std::size_t>(k));
    if (show_steps) {
      std::printf("\r\nNodo in esame :%d\r\n\r\n", k + 1);
      PrintRows(stdout, m, n);
    }
    if (report != nullptr) {
      std::fprintf(report, "\r\nNodo in esame :%d\r\n\r\n", k + 1);
      PrintRows(report, m, n);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      row_sums[i] += m[static_cast<std::size_t>(i) * n + j];
      column_sums[j] += m[static_cast<std::size_t>(i) * n + j];
    }
  }
  int centre = 0;
  for (int i = 1; i < n; ++i) {
    if (row_sums[i] + column_sums[i] < row_sums[centre] + column_sums[centre]) centre = i;
  }
  FILE* outs[2] = {report, stdout};
  for (FILE* out : outs) {
    if (out == nullptr) continue;
    std::fprintf(out, "\r\nMatrice dei minimi Costi\r\n\r\n");
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) PrintCost(out, "\t", m[static_cast<std::size_t>(i) * n + j]);
      PrintCost(out, "\t : ", row_sums[i]);
      std::fprintf(out, "\r\n");
    }
    std::fprintf(out, "\r\n");
    for (int j = 0; j < n; ++j) PrintCost(out, "\t", column_sums[j]);
    std::fprintf(out, "\r\n\r\nCentro di distribuzione da mettere nel nodo : %d\r\n", centre + 1);
  }
  if (report != nullptr) std::fclose(report);
  ReadLine(line, sizeof line);
  return 0;
}

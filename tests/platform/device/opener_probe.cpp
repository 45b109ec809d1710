// Stands in for the desktop opener in tests: writes how many arguments it got and each one
// (length, then the bytes) to the file named by RINGROAD_OPENER_PROBE_OUT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* out_path = std::getenv("RINGROAD_OPENER_PROBE_OUT");
  if (out_path == nullptr) return 2;
  std::FILE* out = std::fopen(out_path, "wb");
  if (out == nullptr) return 3;
  std::fprintf(out, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) {
    std::fprintf(out, "%zu:", std::strlen(argv[i]));
    std::fwrite(argv[i], 1, std::strlen(argv[i]), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
  return 0;
}

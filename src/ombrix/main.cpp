// The main procedure of ombrix. Grows with the command line; for now it only
// proves the layers link.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "ombrix: running programs is not built yet\n");
  return 2;
}

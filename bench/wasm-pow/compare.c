/* Where two pows differ, by the shapes of operands AWK programs use: the
 * inputs are made natively ("gen"), each side writes its results ("emit",
 * through the C library's pow or the runtime's), "cmp" counts the results
 * that differ in any bit per shape, "time" the cost of a call. bench/wasm-pow/run
 * builds it natively and for wasm32-wasi with the WebAssembly runtime. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Compares two pow functions bit for bit over generated operands grouped by shape, and times them.
   The steps share files whose records are matched by position alone: gen writes operand pairs in
   shape order, emit writes one result for each pair, and cmp reads the pairs and two result files
   in step, with count() telling where a shape ends. The names, the counts and the cases of gen
   must therefore keep the same order, and inputs have to be generated again after a count changes.
   The files hold raw doubles, so both sides need the same byte order. */
double ombrix_num_pow(double, double);
static uint64_t st;
/* SplitMix64: the state steps by an odd constant, so it passes through all 64-bit values before
   repeating, and the shifts and multiplications scramble it. Equal seeds give equal inputs. */
static uint64_t rnd(void) {
  uint64_t z = (st += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
/* The top 53 bits scaled by 2^-53: exact in a double, from 0 up to but not including 1. */
static double unit(void) { return (rnd() >> 11) * 0x1p-53; }
/* Draws the bit length first, so small integers come up as often as large ones. With b = 3 the
   shift by 61 leaves 0 to 7; zero is possible. */
static double intbits(int maxbits) {
  int b = 1 + rnd() % maxbits;
  return (double)(rnd() >> (64 - b));
}
static int iexp(void) { return (int)(rnd() % 21) - 10; }
#define NSHAPE 15
static const char* names[NSHAPE] = {"int base <=2^53, int exp -10..10",
                                    "int base <=2^20, int exp 2..10",
                                    "int base 2^26..2^33, exp 2",
                                    "int base <=2^53, int exp 11..40",
                                    "pos real base, half-int exp",
                                    "pos real base, real exp",
                                    "neg int base, int exp -10..10",
                                    "neg base, non-int exp",
                                    "specials (0,-0,inf,nan,1,-1...)",
                                    "subnormal results",
                                    "near overflow",
                                    "real base, int exp -10..10",
                                    "decimal base (k/10^d), int exp",
                                    "any finite x, y (random bits)",
                                    "x near 1, large y"};
/* The 0 for shape 8 is never read, as count() works that number out from the table of specials. */
static const long counts[NSHAPE] = {600000, 400000, 400000, 200000, 300000, 400000, 300000, 50000,
                                    0,      200000, 100000, 400000, 300000, 400000, 200000};
static const double specials[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  2.0,
                                  -2.0,
                                  0.5,
                                  -0.5,
                                  3.0,
                                  -3.0,
                                  1.5,
                                  -1.5,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN,
                                  0x1p-1074,
                                  -0x1p-1074,
                                  0x1.fffffffffffffp1023,
                                  -0x1.fffffffffffffp1023,
                                  0x1p-1022,
                                  1e308,
                                  1e-308,
                                  2.5,
                                  -2.5,
                                  1e10,
                                  -7.0,
                                  0x1p53,
                                  -0x1p53,
                                  0x1p63,
                                  -0x1p63};
#define NSP (sizeof specials / sizeof specials[0])
/* Only shape 8 uses i; the others draw from the shared generator state, so a pair depends on every
   draw before it in its shape. */
static void gen(int s, long i, double* x, double* y) {
  switch (s) {
    case 0:
      *x = intbits(53);
      *y = iexp();
      break;
    case 1:
      *x = intbits(20);
      *y = 2 + rnd() % 9;
      break;
    case 2:
      *x = (double)((1ULL << 26) + rnd() % ((1ULL << 33) - (1ULL << 26)));
      *y = 2;
      break;
    case 3:
      *x = intbits(53);
      *y = 11 + rnd() % 30;
      break;
    case 4:
      *x = exp2(unit() * 80 - 40);
      *y = iexp() + 0.5;
      break;
    case 5:
      *x = exp2(unit() * 80 - 40);
      *y = unit() * 100 - 50;
      break;
    case 6:
      *x = -intbits(53);
      *y = iexp();
      break;
    case 7:
      *x = -(unit() * 1000 + 1e-3);
      *y = (rnd() % 2000) / 100.0 - 10 + 0.25 * (1 + rnd() % 3);
      break;
    /* i counts through all ordered pairs of the 31 specials: i = 33 gives base 33 / 31 = 1, which
       is -0.0, and exponent 33 % 31 = 2, which is 1.0. */
    case 8:
      *x = specials[i / NSP];
      *y = specials[i % NSP];
      break;
    /* With b = 2^-t, y is 1022 to 1074 divided by t, which puts the result between 2^-1022 and
       2^-1074. For t = 2, y = 520 gives 2^-1040. Taking the floor of y raises the result by a
       factor below 2^t. */
    case 9: {
      double b = exp2(-(unit() * 60 + 1));
      *x = b;
      *y = (1022 + unit() * 52) / -log2(b);
      if (rnd() & 1) *y = floor(*y) + 0;
      break;
    }
    /* With b = 2^t, y falls just short of 1024 / t, where the result would reach 2^1024 and
       overflow. For t = 4, y = 255.995 gives 2^1023.98. */
    case 10: {
      double b = exp2(unit() * 60 + 1);
      *x = b;
      *y = 1024 / log2(b) - unit() * 0.01;
      if (rnd() & 1) *y = floor(1024 / log2(b));
      break;
    }
    case 11: {
      uint64_t b;
      /* Draws again while the exponent field is all ones, which marks infinities and NaNs. */
      do b = rnd();
      while (((b >> 52) & 0x7ff) == 0x7ff);
      double v;
      memcpy(&v, &b, 8);
      /* Keeps the sign and the random fraction but replaces the exponent, so that powers up to the
         tenth stay far from overflow. */
      v = ldexp(frexp(v, &(int){0}), (int)(rnd() % 200) - 100);
      *x = v;
      *y = iexp();
      break;
    }
    case 13: {
      uint64_t a = rnd() & 0x7fffffffffffffffULL, b = rnd();
      /* Clears the exponent field and sets one from -200 to 199 around the bias; y below gets -12
         to 11 and keeps its random sign. */
      a = (a & 0x800fffffffffffffULL) | ((uint64_t)(1023 + (int)(rnd() % 400) - 200) << 52);
      b = (b & 0x800fffffffffffffULL) | ((uint64_t)(1023 + (int)(rnd() % 24) - 12) << 52);
      memcpy(x, &a, 8);
      memcpy(y, &b, 8);
      /* A negative base is paired with a whole y, since any other finite y would just give NaN. */
      if (rnd() & 1) *x = -*x, *y = floor(*y);
      break;
    }
    /* A huge y magnifies the smallest error in the logarithm of an x close to 1, so this shape
       strains precision. */
    case 14:
      *x = 1 + (unit() - 0.5) * exp2(-(double)(rnd() % 50));
      *y = (unit() - 0.5) * exp2((double)(rnd() % 60));
      break;
    case 12: {
      double k = (double)(rnd() % 1000000);
      int d = 1 + rnd() % 6;
      *x = k / pow(10, d);
      *y = iexp();
      break;
    }
  }
}
static long count(int s) { return s == 8 ? (long)(NSP * NSP) : counts[s]; }

/* "gen IN" writes the inputs (made natively, so both sides read the same);
 * "emit IN OUT" writes pow of each; "cmp IN A B [SHOW]" counts per shape. */
int main(int argc, char** argv) {
  if (argc >= 3 && !strcmp(argv[1], "gen")) {
    FILE* f = fopen(argv[2], "wb");
    uint64_t seed = argc > 3 ? strtoull(argv[3], 0, 10) : 1234567;
    for (int s = 0; s < NSHAPE; s++) {
      /* Each shape has its own seed, so changing the count of one leaves the inputs of the others
         as they were. */
      st = seed + s * 1000003ULL;
      for (long i = 0; i < count(s); i++) {
        double xy[2];
        gen(s, i, &xy[0], &xy[1]);
        fwrite(xy, 8, 2, f);
      }
    }
    fclose(f);
    return 0;
  }
  if (argc == 5 && !strcmp(argv[1], "emit")) {
    FILE* in = fopen(argv[2], "rb");
    FILE* f = fopen(argv[3], "wb");
    /* The last argument picks the function: "rt" for the runtime's, anything else for the C
       library's. */
    int rt = !strcmp(argv[4], "rt");
    double xy[2];
    while (fread(xy, 8, 2, in) == 2) {
      double r = rt ? ombrix_num_pow(xy[0], xy[1]) : pow(xy[0], xy[1]);
      fwrite(&r, 8, 1, f);
    }
    fclose(f);
    return 0;
  }
  if (argc >= 5 && !strcmp(argv[1], "cmp")) {
    FILE* in = fopen(argv[2], "rb");
    FILE* a = fopen(argv[3], "rb");
    FILE* b = fopen(argv[4], "rb");
    int show = argc > 5 ? atoi(argv[5]) : 3;
    long total = 0, totaldiff = 0;
    for (int s = 0; s < NSHAPE; s++) {
      long nd = 0, n = count(s);
      for (long i = 0; i < n; i++) {
        double xy[2], ra, rb;
        if (fread(xy, 8, 2, in) != 2 || fread(&ra, 8, 1, a) != 1 || fread(&rb, 8, 1, b) != 1) {
          puts("short");
          return 2;
        }
        /* Compares bytes because == would call 0 and -0 equal and a NaN different from itself;
           NaNs that differ in sign or payload count as different. */
        if (memcmp(&ra, &rb, 8)) {
          if (nd < show)
            printf("   %.17g ^ %.17g: %.17g vs %.17g (%a %a)\n", xy[0], xy[1], ra, rb, ra, rb);
          nd++;
        }
      }
      printf("%-36s %8ld inputs %6ld differ\n", names[s], n, nd);
      total += n;
      totaldiff += nd;
    }
    printf("%-36s %8ld inputs %6ld differ\n", "total", total, totaldiff);
    return 0;
  }
  if (argc == 2 && !strcmp(argv[1], "time")) {
    double s[2] = {0, 0}, ns[2];
    for (int k = 0; k < 2; k++) {
      struct timespec a, b;
      clock_gettime(CLOCK_MONOTONIC, &a);
      for (int i = 1; i <= 2000000; i++) {
        double x = i * 1.0001, y = (i & 7) + 0.5;
        /* The sums keep the calls from being optimised away and are compared at the end. */
        s[k] += k ? ombrix_num_pow(x, y) : pow(x, y);
      }
      clock_gettime(CLOCK_MONOTONIC, &b);
      ns[k] = ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 2e6;
    }
    printf("C library's pow %.1f ns, the runtime's %.1f ns a call%s\n", ns[0], ns[1],
           s[0] == s[1] ? "" : " (sums differ)");
    return 0;
  }
  return 2;
}

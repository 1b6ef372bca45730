/* The runtime's power against the bits the x86-64 C library's pow gives for
 * each pair (found where wasi-libc's pow differs from it, and the special
 * cases): `pow.sh` builds it for wasm32-wasi with the runtime and natively
 * against the C library, and each build must print nothing. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Compares the power function with stored results bit by bit and reports each pair that differs.
   The table holds ordinary values as well as overflow, subnormal results, signed zeros, infinities
   and NaNs, and main walks it once. There is no tolerance: a result one unit off in the last place
   is a failure. Silence together with exit status 0 means that every row matched. */
double ombrix_num_pow(double x, double y);

/* Some rows sit on rounding edges. 0x1.0cap+10 is 1074.5, so 0.5 to that power rounds up to the
   smallest subnormal, bits 1. 2 to the power -1075 lies exactly halfway between 0 and that value
   and goes to the even side, 0. Rows for 3 and 12 to the power 34 differ by 2^68, so only the
   exponent field changes, from 0x434 to 0x478. */
static const struct {
  /* Hexadecimal notation states each operand exactly, with no decimal rounding by the compiler. An
     odd whole y keeps the sign of a negative x, and a fractional y makes a finite negative x give
     NaN. */
  double x, y;
  /* The result is stored as bits because a double could not pin down the sign of a zero or of a
     NaN. */
  uint64_t want;
} kRows[] = {
    {0x1.04060401p+32, 0x1p+1, 0x43f081c3846381c1ULL},
    {0x1.92p+7, 0x1.cp+2, 0x43478b930be5fe5dULL},
    {0x1.b44p+10, 0x1.4p+2, 0x434cbdca01532e09ULL},
    {0x1.8p+1, 0x1.1p+5, 0x434d9fe779881945ULL},
    {0x1.8p+3, 0x1.1p+5, 0x478d9fe779881945ULL},
    {0x1.7f188e4p+32, 0x1p+1, 0x4401ea53dff3d859ULL},
    {0x1.7d84e2cp+27, 0x1p+1, 0x4361c4a67f50f6bdULL},
    {-0x1.9c2a311p+29, 0x1.cp+2, 0xccec0ae0d08e7b9dULL},
    {0x1.ee6411a698p+37, -0x1.8p+1, 0x38d1c571fa839cfdULL},
    {0x1.80fe1f0e8p+34, -0x1p+0, 0x3dc547407b7570ebULL},
    {0x1.2413f3158p+33, -0x1.4p+3, 0x2b311f9ceb6c16edULL},
    {0x1.a14p+10, 0x1.4p+2, 0x43470123c76df25bULL},
    {0x1.94p+6, 0x1p+3, 0x43433c431e687671ULL},
    {0x1.1fcp+11, 0x1.8p+2, 0x4420224e27e957d3ULL},
    {0x1.9ebba6469a74p+46, 0x1.1p+4, 0x718c7edb5c5b1dd5ULL},
    {0x1.163eccccccccdp+14, 0x1.8p+1, 0x42948b3f665aba23ULL},
    {0x1.c912e147ae148p+12, -0x1p+3, 0x3983d4e8c2efe273ULL},
    {0x1.1741cac083127p+9, -0x1.8p+1, 0x3e38a6fdf8d9ced9ULL},
    {0x1.e72bd70a3d70ap+11, 0x1.4p+2, 0x43a8f53a64c6bdcdULL},
    {0x1.5648da4cde3a2p+3, -0x1.3p+3, 0x3de6ed6a8e6a1f21ULL},
    {0x1.494f13af4b309p-3, 0x1.3p+3, 0x3e5ef03c9acec53dULL},
    {0x1.4d74110c455ffp-27, 0x1.ap+2, 0x351f880b4ddd1785ULL},
    {0x1.abcada7ac9f1dp+29, 0x1.1cb8a17647c98p+3, 0x5078954ea9951f75ULL},
    {0x1.e30f24c146569p+36, -0x1.2df5b156100d8p+3, 0x2a2920861e852425ULL},
    {0x1.6785a7395896p+9, -0x1.b3a46c75fe1dp+3, 0x37dbf7c7f5bd0eddULL},
    {0x1.fffffffffffffp+1023, 0x1p-1, 0x5fefffffffffffffULL},
    {0x1.f4ef3229f0a3dp+27, 0x1.2p+5, 0x7edd253cf7811353ULL},
    {0x1.28c968db42c56p+57, 0x1.1e504ec6e9b93p+4, 0x7fec090f3584be55ULL},
    {0x1.4a466f6b3723ep+1, 0x1.7665fb33363b5p+9, 0x7feff42e74b84634ULL},
    {0x1.3eebf2f21624ap+9, 0x1.b4p+6, 0x7f6793ed3fa183d1ULL},
    {0x1.006a2314099cap+0, -0x1.4620639b4852p+17, 0x27921a6907f0e751ULL},
    {-0x1.8dbdb7f200707p+113, -0x1p+0, 0xb8d498a7fa7292bbULL},
    {-0x1.436ecd8cf5fa4p-37, -0x1.cp+2, 0xcff8e95c92b58d17ULL},
    {0x1.ff742a27108cfp-30, 0x1.18p+5, 0x007ed397eb990d30ULL},
    {0x1.ebe34f4349b9fp-23, 0x1.7p+5, 0x00844282c63ad10cULL},
    {0x1.348b42d83381p-35, 0x1.38db779848a82p+5, 0x0000000000000000ULL},
    {0x1.0536b4ce5f257p+24, -0x1.696081edaf72p+5, 0x0000000000000000ULL},
    {0x1p-1, 0x1.0cap+10, 0x0000000000000001ULL},
    {0x1p+1, -0x1.0c8p+10, 0x0000000000000001ULL},
    {0x1p+1, -0x1.0ccp+10, 0x0000000000000000ULL},
    {-0x1p+1, -0x1.0ccp+10, 0x8000000000000000ULL},
    {-0x1p+1, -0x1.0c4p+10, 0x8000000000000002ULL},
    {0x0.012688b70e62bp-1022, 0x1p-1, 0x1fc1297872d9cbaeULL},
    {-0x0.012688b70e62bp-1022, 0x1.8p+1, 0x8000000000000000ULL},
    {0x0.0000000000001p-1022, -0x1p-2, 0x50b6a09e667f3bcdULL},
    {0x0p+0, 0x0p+0, 0x3ff0000000000000ULL},
    {-0x0p+0, 0x1.8p+1, 0x8000000000000000ULL},
    {-0x0p+0, -0x1p+0, 0xfff0000000000000ULL},
    {0x0p+0, -0x1p+1, 0x7ff0000000000000ULL},
    {-0x1p+3, 0x1.5555555555555p-2, 0xfff8000000000000ULL},
    {-0x1p+0, INFINITY, 0x3ff0000000000000ULL},
    {-0x1p+0, -INFINITY, 0x3ff0000000000000ULL},
    {0x1p-1, INFINITY, 0x0000000000000000ULL},
    {0x1p+1, -INFINITY, 0x0000000000000000ULL},
    {NAN, 0x0p+0, 0x3ff0000000000000ULL},
    {0x1p+0, NAN, 0x3ff0000000000000ULL},
    {NAN, 0x1p+1, 0x7ff8000000000000ULL},
    {-NAN, 0x1p+1, 0xfff8000000000000ULL},
    {-INFINITY, 0x1.8p+1, 0xfff0000000000000ULL},
    {-INFINITY, -0x1.8p+1, 0x8000000000000000ULL},
    {INFINITY, 0x1p-1, 0x7ff0000000000000ULL},
    {0x1p+1, 0x1p+10, 0x7ff0000000000000ULL},
    {-0x1p+1, 0x1.004p+10, 0xfff0000000000000ULL},
    {0x1.4p+3, 0x1.34p+8, 0x7fe1ccf385ebc8a0ULL},
    {0x1.4p+3, -0x1.43p+8, 0x0000000000000002ULL},
    {-0x1.8p+1, 0x1p-1, 0xfff8000000000000ULL},
    {0x1.0000000000001p+0, 0x1.f399b1438a1p+62, 0x7ff0000000000000ULL},
    {0x1p+1, 0x1.79ca10c924223p-67, 0x3ff0000000000000ULL},
};

int main(void) {
  int bad = 0;
  /* The row count comes from the array itself, so a new row needs no other change. */
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; i++) {
    double r = ombrix_num_pow(kRows[i].x, kRows[i].y);
    uint64_t got;
    /* Copying the bytes gives the bit pattern without breaking C's aliasing rules. */
    memcpy(&got, &r, 8);
    /* Comparing integers matters here: as doubles, -0 would equal +0 and a NaN would never equal
       itself. */
    if (got != kRows[i].want) {
      /* The casts match %llx on targets where uint64_t is another type, and %a prints the operands
         exactly as the table writes them. */
      printf("%a ^ %a: want %016llx, got %016llx (%a)\n", kRows[i].x, kRows[i].y,
             (unsigned long long)kRows[i].want, (unsigned long long)got, r);
      /* The loop goes on after a mismatch, so one run lists every differing row. */
      bad = 1;
    }
  }
  return bad;
}

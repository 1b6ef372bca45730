/* Start, end and failed assertions of a compiled program. */
#include <string.h>

#include "ombrix_rt.h"

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  if (strcmp(c, "assert-line") == 0) ombrix_assert_fail(0, 12);
  if (strcmp(c, "assert-msg") == 0) ombrix_assert_fail("x > 0", 3);
  if (strcmp(c, "cap-pop-empty") == 0) {
    ombrix_cap_pop();
    ombrix_cap_pop();
  }
  ombrix_rt_shutdown();
  return 0;
}

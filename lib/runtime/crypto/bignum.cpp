// The big-number handle table. Freed slots keep their number for reuse (last
// freed, first reused) and are marked, so a second free cannot put one slot
// on the free stack twice and make two later handles share a number; a
// marked handle is not live. One mutex guards the table, the free stack and
// the scratch context, and is held for the whole of each operation.
#include "runtime/crypto/bignum.hpp"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <vector>

namespace {

struct Slot {
  BIGNUM* num = nullptr;
  bool freed = false;
};

struct BigNumTable {
  std::mutex lock;
  std::vector<Slot> slots;  // handle h is slots[h - 1]
  std::vector<int32_t> freeStack;
  BN_CTX* ctx = nullptr;  // made on first use, never released
};

// Never destroyed: the numbers live until the process ends, and threads still
// running while it exits may reach the table.
BigNumTable& table() {
  static BigNumTable* const t = new BigNumTable;
  return *t;
}

// The live number of handle h, or null.
BIGNUM* live(BigNumTable& t, int64_t h) {
  if (h < 1 || uint64_t(h) > t.slots.size()) return nullptr;
  Slot& s = t.slots[size_t(h - 1)];
  return s.freed ? nullptr : s.num;
}

BN_CTX* scratch(BigNumTable& t) {
  if (!t.ctx) t.ctx = BN_CTX_new();
  return t.ctx;
}

// n = v, the smallest 64-bit integer included.
bool setSigned(BIGNUM* n, int64_t v) {
  uint64_t mag = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  if (!BN_set_word(n, mag)) return false;
  BN_set_negative(n, v < 0);
  return true;
}

// A handle for a new number (reusing the last freed slot), or 0.
int64_t create(BigNumTable& t, int64_t v) {
  if (!t.freeStack.empty()) {
    int32_t i = t.freeStack.back();
    t.freeStack.pop_back();
    Slot& s = t.slots[size_t(i)];
    s.freed = false;
    if (!s.num) s.num = BN_new();
    if (s.num) setSigned(s.num, v);
    return int64_t(i) + 1;
  }
  if (t.slots.size() >= size_t(INT32_MAX)) return 0;
  BIGNUM* n = BN_new();
  if (!n) return 0;
  try {
    // 256 slots at first, then doubling.
    if (t.slots.size() == t.slots.capacity())
      t.slots.reserve(t.slots.empty() ? 256 : 2 * t.slots.size());
    t.slots.push_back(Slot{n, false});
  } catch (...) {
    BN_free(n);
    return 0;
  }
  setSigned(n, v);
  return int64_t(t.slots.size());
}

// Runs f under the table's lock. Nothing throws out of the C functions: a
// lock that cannot be taken reads as the failure result -1.
template <class F>
int64_t locked(F f) noexcept {
  try {
    BigNumTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    int64_t r = f(t);
    ERR_clear_error();
    return r;
  } catch (...) {
    return -1;
  }
}

}  // namespace

extern "C" {

long long ombrix_bn_new(long long v) {
  return locked([&](BigNumTable& t) { return create(t, v); });
}

long long ombrix_bn_from_str(const char* text) {
  return locked([&](BigNumTable& t) -> int64_t {
    int64_t h = create(t, 0);
    BIGNUM* n = live(t, h);
    if (n && text && *text) {
      // BN_dec2bn replaces the number it is given; parse into a fresh one.
      BIGNUM* parsed = nullptr;
      if (BN_dec2bn(&parsed, text) > 0 && parsed) BN_copy(n, parsed);
      BN_free(parsed);
    }
    return h;
  });
}

long long ombrix_bn_free(long long h) {
  locked([&](BigNumTable& t) -> int64_t {
    if (h < 1 || uint64_t(h) > t.slots.size()) return 0;
    Slot& s = t.slots[size_t(h - 1)];
    if (s.freed) return 0;
    try {
      if (t.freeStack.size() == t.freeStack.capacity())
        t.freeStack.reserve(t.freeStack.empty() ? 256 : 2 * t.freeStack.size());
      t.freeStack.push_back(int32_t(h - 1));
      s.freed = true;
    } catch (...) {
      // Not recorded: the slot simply stays in use.
    }
    return 0;
  });
  return 0;
}

long long ombrix_bn_set_int(long long h, long long v) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return -1;
    setSigned(n, v);
    return h;
  });
}

long long ombrix_bn_copy(long long dst, long long src) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* d = live(t, dst);
    BIGNUM* s = live(t, src);
    if (!d || !s) return -1;
    BN_copy(d, s);
    return dst;
  });
}

long long ombrix_bn_add(long long r, long long a, long long b) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *x = live(t, r), *y = live(t, a), *z = live(t, b);
    if (!x || !y || !z) return -1;
    BN_add(x, y, z);
    return r;
  });
}

long long ombrix_bn_sub(long long r, long long a, long long b) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *x = live(t, r), *y = live(t, a), *z = live(t, b);
    if (!x || !y || !z) return -1;
    BN_sub(x, y, z);
    return r;
  });
}

long long ombrix_bn_mul(long long r, long long a, long long b) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *x = live(t, r), *y = live(t, a), *z = live(t, b);
    BN_CTX* ctx = scratch(t);
    if (!x || !y || !z) return -1;
    if (ctx) BN_mul(x, y, z, ctx);
    return r;
  });
}

long long ombrix_bn_div(long long q, long long rem, long long a, long long b) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *y = live(t, a), *z = live(t, b);
    if (!y || !z || BN_is_zero(z)) return -1;
    BIGNUM* qn = live(t, q);
    BIGNUM* rn = live(t, rem);
    // q and rem may be the same handle, or an operand: divide into
    // temporaries, then store.
    BN_CTX* ctx = scratch(t);
    BIGNUM* tq = BN_new();
    BIGNUM* tr = BN_new();
    if (ctx && tq && tr && BN_div(tq, tr, y, z, ctx)) {
      if (rn) BN_copy(rn, tr);
      if (qn) BN_copy(qn, tq);
    }
    BN_free(tq);
    BN_free(tr);
    return q;
  });
}

long long ombrix_bn_add_word(long long h, long long w) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return -1;
    if (w >= 0)
      BN_add_word(n, static_cast<BN_ULONG>(w));
    else
      BN_sub_word(n, static_cast<BN_ULONG>(0 - uint64_t(w)));
    return h;
  });
}

long long ombrix_bn_sub_word(long long h, long long w) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return -1;
    if (w >= 0)
      BN_sub_word(n, static_cast<BN_ULONG>(w));
    else
      BN_add_word(n, static_cast<BN_ULONG>(0 - uint64_t(w)));
    return h;
  });
}

long long ombrix_bn_mul_word(long long h, long long w) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return -1;
    if (w == 0) {
      BN_zero(n);
    } else if (w > 0) {
      BN_mul_word(n, static_cast<BN_ULONG>(w));
    } else {
      BN_mul_word(n, static_cast<BN_ULONG>(0 - uint64_t(w)));
      if (!BN_is_zero(n)) BN_set_negative(n, !BN_is_negative(n));
    }
    return h;
  });
}

long long ombrix_bn_div_word(long long h, long long w) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n || w <= 0) return -1;
    BN_ULONG rem = BN_div_word(n, static_cast<BN_ULONG>(w));
    return rem == static_cast<BN_ULONG>(-1) ? -1 : int64_t(rem);
  });
}

long long ombrix_bn_lshift(long long r, long long a, long long n) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *x = live(t, r), *y = live(t, a);
    if (!x || !y || n < 0 || n > INT32_MAX) return -1;
    if (n == 0)
      BN_copy(x, y);
    else if (n == 1)
      BN_lshift1(x, y);
    else
      BN_lshift(x, y, int(n));
    return r;
  });
}

long long ombrix_bn_exp_word(long long h, long long base, long long exp) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n || exp < 0) return -1;
    BN_CTX* ctx = scratch(t);
    BIGNUM* b = BN_new();
    BIGNUM* e = BN_new();
    if (ctx && b && e && setSigned(b, base) && setSigned(e, exp)) BN_exp(n, b, e, ctx);
    BN_free(b);
    BN_free(e);
    return h;
  });
}

long long ombrix_bn_cmp(long long a, long long b) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM *x = live(t, a), *y = live(t, b);
    if (!x || !y) return -2;
    int c = BN_cmp(x, y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  });
}

long long ombrix_bn_get_int64(long long h) {
  return locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return 0;
    uint64_t w = BN_get_word(n);
    return int64_t(BN_is_negative(n) ? 0 - w : w);
  });
}

char* ombrix_bn_to_cstr_alloc(long long h) {
  char* out = nullptr;
  locked([&](BigNumTable& t) -> int64_t {
    BIGNUM* n = live(t, h);
    if (!n) return 0;
    char* dec = BN_bn2dec(n);
    if (!dec) return 0;
    size_t len = strlen(dec);
    out = static_cast<char*>(malloc(len + 1));
    if (out) memcpy(out, dec, len + 1);
    OPENSSL_free(dec);
    return 0;
  });
  return out;
}
}

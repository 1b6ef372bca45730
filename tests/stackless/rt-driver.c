/* Drives the stackless runtime text alone: rt-driver MODE [ARG]. Prints what
 * it finds; the fatal modes end through ombrix_sl_fatal (run-rt compares). */
#include "stackless_rt.c.in"

/* Checks frame allocation, channels, number helpers and the threaded scheduler of the runtime
   included above as source, which lets the checks read fields such as ch->size and s->queued. main
   picks one scenario by its first argument, with a number as the second for some modes. A failed
   CHECK prints its condition and raises fails without stopping, so one run can report several
   failures. At the end fails decides the last word printed and the exit code. */
static int fails = 0;
#define CHECK(cond)                                          \
  do {                                                       \
    if (!(cond)) {                                           \
      printf("check failed line %d: %s\n", __LINE__, #cond); \
      fails++;                                               \
    }                                                        \
  } while (0)

static int cls_of(void* p) {
  /* The header opens the frame, so the frame pointer can be read as one; the mask of 3 limits the
     class to 0 through 3. */
  return (((ombrix_coro_frame_hdr_t*)p)->_coro_flags >> OMBRIX_CORO_F_CLASS_SHIFT) & 3;
}

static void classes(void) {
  /* The sizes sit on both sides of each 64-byte step: 64 is still class 0, 65 moves to class 1,
     and 129 and 193 start classes 2 and 3. Size 0 also gets class 0. */
  size_t sizes[] = {0, 1, 64, 65, 128, 129, 192, 193, 256};
  int want[] = {0, 0, 0, 1, 1, 2, 2, 3, 3};
  size_t i;
  ombrix_coro_stats_t st;
  ombrix_sched_t* s = ombrix_sched_new();
  void* a;
  void* b;
  for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    void* p = ombrix_frame_alloc(sizes[i]);
    CHECK(((uintptr_t)p % 64) == 0);
    CHECK(cls_of(p) == want[i]);
  }
  /* 100 and 128 bytes share class 1, so the frame just freed must be handed out again at the same
     address. */
  a = ombrix_frame_alloc(100);
  ombrix_frame_free((ombrix_coro_frame_hdr_t*)a);
  b = ombrix_frame_alloc(128);
  CHECK(a == b);
  ombrix_coro_stats(s, &st);
  /* The loop makes nine frames and a and b two more, so the total is 11; freeing a leaves 10 live.
     All of them must fit in a single chunk. */
  CHECK(st.live == 10 && st.total == 11 && st.slab_bytes == OMBRIX_SLAB_CHUNK);
  ombrix_sched_destroy(s);
}

static void buffer(void) {
  ombrix_sched_t* s = ombrix_sched_new();
  ombrix_msg_t c = ombrix_chan_new(-1.0), m;
  ombrix_chan_t* ch = ombrix_chan_get(c);
  int i;
  /* && runs left to right, so the channel of capacity 0 becomes number 2 and the one of capacity 3
     number 3; the checks below use those numbers as handles. */
  CHECK(c == 1.0 && ombrix_chan_new(0.0) == 2.0 && ombrix_chan_new(3.0) == 3.0);
  CHECK(ch->size == 16);
  /* Five messages pass through first, so the next 16 bring the total to 21 while the size stays
     16: places must be reused. Growth at the seventeenth waiting message then has to keep the
     order 100 to 116. */
  for (i = 0; i < 5; ++i) CHECK(ombrix_chan_try_send(c, i) == 1);
  for (i = 0; i < 5; ++i) CHECK(ombrix_chan_try_recv(c, &m) == 1 && m == i);
  for (i = 0; i < 16; ++i) CHECK(ombrix_chan_try_send(c, 100 + i) == 1);
  CHECK(ch->size == 16 && s->queued == 16);
  CHECK(ombrix_chan_try_send(c, 116) == 1);
  CHECK(ch->size == 32 && s->queued == 17);
  for (i = 0; i < 17; ++i) CHECK(ombrix_chan_try_recv(c, &m) == 1 && m == 100 + i);
  /* 0 means empty but still open, unlike the -1 of a closed channel. */
  CHECK(ombrix_chan_try_recv(c, &m) == 0);
  CHECK(ombrix_chan_capacity(3.0) == 3.0 && ombrix_chan_can_send(3.0) == 1.0);
  CHECK(ombrix_chan_can_recv(3.0) == 0.0 && ombrix_chan_capacity(2.0) == 0.0);
  /* A closed channel drops sends and drains to -1 with 0.0. */
  CHECK(ombrix_chan_try_send(3.0, 7.0) == 1);
  CHECK(ombrix_chan_close(3.0) == 1.0);
  CHECK(ombrix_chan_try_send(3.0, 8.0) == 0);
  CHECK(ombrix_chan_try_recv(3.0, &m) == 1 && m == 7.0);
  CHECK(ombrix_chan_try_recv(3.0, &m) == -1 && m == 0.0);
  ombrix_sched_destroy(s);
  s = ombrix_sched_new();
  CHECK(ombrix_chan_new(-1.0) == 1.0); /* destroy starts the numbers afresh */
  ombrix_sched_destroy(s);
}

static void numbers(void) {
  double nan = strtod("nan", NULL), inf = 1.0 / 0.0;
  /* 9.2e18 lies just inside the signed 64-bit range and 1e20 outside it, so whole numbers are
     printed on both sides of that limit. */
  double vals[] = {3.0, 0.1, 1e20, -nan, inf, -inf, -0.0, 2.5e-7, 9.2e18, -1234567.0};
  size_t i;
  for (i = 0; i < sizeof vals / sizeof vals[0]; ++i) {
    ombrix_sl_print_num(stdout, vals[i]);
    putchar('|');
  }
  ombrix_sl_print_num(stdout, ombrix_sl_empty());
  putchar('\n');
  CHECK(ombrix_sl_is_empty(ombrix_sl_empty()) && !ombrix_sl_is_empty(nan));
  CHECK(ombrix_sl_n(ombrix_sl_empty()) == 0.0 && ombrix_sl_n(4.0) == 4.0);
  /* The wire keeps six significant digits, so 1/3 comes back as 0.333333, while 2.0 and infinity
     come back unchanged. */
  CHECK(ombrix_sl_wire(1.0 / 3.0) == 0.333333);
  CHECK(ombrix_sl_wire(2.0) == 2.0 && ombrix_sl_wire(inf) == inf);
  CHECK(ombrix_sl_is_empty(ombrix_sl_wire(ombrix_sl_empty())));
  /* A NaN without its sign keeps the text "+nan" across the wire until
   * arithmetic reads it; one with its sign stays as it is. */
  {
    double pos = ombrix_sl_wire(nan), neg = ombrix_sl_wire(ombrix_sl_neg(nan));
    /* Only a NaN differs from itself, so this confirms both are NaN; the printed line then tells
       them apart by sign. */
    CHECK(pos != pos && neg != neg && !ombrix_sl_is_empty(pos));
    ombrix_sl_print_num(stdout, pos);
    putchar('|');
    ombrix_sl_print_num(stdout, ombrix_sl_n(pos));
    putchar('|');
    ombrix_sl_print_num(stdout, neg);
    putchar('\n');
  }
  CHECK(ombrix_sl_int(1e300) == 1e300 && ombrix_sl_int(nan) == 0.0);
  /* Truncation goes toward zero: -3.7 gives -3, where rounding down would give -4. */
  CHECK(ombrix_sl_int(-3.7) == -3.0 && ombrix_sl_int(-inf) == -inf);
  CHECK(ombrix_sl_div(1.0, 0.0) == inf && ombrix_sl_mod(1.0, 0.0) != ombrix_sl_mod(1.0, 0.0));
}

/* The M:N scheduler: producers send their ids into a small bounded channel
 * that consumers drain; every id must arrive exactly once. */
typedef struct {
  /* The header must come first because the same pointer is used as header and as frame. The park
     calls receive only the header, yet the message travels in _xfer, so that field must keep its
     place after it. */
  ombrix_coro_frame_hdr_t _hdr;
  ombrix_msg_t _xfer;
  double id;
} mn_frame_t;
static ombrix_msg_t mn_chan;
/* One count per id, raised without a lock; with each id delivered once, no two workers touch the
   same element. */
static int mn_seen[5000];

static ombrix_coro_status_t mn_producer(void* vf) {
  mn_frame_t* const f = (mn_frame_t*)vf;
  switch (f->_hdr._coro_state) {
    case 0:
      f->_xfer = f->id;
      /* The next state is stored before the call because a parked frame may be resumed by another
         worker at once; still in state 0, it would send its id again. */
      f->_hdr._coro_state = 1;
      if (ombrix_chan_send_or_park(mn_chan, &f->_hdr)) return OMBRIX_CORO_YIELDED;
      /* fallthrough */
    case 1:;
  }
  f->_hdr._coro_state = -1;
  return OMBRIX_CORO_DONE;
}

static ombrix_coro_status_t mn_consumer(void* vf) {
  mn_frame_t* const f = (mn_frame_t*)vf;
  switch (f->_hdr._coro_state) {
    case 0:
      f->_hdr._coro_state = 1;
      /* If a message is ready, control falls through to case 1; otherwise the frame yields and
         resumes there. Either way _xfer holds the message by then. */
      if (ombrix_chan_recv_or_park(mn_chan, &f->_hdr)) return OMBRIX_CORO_YIELDED;
      /* fallthrough */
    case 1:;
      mn_seen[(int)f->_xfer]++;
  }
  f->_hdr._coro_state = -1;
  return OMBRIX_CORO_DONE;
}

static void mn(void) {
  ombrix_sched_t* s = ombrix_sched_new();
  long left;
  int i;
  mn_chan = ombrix_chan_new(8.0);
  for (i = 0; i < 5000; ++i) {
    mn_frame_t* p = (mn_frame_t*)ombrix_frame_alloc(sizeof(mn_frame_t));
    mn_frame_t* c = (mn_frame_t*)ombrix_frame_alloc(sizeof(mn_frame_t));
    /* The id must be in place before the spawn below hands the frame to the scheduler. */
    p->id = i;
    (void)ombrix_sched_spawn(s, &c->_hdr, mn_consumer);
    (void)ombrix_sched_spawn(s, &p->_hdr, mn_producer);
  }
  /* Four workers share 10000 coroutines over eight places, so many have to park; 0 left means that
     none stayed parked. */
  left = ombrix_sched_run(s, 4);
  CHECK(left == 0);
  for (i = 0; i < 5000; ++i) CHECK(mn_seen[i] == 1);
  /* Each coroutine takes at least one step and resumptions add more, so only the lower bound of
     10000 is fixed. */
  printf("steps %s\n", s->steps >= 10000 ? "ok" : "short");
  ombrix_sched_destroy(s);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  double arg = argc > 2 ? strtod(argv[2], NULL) : 0.0;
  if (!strcmp(mode, "classes"))
    classes();
  else if (!strcmp(mode, "buffer"))
    buffer();
  else if (!strcmp(mode, "numbers"))
    numbers();
  else if (!strcmp(mode, "mn"))
    mn();
  else if (!strcmp(mode, "frame"))
    (void)ombrix_frame_alloc((size_t)arg);
  else if (!strcmp(mode, "capacity"))
    (void)ombrix_chan_new(arg);
  else if (!strcmp(mode, "handle")) {
    /* The new scheduler numbers its first channel 1, so other arguments name no channel;
       "accepted" appears only if the lookup returns. */
    ombrix_sched_t* s = ombrix_sched_new();
    (void)ombrix_chan_new(-1.0);
    (void)s;
    (void)ombrix_chan_get(arg);
    puts("accepted");
  } else {
    puts("unknown mode");
    return 2;
  }
  printf("%s\n", fails ? "FAILED" : "ok");
  return fails ? 1 : 0;
}

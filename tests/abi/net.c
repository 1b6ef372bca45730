/* The network entries against real peers on loopback, all in this process:
   a TCP echo, a Unix-domain socket, the reactor, UDP datagrams, and the TLS
   handles' answers without a connection. Printed through the runtime. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ombrix_rt.h"

static int S(const char* t) { return ombrix_v_str(t); }
static int N(double x) { return ombrix_v_num(x); }

static void line2(const char* a, const char* b) {
  const char* parts[3] = {a, " ", b};
  ombrix_print_str(ombrix_strcat_n(parts, 3));
}
static void showNum(const char* label, double x) { line2(label, ombrix_num_to_str(x)); }
static void showVh(const char* label, int h) { line2(label, ombrix_vh_str(h)); }
static void showFlag(const char* label, int ok) { line2(label, ok ? "yes" : "no"); }

/* The server reads what the client sent and writes it back. */
static void tcpEcho(void) {
  double l = ombrix_net_listen(S("127.0.0.1"), N(0));
  double port = ombrix_net_port(N(l));
  showFlag("listening", l > 0 && port > 0);
  double c = ombrix_net_connect(S("127.0.0.1"), N(port), OMBRIX_ARG_ABSENT, OMBRIX_ARG_ABSENT);
  double a = ombrix_net_accept(N(l), N(2000));
  showFlag("connected", c > 0 && a > 0);
  showVh("status", ombrix_net_read_status(N(a)));
  showNum("sent", ombrix_net_write(N(c), S("ping\n"), OMBRIX_ARG_ABSENT));
  int got = ombrix_net_read(N(a), OMBRIX_ARG_ABSENT, N(2000));
  showVh("server got", got);
  showNum("echoed", ombrix_net_write(N(a), got, -1));
  showVh("client got", ombrix_net_read(N(c), N(64), -5));
  showVh("peer", ombrix_net_peer_host(N(a)));
  showVh("host", ombrix_net_host(N(l)));
  showFlag("fd", ombrix_net_fd(N(c)) >= 0);
  showNum("close", ombrix_net_close(N(c)));
  ombrix_net_read(N(a), N(0), N(2000));
  showVh("after peer close", ombrix_net_read_status(N(a)));
  showNum("open", ombrix_net_is_open(N(c)));
  showVh("closed", ombrix_net_read_status(N(c)));
  showNum("write closed", ombrix_net_write(N(c), S("x"), -1));
  ombrix_net_close(N(a));
  ombrix_net_close(N(l));
}

static void unixSocket(void) {
  double l = ombrix_net_unix_listen(S("sock"));
  double c = ombrix_net_unix_connect(S("sock"));
  double a = ombrix_net_accept(N(l), N(2000));
  showFlag("unix", l > 0 && c > 0 && a > 0);
  showVh("path", ombrix_net_unix_path(N(l)));
  ombrix_net_write(N(a), S("over unix\n"), -1);
  showVh("got", ombrix_net_read(N(c), -1, N(2000)));
  ombrix_net_close(N(c));
  ombrix_net_close(N(a));
  ombrix_net_close(N(l));
  showNum("unlink", ombrix_net_unix_unlink(S("sock")));
  showNum("again", ombrix_net_unix_unlink(S("sock")));
}

/* The C order is reactor, token, operation, events: a listener with a
   connection waiting is readable. */
static void reactor(void) {
  double l = ombrix_net_listen(S("127.0.0.1"), N(0));
  double c = ombrix_net_connect(S("127.0.0.1"), N(ombrix_net_port(N(l))), N(2000), N(0));
  double r = ombrix_reactor_open(S("poll"));
  showVh("backend", ombrix_reactor_backend(N(r)));
  showNum("add", ombrix_reactor_ctl(N(r), N(l), N(1), N(1)));
  const char* want = ombrix_concat(ombrix_num_to_str(l), ":1");
  const char* got = ombrix_vh_str(ombrix_reactor_wait(N(r), N(2000)));
  showFlag("ready", strcmp(got, want) == 0);
  showNum("bad op", ombrix_reactor_ctl(N(r), N(l), N(7), N(1)));
  /* Removal takes no events: with token and operation swapped it would fail. */
  showFlag("token", l != 3);
  showNum("remove", ombrix_reactor_ctl(N(r), N(l), N(3), N(0)));
  showVh("after remove", ombrix_reactor_wait(N(r), N(0)));
  showNum("close", ombrix_reactor_close(N(r)));
  ombrix_net_close(N(c));
  ombrix_net_close(N(l));
}

/* The C order is token, host, port, data. */
static void udp(void) {
  double rx = ombrix_udp_open();
  double tx = ombrix_udp_open();
  showNum("bind", ombrix_udp_bind(N(rx), S("127.0.0.1"), N(0)));
  double port = ombrix_udp_port(N(rx));
  showFlag("port", port > 0);
  showNum("reuse", ombrix_udp_setsockopt(N(tx), S("reuseaddr"), N(1)));
  showNum("sent", ombrix_udp_sendto(N(tx), S("127.0.0.1"), N(port), S("datagram")));
  showVh("got", ombrix_udp_recvfrom(N(rx), OMBRIX_ARG_ABSENT, N(2000)));
  showVh("from", ombrix_udp_last_addr(N(rx)));
  showFlag("from port", ombrix_udp_last_port(N(rx)) > 0);
  showNum("recv status", ombrix_udp_last_recv_status(N(rx)));
  showVh("idle", ombrix_udp_recvfrom(N(rx), N(16), N(50)));
  showNum("idle status", ombrix_udp_last_recv_status(N(rx)));
  showNum("close", ombrix_udp_close(N(tx)));
  showNum("closed port", ombrix_udp_port(N(tx)));
  ombrix_udp_close(N(rx));
}

static void tlsHandles(void) {
  showVh("backend", ombrix_tls_backend());
  showNum("close", ombrix_tls_close(N(999)));
  showVh("read", ombrix_tls_read(N(999), N(0)));
  showVh("error", ombrix_tls_error());
  showNum("write empty", ombrix_tls_write(N(999), S("")));
  showNum("write", ombrix_tls_write(N(999), S("x")));
  showVh("error", ombrix_tls_error());
  showVh("read_nb", ombrix_tls_read_nb(N(1), N(2147483648.0), N(10)));
  showVh("error", ombrix_tls_error());
  showVh("status", ombrix_tls_last_status());
  showNum("write_nb empty", ombrix_tls_write_nb(N(5), S(""), N(10)));
  showVh("status", ombrix_tls_last_status());
  showNum("accept_nb", ombrix_tls_accept_nb(N(1), N(-1), N(10)));
  showVh("error", ombrix_tls_error());
  showNum("count", ombrix_tls_last_count());
  showNum("timed out", ombrix_tls_timed_out());
  showFlag("lib", strncmp(ombrix_vh_str(ombrix_tls_info(N(0), S("lib"))), "OpenSSL", 7) == 0);
  showVh("info fd", ombrix_tls_info(N(999), S("fd")));
  showNum("server_ctx", ombrix_tls_server_ctx(S("missing.pem"), S("missing.key")));
  showFlag("ctx error", ombrix_vh_str(ombrix_tls_error())[0] != 0);
}

/* Against a peer that sends each line back reversed, on the port given:
   first refused (its certificate is unknown without the CA file), then
   verified against the CA file. */
static void tlsClient(const char* port) {
  int p = N(atof(port)), t = N(5000), none = S("");
  double bad = ombrix_tls_connect(S("127.0.0.1"), p, N(1), S("localhost"), none, none, t, t, t);
  showNum("unverified", bad);
  showFlag("verify error", ombrix_vh_str(ombrix_tls_error())[0] != 0);
  double h =
      ombrix_tls_connect(S("127.0.0.1"), p, N(1), S("localhost"), S("cert.pem"), none, t, t, t);
  showFlag("connected", h > 0);
  showFlag("version",
           strncmp(ombrix_vh_str(ombrix_tls_info(N(h), S("version"))), "TLSv1.", 6) == 0);
  showFlag("fd", ombrix_vh_num(ombrix_tls_info(N(h), S("fd"))) >= 0);
  showFlag("cipher", ombrix_vh_str(ombrix_tls_info(N(h), S("cipher")))[0] != 0);
  showNum("wrote", ombrix_tls_write(N(h), S("dorrik\n")));
  showVh("got", ombrix_tls_read_timeout(N(h), N(0), N(5000)));
  showVh("idle", ombrix_tls_read_timeout(N(h), N(0), N(50)));
  showNum("timed out", ombrix_tls_timed_out());
  showVh("error", ombrix_tls_error());
  showNum("close", ombrix_tls_close(N(h)));
  showVh("after close", ombrix_tls_read(N(h), N(0)));
  showVh("error", ombrix_tls_error());
}

/* The server side of a peer client: a context from the certificate made
   for the case, a net socket handed over, one line each way. */
static void tlsServer(void) {
  double ctx = ombrix_tls_server_ctx(S("cert.pem"), S("key.pem"));
  double l = ombrix_net_listen(S("127.0.0.1"), N(0));
  FILE* f = fopen("port.tmp", "w");
  if (!f) return;
  fprintf(f, "%.0f\n", ombrix_net_port(N(l)));
  fclose(f);
  rename("port.tmp", "port");
  double s = ombrix_net_accept(N(l), N(10000));
  double h = ombrix_tls_accept(N(ctx), N(ombrix_net_fd(N(s))));
  ombrix_net_close(N(s));
  showFlag("accepted", h > ctx);
  showFlag("version",
           strncmp(ombrix_vh_str(ombrix_tls_info(N(h), S("version"))), "TLSv1.", 6) == 0);
  showVh("got", ombrix_tls_read(N(h), N(0)));
  showNum("wrote", ombrix_tls_write(N(h), S("pong\n")));
  showVh("end", ombrix_tls_read(N(h), N(0)));
  showNum("close", ombrix_tls_close(N(h)));
  ombrix_net_close(N(l));
}

/* Inside a scope granted the file system only, the network is refused
   and the run ends there, what was printed before it written out. */
static void denied(const char* which) {
  ombrix_print_str("before");
  ombrix_cap_push(2);
  int none = S("");
  if (strcmp(which, "tcp") == 0) ombrix_net_connect(S("127.0.0.1"), N(80), N(100), -1);
  if (strcmp(which, "tls") == 0)
    ombrix_tls_connect(S("localhost"), N(443), N(1), none, none, none, N(100), N(0), N(0));
  if (strcmp(which, "udp") == 0) ombrix_udp_open();
  ombrix_print_str("not reached");
}

/* A handle outside the table: the entry answers 0, and the failure is
   reported at the next report point. */
static void badHandle(const char* which) {
  ombrix_print_str("before");
  int n = N(1);
  if (strcmp(which, "required") == 0) showNum("wait", ombrix_reactor_wait(n, -1));
  if (strcmp(which, "optional") == 0) showNum("read", ombrix_net_read(n, n + 1, -1));
  if (strcmp(which, "tls") == 0) showNum("close", ombrix_tls_close(n + 5));
  ombrix_v_reset();
  ombrix_print_str("not reached");
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  if (strcmp(c, "tcp-echo") == 0) tcpEcho();
  if (strcmp(c, "unix") == 0) unixSocket();
  if (strcmp(c, "reactor") == 0) reactor();
  if (strcmp(c, "udp") == 0) udp();
  if (strcmp(c, "tls-handles") == 0) tlsHandles();
  if (strcmp(c, "tls-client") == 0 && argc > 2) tlsClient(argv[2]);
  if (strcmp(c, "tls-server") == 0) tlsServer();
  if (strncmp(c, "bad-", 4) == 0) badHandle(c + 4);
  if (strncmp(c, "denied-", 7) == 0) denied(c + 7);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}

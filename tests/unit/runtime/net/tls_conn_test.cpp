// The TLS layer against itself over loopback with a certificate made by the
// openssl program: verified connects, time-outs of the read forms, a clean
// close against a truncation, and server contexts that outlive connections.
#include "runtime/net/tls_conn.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace ombrix {
namespace {

struct Certs {
  std::string dir, cert, key;
  Certs() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char d[] = "/tmp/tlsconnXXXXXX";
    dir = ::mkdtemp(d);
    cert = dir + "/cert.pem";
    key = dir + "/key.pem";
    // -nodes leaves the key unencrypted, so loading it asks for no passphrase.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" +
                      cert +
                      "' -days 2 -subj /CN=localhost "
                      "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null";
    // False when the openssl program is absent or fails; the tests that need the certificate
    // assert this first.
    ok = std::system(cmd.c_str()) == 0;
  }
  ~Certs() { std::system(("rm -rf '" + dir + "'").c_str()); }
  bool ok = false;
};

Certs& certs() {
  // Built on the first call and then shared, so the key is generated once per run. The directory
  // is removed when the program exits normally.
  static Certs c;
  return c;
}

int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(fd, 8);
  // The address was bound with port 0, so the chosen port has to be read back from the socket.
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

// A client connected to a server accepted on another thread.
struct Link {
  SSL_CTX* ctx = nullptr;
  TlsConn* server = nullptr;
  TlsConn* client = nullptr;
  char err[256] = "";
  Link(SSL_CTX* serverCtx, const char* name = "") : ctx(serverCtx) {
    int port;
    int l = listenLoopback(port);
    // A handshake needs both ends to take turns, so accepting on the same thread as the blocking
    // connect would never finish.
    std::thread t([&] {
      int fd = ::accept(l, nullptr, nullptr);
      char e[256];
      server = tlsAccept(ctx, fd, e, sizeof e);
    });
    client = tlsConnect("127.0.0.1", port, 1, name, certs().cert.c_str(), "", 5000, 0, 0, err,
                        sizeof err);
    // The join comes before any use of server, which the other thread writes. An end whose
    // handshake failed is left null, and only the client's error text is kept in err.
    t.join();
    ::close(l);
  }
  // Either pointer may be null here, after a failed handshake or when a test has closed an end
  // itself and cleared it.
  ~Link() {
    tlsClose(client);
    tlsClose(server);
  }
};

TEST(TlsConn, Refusals) {
  char err[256];
  EXPECT_EQ(tlsConnect("", 443, 1, "", "", "", 0, 0, 0, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "empty host");
  EXPECT_EQ(tlsServerCtx("", "k", err, sizeof err), nullptr);
  EXPECT_STREQ(err, "certificate and private key paths are required");
  EXPECT_EQ(tlsServerCtx("/nonexistent/c.pem", "/nonexistent/k.pem", err, sizeof err), nullptr);
  // rfind with position 0 tests for a prefix; the text after it depends on the library and is not
  // compared.
  EXPECT_EQ(std::string(err).rfind("failed to load server certificate chain", 0), 0u);
  EXPECT_EQ(tlsAccept(nullptr, -1, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "invalid TLS server context");
  EXPECT_STREQ(tlsBackendName(), "openssl");
  EXPECT_EQ(tlsFd(nullptr), -1);
  EXPECT_STREQ(tlsVersion(nullptr), "");
}

TEST(TlsConn, VerifiedLinkTimeoutsAndCleanClose) {
  ASSERT_TRUE(certs().ok);
  char err[256];
  SSL_CTX* ctx = tlsServerCtx(certs().cert.c_str(), certs().key.c_str(), err, sizeof err);
  ASSERT_NE(ctx, nullptr) << err;
  {
    Link k(ctx);
    ASSERT_NE(k.client, nullptr) << k.err;
    ASSERT_NE(k.server, nullptr);
    EXPECT_EQ(std::string(tlsVersion(k.client)).rfind("TLSv1.", 0), 0u);
    char buf[64];
    // Nothing has been sent yet, so the timed form reports a time-out as -2, while the
    // non-blocking form gives -1 for the same state.
    EXPECT_EQ(tlsReadTimeout(k.client, buf, sizeof buf, 0, err, sizeof err), -2);
    EXPECT_EQ(tlsReadNb(k.client, buf, sizeof buf, 0, err, sizeof err), -1);
    long long t0 = tlsNowMs();
    EXPECT_EQ(tlsReadTimeout(k.client, buf, sizeof buf, 100, err, sizeof err), -2);
    EXPECT_GE(tlsNowMs() - t0, 90);
    EXPECT_EQ(tlsWrite(k.server, "hi", 2, err, sizeof err), 2);
    EXPECT_EQ(tlsRead(k.client, buf, sizeof buf, err, sizeof err), 2);
    EXPECT_EQ(tlsWriteNb(k.client, "", 0, 0, err, sizeof err), 0);
    tlsClose(k.server);  // sends close_notify
    // Cleared so that Link's destructor does not close the connection a second time.
    k.server = nullptr;
    // 0 is a proper end of stream, announced by the peer. The next block drops the connection
    // without that notice and gets -1, so a cut-off transfer cannot pass for a complete one.
    EXPECT_EQ(tlsRead(k.client, buf, sizeof buf, err, sizeof err), 0);
  }
  {
    // The context outlives the connections accepted on it.
    Link k(ctx);
    ASSERT_NE(k.client, nullptr) << k.err;
    ::shutdown(tlsFd(k.server), SHUT_RDWR);  // gone without close_notify
    char buf[64];
    EXPECT_EQ(tlsRead(k.client, buf, sizeof buf, err, sizeof err), -1);
    EXPECT_STREQ(err, "TLS connection truncated: peer closed without close_notify");
  }
  {
    // The certificate is trusted as before but does not carry this name, so the refusal comes from
    // the name check alone.
    Link k(ctx, "other.example");
    EXPECT_EQ(k.client, nullptr);
    EXPECT_EQ(std::string(k.err).rfind("TLS handshake failed: certificate verify error", 0), 0u)
        << k.err;
  }
  tlsServerCtxFree(ctx);
}

TEST(TlsConn, HandshakeDeadlineInThePast) {
  ASSERT_TRUE(certs().ok);
  char err[256];
  SSL_CTX* ctx = tlsServerCtx(certs().cert.c_str(), certs().key.c_str(), err, sizeof err);
  int sv[2];
  // Nobody writes to sv[1], so the handshake can neither finish nor fail on bad input.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  TlsConn* c = nullptr;
  // The deadline of 1 has long passed, which gives 4. The connection is still handed back through
  // c, and the caller has to close it.
  EXPECT_EQ(tlsAcceptNb(ctx, sv[0], 1, &c, err, sizeof err), 4);
  EXPECT_STREQ(err, "TLS handshake deadline expired");
  ASSERT_NE(c, nullptr);
  // The expiry did not spoil the connection: called again with 0, the handshake carries on instead
  // of reporting a deadline.
  EXPECT_EQ(tlsHandshakeNb(c, 0, err, sizeof err), 1);  // waits for the client
  tlsClose(c);
  ::close(sv[1]);
  tlsServerCtxFree(ctx);
}

}  // namespace
}  // namespace ombrix

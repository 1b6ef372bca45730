// The service rows, family by family.
#include "runtime/abi/services/service_rows.hpp"

#include <string>

#include "runtime/abi/services/row_index.hpp"
#include "runtime/crypto/bcrypt.hpp"
#include "runtime/crypto/chacha20poly1305.hpp"
#include "runtime/crypto/digests.hpp"
#include "runtime/crypto/ecdsa.hpp"
#include "runtime/crypto/ed25519.hpp"
#include "runtime/crypto/pbkdf2.hpp"
#include "runtime/crypto/rsa.hpp"
#include "runtime/crypto/x25519.hpp"
#include "runtime/data/compress.hpp"
#include "runtime/json/json_native_print.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/net/net.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_udp.hpp"
#include "runtime/net/tls_builtins.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/tempfiles.hpp"
#include "runtime/text/io_native.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/text/unicode_case.hpp"
#include "runtime/text/utf8text.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

namespace {

// Built at the first look-up: a program that calls none of these never
// builds them.
std::span<const ServiceRow> cryptoRows() {
  // The position of a row is what serviceRowIndex returns, so inserting or reordering rows changes
  // the index of those that follow. Adding at the end keeps the existing ones.
  static const ServiceRow rows[] = {
      {"_crypto_sha256", rtCryptoSha256},
      {"_crypto_sha256_hex", rtCryptoSha256Hex},
      {"_crypto_libressl_sha256_hex", rtCryptoLibresslSha256Hex},
      {"_crypto_sha256_file", rtCryptoSha256File},
      {"_crypto_sha512", rtCryptoSha512},
      {"_crypto_sha512_hex", rtCryptoSha512Hex},
      {"_crypto_md5", rtCryptoMd5},
      {"_crypto_md5_hex", rtCryptoMd5Hex},
      {"_crypto_bytes_hex", rtCryptoBytesHex},
      {"_crypto_hmac_sha256", rtCryptoHmacSha256},
      {"_crypto_hmac_sha256_hex", rtCryptoHmacSha256Hex},
      {"_crypto_ct_equal", rtCryptoCtEqual},
      {"_crypto_random_bytes", rtCryptoRandomBytes},
      {"_crypto_random_hex", rtCryptoRandomHex},
      {"_crypto_pbkdf2_hmac_sha256", rtCryptoPbkdf2HmacSha256},
      {"_crypto_bcrypt_hash", rtCryptoBcryptHash},
      {"_crypto_bcrypt_verify", rtCryptoBcryptVerify},
      {"_crypto_ed25519_keypair", rtCryptoEd25519Keypair},
      {"_crypto_ed25519_sign", rtCryptoEd25519Sign},
      {"_crypto_ed25519_verify", rtCryptoEd25519Verify},
      {"_crypto_ecdsa_keypair", rtCryptoEcdsaKeypair},
      {"_crypto_ecdsa_sign", rtCryptoEcdsaSign},
      {"_crypto_ecdsa_verify", rtCryptoEcdsaVerify},
      {"_crypto_ecdsa_compress", rtCryptoEcdsaCompress},
      {"_crypto_ecdsa_decompress", rtCryptoEcdsaDecompress},
      {"_crypto_rsa_generate", rtCryptoRsaGenerate},
      {"_crypto_rsa_import_priv", rtCryptoRsaImportPriv},
      {"_crypto_rsa_import_pub", rtCryptoRsaImportPub},
      {"_crypto_rsa_sign", rtCryptoRsaSign},
      {"_crypto_rsa_verify", rtCryptoRsaVerify},
      {"_crypto_x25519", rtCryptoX25519},
      {"_crypto_chacha20poly1305_seal", rtCryptoChacha20poly1305Seal},
      {"_crypto_chacha20poly1305_open", rtCryptoChacha20poly1305Open},
  };
  // The span takes its length from the array, so a new row needs no count changed. It stays valid
  // after the return because the array is static.
  return rows;
}

std::span<const ServiceRow> osRows() {
  // The sleep and monotonic clock rows belong to this family, but _time_now is in tempDbRows:
  // asking serviceRowIndex for _time_now under sfOs gives -1.
  static const ServiceRow rows[] = {
      {"dk_native_os_getcwd", dkNativeOsGetcwd},
      {"dk_native_os_hostname", dkNativeOsHostname},
      {"dk_native_os_getpid", dkNativeOsGetpid},
      {"dk_native_os_getppid", dkNativeOsGetppid},
      {"dk_native_os_getuid", dkNativeOsGetuid},
      {"dk_native_os_geteuid", dkNativeOsGeteuid},
      {"dk_native_os_getgid", dkNativeOsGetgid},
      {"dk_native_os_getegid", dkNativeOsGetegid},
      {"dk_native_os_setenv", dkNativeOsSetenv},
      {"dk_native_os_unsetenv", dkNativeOsUnsetenv},
      {"dk_native_os_chdir", dkNativeOsChdir},
      {"dk_native_os_kill", dkNativeOsKill},
      {"dk_native_os_raise", dkNativeOsRaise},
      {"dk_native_os_alarm", dkNativeOsAlarm},
      {"dk_native_os_sleep", dkNativeOsSleep},
      {"dk_native_time_sleep", dkNativeTimeSleep},
      {"dk_native_time_monotonic", dkNativeTimeMonotonic},
  };
  return rows;
}

std::span<const ServiceRow> fsIoRows() {
  // Of the descriptor calls only dk_native_io_read is here. Writing, seeking, opening and closing
  // are in textRows, so a look-up by family has to ask for sfText to find those.
  static const ServiceRow rows[] = {
      {"dk_native_fs_exists", dkNativeFsExists},
      {"dk_native_fs_is_dir", dkNativeFsIsDir},
      {"dk_native_fs_stat", dkNativeFsStat},
      {"dk_native_fs_file_size", dkNativeFsFileSize},
      {"dk_native_fs_read_dir", dkNativeFsReadDir},
      {"dk_native_fs_mkdir_p", dkNativeFsMkdirP},
      {"dk_native_fs_remove_file", dkNativeFsRemoveFile},
      {"dk_native_fs_rename", dkNativeFsRename},
      {"dk_native_fs_copy_file", dkNativeFsCopyFile},
      {"dk_native_fs_symlink", dkNativeFsSymlink},
      {"dk_native_fs_readlink", dkNativeFsReadlink},
      {"dk_native_fs_chmod", dkNativeFsChmod},
      {"dk_native_fs_chown", dkNativeFsChown},
      {"dk_native_fs_access", dkNativeFsAccess},
      {"dk_native_fs_utime", dkNativeFsUtime},
      {"dk_native_fs_touch", dkNativeFsTouch},
      {"dk_native_fs_umask", dkNativeFsUmask},
      {"dk_native_fs_mkfifo", dkNativeFsMkfifo},
      {"dk_native_fs_flock", dkNativeFsFlock},
      {"dk_native_fs_last_error", dkNativeFsLastError},
      {"dk_native_fs_remove_dir", dkNativeFsRemoveDir, 1, 0},
      {"dk_native_io_read", dkNativeIoRead, 1, 4096},
  };
  return rows;
}

// Decompression, temporary files and the clock.
std::span<const ServiceRow> tempDbRows() {
  // The names here start with an underscore and leave out the dk_native prefix. Look-ups compare
  // the whole name, so the spelling must match exactly.
  static const ServiceRow rows[] = {
      {"_xz_decompress", rtXzDecompress},
      {"_zstd_decompress", rtZstdDecompress},
      {"_bzip2_decompress", rtBzip2Decompress},
      {"_tempfile_mkstemp", rtTempfileMkstemp},
      {"_tempfile_mkdtemp", rtTempfileMkdtemp},
      {"_tempfile_remove", rtTempfileRemove},
      {"_tempfile_get_mode", rtTempfileGetMode},
      {"_tempfile_exists", rtTempfileExists},
      {"_tempfile_register", rtTempfileRegister},
      {"_tempfile_unregister", rtTempfileUnregister},
      {"_tempfile_cleanup_all", rtTempfileCleanupAll},
      {"_time_now", rtTimeNow},
  };
  return rows;
}

// JSON, UTF-8 and raw descriptor I/O.
std::span<const ServiceRow> textRows() {
  // This table also serves as the fallback of serviceRows, which reaches it after its switch and
  // not from a case.
  static const ServiceRow rows[] = {
      {"JsonParse", awkJsonParse},
      {"JsonStringify", awkJsonStringify},
      {"_json_native_stringify", awkJsonNativeStringify},
      {"_utf8_valid", rtUtf8Valid},
      {"_utf8_invalid_at", rtUtf8InvalidAt},
      {"_utf8_sanitize", rtUtf8Sanitize},
      {"_utf8_rune_len", rtUtf8RuneLen},
      {"_utf8_chr", rtUtf8Chr},
      {"_utf8_rune_index", rtUtf8RuneIndex},
      {"_utf8_rune_width", rtUtf8RuneWidth},
      {"_utf8_rune_code", rtUtf8RuneCode},
      {"_utf8_rune_substr", rtUtf8RuneSubstr},
      {"_utf8_case", rtUtf8Case},
      {"dk_native_io_write", dkNativeIoWrite},
      {"dk_native_io_write_stdout", dkNativeIoWriteStdout},
      {"dk_native_io_write_stderr", dkNativeIoWriteStderr},
      {"dk_native_io_seek", dkNativeIoSeek},
      {"dk_native_io_flush", dkNativeIoFlush},
      {"dk_native_io_open", dkNativeIoOpen},
      {"dk_native_io_close", dkNativeIoClose},
      {"dk_native_io_isatty", dkNativeIoIsatty},
      {"dk_native_io_last_error", dkNativeIoLastError},
  };
  return rows;
}

// Sockets, the reactor, datagrams and TLS.
std::span<const ServiceRow> netRows() {
  // Two functions appear under two names each: dkNativeNetAccept and dkNativeNetClose serve both
  // the plain and the unix rows. A change to either one therefore changes both names, while the
  // numbers that follow the function are kept per row and must be edited in both places.
  static const ServiceRow rows[] = {
      {"dk_native_net_listen", dkNativeNetListen},
      {"dk_native_net_accept", dkNativeNetAccept, 1, -1},
      {"dk_native_net_connect", dkNativeNetConnect, 2, -1, 0},
      {"dk_native_net_read", dkNativeNetRead, 1, 0, -1},
      {"dk_native_net_write", dkNativeNetWrite, 2, -1},
      {"dk_native_net_close", dkNativeNetClose},
      {"dk_native_net_dup_fd", dkNativeNetDupFd},
      {"dk_native_net_fd", dkNativeNetFd},
      {"dk_native_net_port", dkNativeNetPort},
      {"dk_native_net_host", dkNativeNetHost},
      {"dk_native_net_peer_host", dkNativeNetPeerHost},
      {"dk_native_net_read_status", dkNativeNetReadStatus},
      {"dk_native_net_is_open", dkNativeNetIsOpen},
      {"dk_native_net_poll", dkNativeNetPoll, 1, -1},
      {"dk_native_net_resolve", dkNativeNetResolve},
      {"dk_native_net_last_error", dkNativeNetLastError},
      {"dk_native_net_unix_listen", dkNativeNetUnixListen},
      {"dk_native_net_unix_accept", dkNativeNetAccept, 1, -1},
      {"dk_native_net_unix_connect", dkNativeNetUnixConnect},
      {"dk_native_net_unix_close", dkNativeNetClose},
      {"dk_native_net_unix_unlink", dkNativeNetUnixUnlink},
      {"dk_native_net_unix_path", dkNativeNetUnixPath},
      {"dk_native_net_route_set", dkNativeNetRouteSet},
      {"dk_native_net_route_clear", dkNativeNetRouteClear},
      {"dk_native_net_http_fast", dkNativeNetHttpFast, 1, 65536, 5000},
      {"dk_native_reactor_open", dkNativeReactorOpen},
      {"dk_native_reactor_ctl", dkNativeReactorCtl},
      {"dk_native_reactor_wait", dkNativeReactorWait},
      {"dk_native_reactor_close", dkNativeReactorClose},
      {"dk_native_reactor_backend", dkNativeReactorBackend},
      {"dk_native_udp_open", dkNativeUdpOpen},
      {"dk_native_udp_bind", dkNativeUdpBind},
      {"dk_native_udp_sendto", dkNativeUdpSendto},
      {"dk_native_udp_recvfrom", dkNativeUdpRecvfrom, 1, 0, -1},
      {"dk_native_udp_setsockopt", dkNativeUdpSetsockopt},
      {"dk_native_udp_close", dkNativeUdpClose},
      {"dk_native_udp_port", dkNativeUdpPort},
      {"dk_native_udp_last_addr", dkNativeUdpLastAddr},
      {"dk_native_udp_last_port", dkNativeUdpLastPort},
      {"dk_native_udp_last_recv_status", dkNativeUdpLastRecvStatus},
      {"dk_native_tls_connect", dkNativeTlsConnect},
      {"dk_native_tls_server_ctx", dkNativeTlsServerCtx},
      {"dk_native_tls_accept", dkNativeTlsAccept},
      {"dk_native_tls_accept_nb", dkNativeTlsAcceptNb},
      {"dk_native_tls_handshake_nb", dkNativeTlsHandshakeNb},
      {"dk_native_tls_read", dkNativeTlsRead},
      {"dk_native_tls_read_timeout", dkNativeTlsReadTimeout},
      {"dk_native_tls_read_nb", dkNativeTlsReadNb},
      {"dk_native_tls_write", dkNativeTlsWrite},
      {"dk_native_tls_write_nb", dkNativeTlsWriteNb},
      {"dk_native_tls_close", dkNativeTlsClose},
      {"dk_native_tls_info", dkNativeTlsInfo},
      {"dk_native_tls_last_status", dkNativeTlsLastStatus},
      {"dk_native_tls_last_count", dkNativeTlsLastCount},
      {"dk_native_tls_timed_out", dkNativeTlsTimedOut},
      {"dk_native_tls_error", dkNativeTlsError},
      {"dk_native_tls_backend", dkNativeTlsBackend},
  };
  return rows;
}

}  // namespace

// Only the table of the family asked for gets built, on its first request. The switch has no
// default, which lets a compiler warn when a new family is added to the enum without a case here.
std::span<const ServiceRow> serviceRows(ServiceFamily family) {
  switch (family) {
    case sfCrypto:
      return cryptoRows();
    case sfOs:
      return osRows();
    case sfFsIo:
      return fsIoRows();
    case sfTempDb:
      return tempDbRows();
    case sfNet:
      return netRows();
    // Text leaves the switch instead of returning, so the function ends in a return on every path,
    // including for a value outside the named families.
    case sfText:
      break;
  }
  return textRows();
}

// Gives a row's position within its own family, or -1 when that family lacks the name. The number
// means nothing without the family: 0 is _crypto_sha256 under sfCrypto but dk_native_os_getcwd
// under sfOs. Since 0 is a real row, test for a negative result, not for zero.
int32_t serviceRowIndex(ServiceFamily family, std::string_view name) {
  std::span<const ServiceRow> rows = serviceRows(family);
  // A plain scan from the front, so the first of two equal names would win, as it does in the
  // index of findServiceRow. For example, _time_now under sfTempDb is met after eleven other rows
  // and gives 11.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return int32_t(i);
  return -1;
}

// Finds a row by name alone, whatever its family, and returns null for an unknown name. The first
// call builds the tables of all six families, unlike serviceRowIndex, which touches one. The
// pointer leads into a static table, so the caller must not free it.
const ServiceRow* findServiceRow(std::string_view name) {
  // The lambda runs once, and threads that arrive meanwhile wait until it is done. The index is
  // allocated and not deleted, so no destructor takes it away at exit; a plain static object would
  // be destroyed while late look-ups could still use it.
  static const auto* index = [] {
    auto* ix = new RowIndex<ServiceRow>();
    // The order matters only if two families share a name: the first one added keeps it. A new
    // family has to be listed here as well as in serviceRows, or its rows can be found by index
    // but not by name.
    for (ServiceFamily f : {sfCrypto, sfOs, sfFsIo, sfTempDb, sfText, sfNet})
      ix->add(serviceRows(f));
    return ix;
  }();
  return index->find(name);
}

// Calls the row's function through the pointer that matches its arity. The array must hold at
// least that many values, in parameter order, because nothing here checks the length or fills in
// absent arguments. The numbers that some rows carry after the function are not consulted.
AwkValue applyServiceRow(const ServiceRow& r, const AwkValue* a) {
  switch (r.arity) {
    case 0:
      // With arity 0 the array is not read, so it may be null.
      return r.f0();
    case 1:
      return r.f1(a[0]);
    case 2:
      return r.f2(a[0], a[1]);
    case 3:
      return r.f3(a[0], a[1], a[2]);
    case 4:
      return r.f4(a[0], a[1], a[2], a[3]);
    case 5:
      return r.f5(a[0], a[1], a[2], a[3], a[4]);
    // Any arity outside 0 to 5 is called as nine arguments, which is what dkNativeTlsConnect
    // takes. A function with six, seven or eight parameters would need its own case first: without
    // one, this line would read up to a[8] and call through the wrong pointer type.
    default:
      return r.f9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
  }
}

}  // namespace ombrix

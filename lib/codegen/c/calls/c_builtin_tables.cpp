// The runtime-call tables of built-ins that reach the runtime as one call
// of value handles: fixed argument counts, trailing optional arguments with
// default texts, and the value-handle results. Two entries take their
// parameters in another order than the built-in (kEntryOrders); a unit test
// finds every row's C function with its parameter count in the declaration
// table.
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

namespace {

// Maps built-in names to the runtime C functions that carry them out, and writes the C text of
// those calls. A caller finds a row by name, then hands its function and count to handleRowCall,
// or a row with optional arguments to emitHandleCallWithDefaults, which fills in what the call
// left out. Both make a handle of each argument and give builtinCall the C parameter positions
// and, where it matters, a separate order of evaluation. The array helpers write a run of handles
// as a C array for entries that take a pointer. The tables are constant and nothing here keeps
// state between calls.
constexpr HandleCallRow kHandleCalls[] = {
    {"dk_native_fs_access", "ombrix_fs_access", 2, 1},
    {"dk_native_fs_chmod", "ombrix_fs_chmod", 2, 1},
    {"dk_native_fs_chown", "ombrix_fs_chown", 3, 1},
    {"dk_native_fs_copy_file", "ombrix_fs_copy_file", 2, 1},
    {"dk_native_fs_exists", "ombrix_fs_exists", 1, 1},
    {"dk_native_fs_file_size", "ombrix_fs_file_size", 1, 1},
    {"dk_native_fs_flock", "ombrix_fs_flock", 2, 1},
    {"dk_native_fs_is_dir", "ombrix_fs_is_dir", 1, 1},
    {"dk_native_fs_mkdir_p", "ombrix_fs_mkdir_p", 1, 1},
    {"dk_native_fs_mkfifo", "ombrix_fs_mkfifo", 2, 1},
    {"dk_native_fs_readlink", "ombrix_fs_readlink", 1, 0},
    {"dk_native_fs_remove_file", "ombrix_fs_remove_file", 1, 1},
    {"dk_native_fs_rename", "ombrix_fs_rename", 2, 1},
    {"dk_native_fs_symlink", "ombrix_fs_symlink", 2, 1},
    {"dk_native_fs_touch", "ombrix_fs_touch", 1, 1},
    {"dk_native_fs_umask", "ombrix_fs_umask", 1, 1},
    {"dk_native_fs_utime", "ombrix_fs_utime", 3, 1},
    {"dk_native_io_close", "ombrix_io_close", 1, 1},
    {"dk_native_io_flush", "ombrix_io_flush", 1, 1},
    {"dk_native_io_isatty", "ombrix_io_isatty", 1, 1},
    {"dk_native_io_open", "ombrix_io_open", 2, 1},
    {"dk_native_io_seek", "ombrix_io_seek", 3, 1},
    {"dk_native_io_write", "ombrix_io_write", 2, 1},
    {"dk_native_io_write_stderr", "ombrix_io_write_stderr", 1, 1},
    {"dk_native_io_write_stdout", "ombrix_io_write_stdout", 1, 1},
    {"dk_native_net_close", "ombrix_net_close", 1, 1},
    {"dk_native_net_dup_fd", "ombrix_net_dup_fd", 1, 1},
    {"dk_native_net_fd", "ombrix_net_fd", 1, 1},
    {"dk_native_net_is_open", "ombrix_net_is_open", 1, 1},
    {"dk_native_net_listen", "ombrix_net_listen", 2, 1},
    {"dk_native_net_port", "ombrix_net_port", 1, 1},
    {"dk_native_net_route_clear", "ombrix_net_route_clear", 0, 1},
    {"dk_native_net_route_set", "ombrix_net_route_set", 4, 1},
    {"dk_native_net_unix_close", "ombrix_net_close", 1, 1},
    {"dk_native_net_unix_connect", "ombrix_net_unix_connect", 1, 1},
    {"dk_native_net_unix_listen", "ombrix_net_unix_listen", 1, 1},
    {"dk_native_net_unix_unlink", "ombrix_net_unix_unlink", 1, 1},
    {"dk_native_os_alarm", "ombrix_os_alarm", 1, 1},
    {"dk_native_os_chdir", "ombrix_os_chdir", 1, 1},
    {"dk_native_os_exit", "ombrix_os_exit", 1, 1},
    {"dk_native_os_getegid", "ombrix_os_getegid", 0, 1},
    {"dk_native_os_geteuid", "ombrix_os_geteuid", 0, 1},
    {"dk_native_os_getgid", "ombrix_os_getgid", 0, 1},
    {"dk_native_os_getpid", "ombrix_os_getpid", 0, 1},
    {"dk_native_os_getppid", "ombrix_os_getppid", 0, 1},
    {"dk_native_os_getuid", "ombrix_os_getuid", 0, 1},
    {"dk_native_os_kill", "ombrix_os_kill", 2, 1},
    {"dk_native_os_raise", "ombrix_os_raise", 1, 1},
    {"dk_native_os_setenv", "ombrix_os_setenv", 2, 1},
    {"dk_native_os_sleep", "ombrix_time_sleep", 1, 1},
    {"dk_native_os_unsetenv", "ombrix_os_unsetenv", 1, 1},
    {"dk_native_time_monotonic", "ombrix_time_monotonic", 0, 1},
    {"dk_native_time_sleep", "ombrix_time_sleep", 1, 1},
    {"dk_native_reactor_close", "ombrix_reactor_close", 1, 1},
    {"dk_native_reactor_ctl", "ombrix_reactor_ctl", 4, 1},
    {"dk_native_reactor_open", "ombrix_reactor_open", 1, 1},
    {"dk_native_tls_accept", "ombrix_tls_accept", 2, 1},
    {"dk_native_tls_accept_nb", "ombrix_tls_accept_nb", 3, 1},
    {"dk_native_tls_close", "ombrix_tls_close", 1, 1},
    {"dk_native_tls_connect", "ombrix_tls_connect", 9, 1},
    {"dk_native_tls_handshake_nb", "ombrix_tls_handshake_nb", 2, 1},
    {"dk_native_tls_last_count", "ombrix_tls_last_count", 0, 1},
    {"dk_native_tls_server_ctx", "ombrix_tls_server_ctx", 2, 1},
    {"dk_native_tls_timed_out", "ombrix_tls_timed_out", 0, 1},
    {"dk_native_tls_write", "ombrix_tls_write", 2, 1},
    {"dk_native_tls_write_nb", "ombrix_tls_write_nb", 3, 1},
    {"dk_native_udp_bind", "ombrix_udp_bind", 3, 1},
    {"dk_native_udp_close", "ombrix_udp_close", 1, 1},
    {"dk_native_udp_last_port", "ombrix_udp_last_port", 1, 1},
    {"dk_native_udp_last_recv_status", "ombrix_udp_last_recv_status", 1, 1},
    {"dk_native_udp_open", "ombrix_udp_open", 0, 1},
    {"dk_native_udp_port", "ombrix_udp_port", 1, 1},
    {"dk_native_udp_sendto", "ombrix_udp_sendto", 4, 1},
    {"dk_native_udp_setsockopt", "ombrix_udp_setsockopt", 3, 1},
    {"dk_native_coproc_exec_argv", "ombrix_coproc_exec_argv", 1, 1},
    {"dk_native_coproc_spawn", "ombrix_coproc_spawn", 1, 1},
    {"dk_native_coproc_spawn_argv", "ombrix_coproc_spawn_argv", 1, 1},
    {"dk_native_coproc_timed_out", "ombrix_coproc_timed_out", 0, 1},
    {"dk_native_coproc_wait", "ombrix_coproc_wait", 1, 1},
    {"coproc_open", "ombrix_coproc_spawn", 1, 1},
    {"coproc_spawn", "ombrix_coproc_spawn", 1, 1},
    {"coproc_timed_out", "ombrix_coproc_timed_out", 0, 1},
    {"_crypto_bcrypt_verify", "ombrix_crypto_bcrypt_verify_vh", 2, 0},
    {"_crypto_ct_equal", "ombrix_crypto_ct_equal_vh", 2, 0},
    {"_crypto_ecdsa_verify", "ombrix_crypto_ecdsa_verify_vh", 4, 0},
    {"_crypto_ed25519_verify", "ombrix_crypto_ed25519_verify_vh", 3, 0},
    {"_crypto_rsa_verify", "ombrix_crypto_rsa_verify_vh", 4, 0},
    {"_db_changes", "ombrix_db_changes_vh", 1, 0},
    {"_db_close", "ombrix_db_close_vh", 1, 0},
    {"_db_errcode", "ombrix_db_errcode_vh", 1, 0},
    {"_db_last_insert_rowid", "ombrix_db_last_insert_rowid_vh", 1, 0},
    {"_tempfile_cleanup_all", "ombrix_tempfile_cleanup_all_vh", 0, 0},
    {"_tempfile_exists", "ombrix_tempfile_exists_vh", 1, 0},
    {"_tempfile_get_mode", "ombrix_tempfile_get_mode_vh", 1, 0},
    {"_tempfile_mkdtemp", "ombrix_tempfile_mkdtemp_vh", 1, 0},
    {"_tempfile_mkstemp", "ombrix_tempfile_mkstemp_vh", 1, 0},
    {"_tempfile_register", "ombrix_tempfile_register_vh", 1, 0},
    {"_tempfile_remove", "ombrix_tempfile_remove_vh", 1, 0},
    {"_tempfile_unregister", "ombrix_tempfile_unregister_vh", 1, 0},
    {"_utf8_invalid_at", "ombrix_utf8_invalid_at_vh", 1, 0},
    {"_utf8_rune_code", "ombrix_utf8_rune_code_vh", 2, 0},
    {"_utf8_rune_index", "ombrix_utf8_rune_index_vh", 2, 0},
    {"_utf8_rune_len", "ombrix_utf8_rune_len_vh", 1, 0},
    {"_utf8_rune_width", "ombrix_utf8_rune_width_vh", 2, 0},
    {"_utf8_valid", "ombrix_utf8_valid_vh", 1, 0},
    {"_time_now", "ombrix_time_now_vh", 0, 1},
    {"_str_ends_with", "ombrix_bi_str_ends_with", 2, 0},
    {"_str_index_from", "ombrix_bi_str_index_from", 3, 0},
    {"_str_prefix_at", "ombrix_bi_str_prefix_at", 3, 0},
    {"_str_scan_class", "ombrix_bi_str_scan_class", 3, 0},
    {"_str_starts_with", "ombrix_bi_str_starts_with", 2, 0},
    {"contains", "ombrix_bi_contains", 2, 0},
    {"Contains", "ombrix_bi_contains", 2, 0},
    {"index_of", "ombrix_bi_index_of", 2, 0},
    {"IndexOf", "ombrix_bi_index_of", 2, 0},
    {"is_subset", "ombrix_bi_is_subset", 2, 0},
    {"IsSubset", "ombrix_bi_is_subset", 2, 0},
    {"CanRecv", "ombrix_can_recv", 1, 0},
    {"CanSend", "ombrix_can_send", 1, 0},
    {"Capacity", "ombrix_channel_capacity", 1, 0},
    {"exit_code", "ombrix_exit_code", 1, 0},
    {"is_alive", "ombrix_is_alive", 1, 0},
    {"try_send", "ombrix_try_send", 2, 0},
    {"have", "ombrix_lib_have", 2, 1},
};

// The first number is how many arguments the call must have, the second how many may be left out,
// and the braces hold the C text that replaces a missing one. An "" beside a single default only
// fills the array: emitHandleCallWithDefaults stops at ndefaults and does not read it.
// dk_native_net_connect, for example, needs two arguments, and the two after them fall back to -1
// and 0. A true last flag stops emitBuiltinCallStr from reading the row's result back as text.
constexpr OptArgCallRow kOptArgCalls[] = {
    {"dk_native_fs_remove_dir", "ombrix_fs_remove_dir", 1, 1, {"-1", ""}, true},
    {"dk_native_net_accept", "ombrix_net_accept", 1, 1, {"-1", ""}, true},
    {"dk_native_net_unix_accept", "ombrix_net_accept", 1, 1, {"-1", ""}, true},
    {"dk_native_net_connect", "ombrix_net_connect", 2, 2, {"-1", "0"}, true},
    {"dk_native_net_write", "ombrix_net_write", 2, 1, {"-1", ""}, true},
    {"dk_native_io_read", "ombrix_io_read", 1, 1, {"-1", ""}, false},
    {"dk_native_net_poll", "ombrix_net_poll", 1, 1, {"-1", ""}, false},
    {"dk_native_net_read", "ombrix_net_read", 1, 2, {"-1", "-1"}, false},
    {"dk_native_net_http_fast", "ombrix_net_http_fast", 1, 2, {"-1", "-1"}, true},
    {"dk_native_udp_recvfrom", "ombrix_udp_recvfrom", 1, 2, {"-1", "-1"}, false},
    {"coproc_read_all", "ombrix_coproc_read_all", 1, 1, {"ombrix_v_num(5000.0)", ""}, false},
    {"dk_native_coproc_read_all",
     "ombrix_coproc_read_all",
     1,
     1,
     {"ombrix_v_num(5000.0)", ""},
     false},
    // Without options a spawn takes an empty Dict, as interpreted.
    {"dk_native_coproc_spawn_argv_opts",
     "ombrix_coproc_spawn_argv_opts",
     1,
     1,
     {"ombrix_value_dict((int*)0, (int*)0, 0)", ""},
     true},
    {"dk_native_coproc_exec_argv_opts",
     "ombrix_coproc_exec_argv_opts",
     1,
     1,
     {"ombrix_value_dict((int*)0, (int*)0, 0)", ""},
     true},
    {"pipe_safe", "ombrix_pipe_safe", 0, 2, {"-1", "-1"}, false},
};

// The number is both what emitBuiltinCallStr checks the call against and how many handles
// handleRowCall emits, so it must equal the C function's parameter count. Names match exactly,
// case included: clone and Clone need a row each although they share one function. A name may also
// stand in another table, as dk_native_fs_readlink does, so which row applies depends on the
// lookup the caller makes.
constexpr VhTableRow kVhTable[] = {
    // Collections.
    {"clone", "ombrix_bi_clone", 1},
    {"Clone", "ombrix_bi_clone", 1},
    {"dequeue", "ombrix_bi_dequeue", 1},
    {"Dequeue", "ombrix_bi_dequeue", 1},
    {"difference", "ombrix_bi_difference", 2},
    {"Difference", "ombrix_bi_difference", 2},
    {"enqueue", "ombrix_bi_enqueue", 2},
    {"Enqueue", "ombrix_bi_enqueue", 2},
    {"extend", "ombrix_bi_extend", 2},
    {"Extend", "ombrix_bi_extend", 2},
    {"intersection", "ombrix_bi_intersection", 2},
    {"Intersection", "ombrix_bi_intersection", 2},
    {"items", "ombrix_bi_items", 1},
    {"Items", "ombrix_bi_items", 1},
    {"keys", "ombrix_bi_keys", 1},
    {"Keys", "ombrix_bi_keys", 1},
    {"merge", "ombrix_bi_merge", 2},
    {"Merge", "ombrix_bi_merge", 2},
    {"push_front", "ombrix_bi_push_front", 2},
    {"PushFront", "ombrix_bi_push_front", 2},
    {"reverse", "ombrix_bi_reverse", 1},
    {"Reverse", "ombrix_bi_reverse", 1},
    {"slice", "ombrix_bi_slice", 3},
    {"Slice", "ombrix_bi_slice", 3},
    {"sort", "ombrix_bi_sort", 1},
    {"Sort", "ombrix_bi_sort", 1},
    {"union", "ombrix_bi_union", 2},
    {"Union", "ombrix_bi_union", 2},
    {"values", "ombrix_bi_values", 1},
    {"Values", "ombrix_bi_values", 1},
    // Structs, enums, reflection and JSON.
    {"CollectionInfo", "ombrix_bi_collection_info", 1},
    {"EnumInfo", "ombrix_bi_enum_info", 1},
    {"Fields", "ombrix_bi_fields", 1},
    {"StructFields", "ombrix_bi_fields", 1},
    {"GetField", "ombrix_bi_get_field", 2},
    {"SetField", "ombrix_bi_set_field", 3},
    {"MakeCollection", "ombrix_bi_make_collection", 7},
    {"MakeEnum", "ombrix_bi_make_enum", 3},
    {"MakeStruct", "ombrix_bi_make_struct", 3},
    {"StructType", "ombrix_bi_struct_type", 1},
    {"TypeName", "ombrix_bi_type_name", 1},
    {"JsonParse", "ombrix_bi_json_parse", 1},
    {"JsonStringify", "ombrix_bi_json_stringify", 1},
    {"_json_native_parse", "ombrix_bi_json_native_parse", 5},
    {"_json_native_stringify", "ombrix_bi_json_native_stringify", 1},
    {"_assert_fail", "ombrix_bi_assert_fail", 1},
    // Options, results and higher-order collection functions.
    {"is_some", "ombrix_opt_is_some", 1},
    {"is_none", "ombrix_opt_is_none", 1},
    {"unwrap", "ombrix_opt_unwrap", 1},
    {"unwrap_or", "ombrix_opt_unwrap_or", 2},
    {"ok_or", "ombrix_opt_ok_or", 2},
    {"and_then", "ombrix_opt_and_then", 2},
    {"is_ok", "ombrix_res_is_ok", 1},
    {"is_err", "ombrix_res_is_err", 1},
    {"map_err", "ombrix_res_map_err", 2},
    {"map", "ombrix_coll_map", 2},
    {"filter", "ombrix_coll_filter", 2},
    {"reduce", "ombrix_coll_reduce", 3},
    // Tasks and channels.
    {"send", "ombrix_task_send", 2},
    {"recv", "ombrix_task_recv", 1},
    {"Close", "ombrix_task_close_vh", 1},
    {"cancel", "ombrix_task_cancel", 1},
    {"kill", "ombrix_task_kill", 1},
    {"recv_timeout", "ombrix_recv_timeout", 2},
    {"try_recv", "ombrix_try_recv", 1},
    // Cryptography.
    {"_crypto_bcrypt_hash", "ombrix_crypto_bcrypt_hash_vh", 2},
    {"_crypto_bytes_hex", "ombrix_crypto_bytes_hex_vh", 2},
    {"_crypto_chacha20poly1305_open", "ombrix_crypto_chacha20poly1305_open_vh", 5},
    {"_crypto_chacha20poly1305_seal", "ombrix_crypto_chacha20poly1305_seal_vh", 4},
    {"_crypto_ecdsa_compress", "ombrix_crypto_ecdsa_compress_vh", 2},
    {"_crypto_ecdsa_decompress", "ombrix_crypto_ecdsa_decompress_vh", 2},
    {"_crypto_ecdsa_keypair", "ombrix_crypto_ecdsa_keypair_vh", 2},
    {"_crypto_ecdsa_sign", "ombrix_crypto_ecdsa_sign_vh", 3},
    {"_crypto_ed25519_keypair", "ombrix_crypto_ed25519_keypair_vh", 1},
    {"_crypto_ed25519_sign", "ombrix_crypto_ed25519_sign_vh", 2},
    {"_crypto_hmac_sha256", "ombrix_crypto_hmac_sha256_vh", 2},
    {"_crypto_hmac_sha256_hex", "ombrix_crypto_hmac_sha256_hex_vh", 2},
    {"_crypto_libressl_sha256_hex", "ombrix_crypto_libressl_sha256_hex_vh", 1},
    {"_crypto_md5", "ombrix_crypto_md5_vh", 1},
    {"_crypto_md5_hex", "ombrix_crypto_md5_hex_vh", 1},
    {"_crypto_pbkdf2_hmac_sha256", "ombrix_crypto_pbkdf2_hmac_sha256_vh", 4},
    {"_crypto_random_bytes", "ombrix_crypto_random_bytes_vh", 1},
    {"_crypto_random_hex", "ombrix_crypto_random_hex_vh", 1},
    {"_crypto_rsa_generate", "ombrix_crypto_rsa_generate_vh", 1},
    {"_crypto_rsa_import_priv", "ombrix_crypto_rsa_import_priv_vh", 1},
    {"_crypto_rsa_import_pub", "ombrix_crypto_rsa_import_pub_vh", 1},
    {"_crypto_rsa_sign", "ombrix_crypto_rsa_sign_vh", 3},
    {"_crypto_sha256", "ombrix_crypto_sha256_vh", 1},
    {"_crypto_sha256_file", "ombrix_crypto_sha256_file_vh", 1},
    {"_crypto_sha256_hex", "ombrix_crypto_sha256_hex_vh", 1},
    {"_crypto_sha512", "ombrix_crypto_sha512_vh", 1},
    {"_crypto_sha512_hex", "ombrix_crypto_sha512_hex_vh", 1},
    {"_crypto_x25519", "ombrix_crypto_x25519_vh", 2},
    // Vectors.
    {"_vec_bin", "ombrix_vec_bin_vh", 3},
    {"_vec_cmp", "ombrix_vec_cmp_vh", 3},
    {"_vec_expect", "ombrix_vec_expect_vh", 3},
    {"_vec_lane", "ombrix_vec_lane_vh", 2},
    {"_vec_lanes", "ombrix_vec_lanes_vh", 1},
    {"_vec_reduce", "ombrix_vec_reduce_vh", 2},
    {"_vec_select", "ombrix_vec_select_vh", 3},
    {"_vec_splat", "ombrix_vec_splat_vh", 3},
    {"_vec_un", "ombrix_vec_un_vh", 2},
    {"_vec_with", "ombrix_vec_with_vh", 3},
    // UTF-8 text.
    {"_utf8_case", "ombrix_utf8_case_vh", 3},
    {"_utf8_chr", "ombrix_utf8_chr_vh", 1},
    {"_utf8_rune_substr", "ombrix_utf8_rune_substr_vh", 3},
    {"_utf8_sanitize", "ombrix_utf8_sanitize_vh", 1},
    // Decompression.
    {"_bzip2_decompress", "ombrix_bzip2_decompress_vh", 1},
    {"_xz_decompress", "ombrix_xz_decompress_vh", 1},
    {"_zstd_decompress", "ombrix_zstd_decompress_vh", 1},
    // Others.
    {"_db_errmsg", "ombrix_db_errmsg_vh", 1},
    {"mmap", "ombrix_mmap_vh", 2},
    // Coprocess reads.
    {"coproc_read", "ombrix_coproc_read", 1},
    {"coproc_read_err", "ombrix_coproc_read_err", 1},
    {"coproc_read_deadline", "ombrix_coproc_read_deadline", 2},
    {"dk_native_coproc_read", "ombrix_coproc_read", 1},
    {"dk_native_coproc_read_err", "ombrix_coproc_read_err", 1},
    {"dk_native_coproc_read_deadline", "ombrix_coproc_read_deadline", 2},
    // Coprocess writes and stops, by the procedure's own value ("", or 0 for
    // an unknown token), not the fixed 0.0 of the plain entries.
    {"coproc_write", "ombrix_coproc_write_vh", 2},
    {"coproc_kill", "ombrix_coproc_kill_vh", 1},
    {"coproc_close", "ombrix_coproc_close_vh", 1},
    {"dk_native_coproc_write", "ombrix_coproc_write_vh", 2},
    {"dk_native_coproc_kill", "ombrix_coproc_kill_vh", 1},
    {"dk_native_coproc_close", "ombrix_coproc_close_vh", 1},
    // Native queries.
    {"dk_native_fs_last_error", "ombrix_fs_last_error", 0},
    {"dk_native_fs_read_dir", "ombrix_fs_read_dir", 1},
    {"dk_native_fs_readlink", "ombrix_fs_readlink", 1},
    {"dk_native_fs_stat", "ombrix_fs_stat", 1},
    {"dk_native_io_last_error", "ombrix_io_last_error", 0},
    {"dk_native_net_host", "ombrix_net_host", 1},
    {"dk_native_net_last_error", "ombrix_net_last_error", 0},
    {"dk_native_net_peer_host", "ombrix_net_peer_host", 1},
    {"dk_native_net_read_status", "ombrix_net_read_status", 1},
    {"dk_native_net_resolve", "ombrix_net_resolve", 1},
    {"dk_native_net_unix_path", "ombrix_net_unix_path", 1},
    {"dk_native_os_getcwd", "ombrix_os_getcwd", 0},
    {"dk_native_os_hostname", "ombrix_os_hostname", 0},
    {"dk_native_reactor_backend", "ombrix_reactor_backend", 1},
    {"dk_native_reactor_wait", "ombrix_reactor_wait", 2},
    {"dk_native_tls_backend", "ombrix_tls_backend", 0},
    {"dk_native_tls_error", "ombrix_tls_error", 0},
    {"dk_native_tls_info", "ombrix_tls_info", 2},
    {"dk_native_tls_read", "ombrix_tls_read", 2},
    {"dk_native_tls_read_nb", "ombrix_tls_read_nb", 3},
    {"dk_native_tls_read_timeout", "ombrix_tls_read_timeout", 3},
    {"dk_native_udp_last_addr", "ombrix_udp_last_addr", 1},
};

// One linear search serves the three tables, with the row type and the length taken from the array
// itself, so adding a row needs no other change here. The pointer it returns leads into a constant
// table: it stays valid for the whole run and the caller does not own it.
template <typename Row, size_t N>
const Row* findRow(const Row (&rows)[N], std::string_view name) {
  // The first match wins, so a second row with the same name in one table would have no effect.
  for (const Row& r : rows)
    if (r.name == name) return &r;
  // Null is the ordinary answer for a name that is not in the table, and callers use it to try the
  // next form.
  return nullptr;
}

}  // namespace

const HandleCallRow* findHandleCall(std::string_view name) { return findRow(kHandleCalls, name); }
// emitBuiltinCallStr asks here before it tries findVhTableRow, so a non-numeric row in this table
// takes precedence there over a row of the same name in kVhTable.
const OptArgCallRow* findOptArgCall(std::string_view name) { return findRow(kOptArgCalls, name); }
const VhTableRow* findVhTableRow(std::string_view name) { return findRow(kVhTable, name); }

// The tables are private to this file, so these three functions hand out copies, in table order,
// to code that must walk whole tables rather than look up one name.
std::vector<HandleCallRow> allHandleCallRows() {
  return {std::begin(kHandleCalls), std::end(kHandleCalls)};
}
std::vector<OptArgCallRow> allOptArgCallRows() {
  return {std::begin(kOptArgCalls), std::end(kOptArgCalls)};
}
std::vector<VhTableRow> allVhTableRows() { return {std::begin(kVhTable), std::end(kVhTable)}; }

// Makes handles of the arguments from start up to but not including end, in source order, and an
// empty range gives an empty vector. Nothing is sequenced yet: the caller passes the result to
// bindArgs with the order it wants, as arrayForm does.
std::vector<BArg> handleArgs(const Node* call, LowerCtx& cx, size_t start, size_t end) {
  std::vector<BArg> out;
  for (size_t i = start; i < end; ++i) out.push_back(argH(call, i, cx));
  return out;
}

// Works on texts that are already bound, so the order of evaluation was settled earlier. With
// texts h0, h1, h2 and the range 1 to 3 it writes (int[]){h1, h2}, which is how arrayForm leaves
// out the target at position 0.
std::string handleArrayText(const std::vector<std::string>& texts, size_t start, size_t end) {
  // C has no array of zero elements, so an empty range is written as a null pointer. The count
  // passed beside it is then 0.
  if (end <= start) return "(int*)0";
  // A compound literal lives until its enclosing block ends, so the pointer is good for the whole
  // call it is written into.
  std::string s = "(int[]){";
  for (size_t i = start; i < end; ++i) {
    // The separator depends on start, not on 0, because the range often begins at 1.
    if (i > start) s += ", ";
    s += texts[i];
  }
  return s + "}";
}

// Writes the handles in source order, separated by commas, without binding them to temporaries.
// Neither a C argument list nor an array initializer fixes the order in which its items are
// evaluated, so operands that can affect one another belong in handleArgs and bindArgs instead.
std::string handleArgList(const Node* call, LowerCtx& cx, size_t start, size_t end) {
  std::string s;
  for (size_t i = start; i < end; ++i) {
    if (i > start) s += ", ";
    s += argH(call, i, cx).text;
  }
  return s;
}

// Gives the array text and its length together, so that the two cannot disagree in the emitted
// call.
HandleArray handleArgArray(const Node* call, LowerCtx& cx, size_t start, size_t end) {
  HandleArray a;
  // The comparison comes before the subtraction because size_t is unsigned: with end below start
  // the difference would wrap to a huge count.
  a.count = end > start ? end - start : 0;
  // As in handleArrayText, an empty range becomes a null pointer instead of an empty initializer.
  a.array = a.count ? "(int[]){" + handleArgList(call, cx, start, end) + "}" : "(int*)0";
  return a;
}

namespace {

// The entries whose C parameters come in another order than the built-in's
// arguments: position i of the C call takes the built-in's argument at[i].
struct EntryOrder {
  // This is the runtime function's name, not the built-in's, so every built-in that reaches the
  // same function shares the reordering.
  std::string_view cfunc;
  // The four values must be a permutation of 0 to 3. handleRowCall inverts them to find the
  // evaluation order, and a repeated value would leave one argument out of the call.
  size_t at[4];
};
constexpr EntryOrder kEntryOrders[] = {
    {"ombrix_reactor_ctl", {0, 2, 1, 3}},  // reactor, token, op, events
    {"ombrix_udp_sendto", {0, 2, 3, 1}},   // token, host, port, data
};

// Null means that the C parameters follow the built-in's own order, which is the usual case.
const EntryOrder* entryOrderOf(std::string_view cfunc) {
  for (const EntryOrder& e : kEntryOrders)
    if (e.cfunc == cfunc) return &e;
  return nullptr;
}

}  // namespace

// Emits a call with exactly argc handles. It reads arguments 0 to argc - 1 without checking that
// they exist, so a caller must have tested the count, as emitBuiltinCallStr and cemitStrSearchCall
// do with needArgs.
std::string handleRowCall(std::string_view cfunc, int argc, const Node* call, LowerCtx& cx) {
  // The entries in kEntryOrders have four parameters, and the loops below run to 4, so a call of
  // any other length must not look for a reordering.
  const EntryOrder* order = argc == 4 ? entryOrderOf(cfunc) : nullptr;
  std::vector<BArg> args;
  // Left empty unless the entry reorders its parameters or is the class scan.
  std::vector<size_t> evalOrder;
  // Here args follows the C parameter positions. For ombrix_udp_sendto, with at = {0, 2, 3, 1}, it
  // holds the built-in's arguments 0, 2, 3 and 1. The loops below invert that into evalOrder = {0,
  // 3, 1, 2}: position 3 is evaluated second because it holds the built-in's argument 1.
  for (int i = 0; i < argc; ++i) args.push_back(argH(call, order ? order->at[i] : size_t(i), cx));
  // Still evaluated in the call's order, as the interpreter does.
  if (order)
    for (size_t j = 0; j < 4; ++j)
      for (size_t i = 0; i < 4; ++i)
        if (order->at[i] == j) evalOrder.push_back(i);
  // The class scan reads its start and class before the text it scans.
  if (argc == 3 && cfunc == "ombrix_bi_str_scan_class") evalOrder = {1, 2, 0};
  // evalOrder holds positions in args, not argument numbers of the source call. The two differ as
  // soon as an entry is reordered.
  return builtinCall(std::string(cfunc) + "(", args, ")", cx, evalOrder);
}

// Emits a call whose trailing arguments may be missing. For dk_native_net_connect(a, b, c) lead is
// 2 and n is 3, so c fills position 2 and the default 0 fills position 3: the C call receives a,
// b, c, 0, and its evaluation order is 2, 3, 0, 1.
std::string emitHandleCallWithDefaults(const OptArgCallRow& row, const Node* call, LowerCtx& cx) {
  size_t lead = size_t(row.leading);
  size_t n = call->callArgs().size();
  // Only the leading arguments are required. Without this test the loop over them below would read
  // past the end of the call's argument list.
  if (n < lead)
    throw CEmitUnsupported(call->callName() + " expects at least " + std::to_string(lead) +
                           (lead == 1 ? " argument" : " arguments"));
  // Holds just the optional arguments for now. They are moved behind the leading ones once those
  // have been made.
  std::vector<BArg> args;
  std::vector<size_t> order;
  // The optional positions are entered into order before the leading ones, and that is what makes
  // them evaluate first.
  for (int j = 0; j < row.ndefaults; ++j) {
    size_t i = lead + size_t(j);
    order.push_back(i);
    // A missing argument becomes the row's default text, taken as an int, the C type of a handle.
    // It has no source node behind it.
    args.push_back(i < n ? argH(call, i, cx) : fixedArg("int", row.defaults[j]));
  }
  // With lead 0, as for pipe_safe, this adds nothing and the optional arguments are the whole
  // call.
  for (size_t i = 0; i < lead; ++i) order.push_back(i);
  // Positions: leading first, then the optional ones; evaluation: the
  // optional ones first, as the interpreter does.
  std::vector<BArg> pos;
  std::vector<size_t> evalOrder;
  // Positions must match the C parameter list, so the leading arguments go in first here even
  // though they are evaluated last.
  for (size_t i = 0; i < lead; ++i) pos.push_back(argH(call, i, cx));
  // Moving leaves args with emptied entries, so it must not be read after this loop.
  for (BArg& a : args) pos.push_back(std::move(a));
  for (size_t i : order) evalOrder.push_back(i);
  // pos and evalOrder have the same length, lead plus ndefaults, so each position is evaluated
  // exactly once.
  return builtinCall(std::string(row.cfunc) + "(", pos, ")", cx, evalOrder);
}

}  // namespace ombrix

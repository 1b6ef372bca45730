BEGIN {
    n["_native"] = coproc_spawn("sh -c 'echo warn >&2; exec cat'")
    dk_coprocess_write(n, "over the native pipes")
    print dk_coprocess_read(n)
    print "stderr:", dk_coprocess_read_stderr(n)
    print "check: [" dk_coprocess_check_errors(n) "]"
    dk_coprocess_kill(n)
    dk_coprocess_close(n)
    print "closed"
}

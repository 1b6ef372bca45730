# Every user-facing coprocess support function, written in the subset that
# every dialect parses: safe FIFOs and files, the shared shell, holder
# descriptors, a job with pipe channels and one with a file channel, timed
# reads, error checks, kill and close.
BEGIN {
    print "now:", (dk_pipe_safe_now() > 1600000000)
    print "getpid:", (dk_pipe_safe_getpid() > 1)
    f = dk_pipe_safe_mktemp_file(ENVIRON["TMPDIR"], "640")
    print "file:", (system("test -f '" f "' && test ! -p '" f "'") == 0), mode(f)
    dk_pipe_safe_close(f)
    print "file removed:", (system("test -e '" f "'") != 0)
    p = dk_pipe_safe_mktemp()
    print "fifo:", (system("test -p '" p "'") == 0), mode(p), (index(p, ENVIRON["TMPDIR"] "/dk_pipe_") == 1), length(p) - length(ENVIRON["TMPDIR"] "/dk_pipe_")
    dk_pipe_safe_close(p)
    print "fifo removed:", (system("test -e '" p "'") != 0)
    dk_pipe_safe_close("/not/made/by/us")

    dk_bound_shell_ensure_init()
    fd = dk_bound_shell_alloc_fd()
    dk_bound_shell_free_fd(fd)
    print "fd reused:", (dk_bound_shell_alloc_fd() == fd), fd
    dk_bound_shell_free_fd(fd)

    h["stdout"] = dk_pipe_safe_mktemp()
    h["stderr"] = dk_pipe_safe_mktemp()
    h["stdout_mode"] = "pipe"
    h["stderr_mode"] = "pipe"
    h["read_timeout"] = 1
    print "spawned:", (dk_coprocess_spawn(h, "cat") > 0)
    dk_coprocess_write(h, "hello")
    dk_coprocess_write(h, "world")
    print dk_coprocess_read(h)
    print dk_coprocess_read(h)
    print "stderr: [" dk_coprocess_read_stderr(h) "]"
    print "timed read: [" dk_bound_shell_timed_read(h["stderr"], 1) "]"
    print "no check: [" dk_coprocess_check_errors(h) "]"
    out = h["stdout"]
    dk_coprocess_close(h)
    print "channels removed:", (system("test -e '" out "'") != 0)

    k["stdout"] = dk_pipe_safe_mktemp()
    k["stderr"] = dk_pipe_safe_mktemp_file()
    k["stdout_mode"] = "pipe"
    k["stderr_mode"] = "file"
    k["check_freq"] = 2
    dk_coprocess_spawn(k, "sh -c 'echo e1 >&2; echo e2 >&2; exec cat'")
    dk_coprocess_write(k, "sync")
    print dk_coprocess_read(k)
    print "check 1: [" dk_coprocess_check_errors(k) "]"
    e = dk_coprocess_check_errors(k)
    gsub(/\n/, "|", e)
    print "check 2: [" e "]"
    dk_coprocess_close(k)

    j["stdout"] = dk_pipe_safe_mktemp()
    j["stderr"] = dk_pipe_safe_mktemp()
    j["stdout_mode"] = "pipe"
    j["stderr_mode"] = "pipe"
    pid = dk_coprocess_spawn(j, "sleep 30")
    dk_coprocess_kill(j)
    dk_bound_shell_send("wait " pid "; echo W=$?")
    print "killed:", dk_bound_shell_answer()
    dk_coprocess_close(j)
}

function mode(path,    cmd, m) {
    cmd = "stat -c %a '" path "'"
    cmd | getline m
    close(cmd)
    return m
}

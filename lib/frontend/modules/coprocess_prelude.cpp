// The text of the coprocess prelude and its parse. The functions drive one
// shared `sh` per run through the program's command pipe; the shell answers
// on a report FIFO, so that every reply is read back as a line.
#include "frontend/modules/coprocess_prelude.hpp"

#include "frontend/lex/lexer.hpp"
#include "frontend/modules/module_load.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kPrelude = R"DORRIK(
# Secure temporary channels: FIFOs and files with hard-to-guess names.
function dk_pipe_safe_now(    lv_cmd, lv_t) {
    lv_cmd = "date +%s"
    lv_t = 0
    lv_cmd | getline lv_t
    close(lv_cmd)
    return lv_t + 0
}

function dk_pipe_safe_getpid(    lv_cmd, lv_pid) {
    lv_cmd = "echo $$"
    lv_pid = 0
    lv_cmd | getline lv_pid
    close(lv_cmd)
    return lv_pid + 0
}

function dk_pipe_safe_seed() {
    if (dk_pipe_safe_seeded) return
    srand(dk_pipe_safe_now() + dk_pipe_safe_getpid())
    dk_pipe_safe_seeded = 1
}

function dk_pipe_safe_basedir(lv_dir) {
    if (lv_dir != "") return lv_dir
    if (("TMPDIR" in ENVIRON) && ENVIRON["TMPDIR"] != "") return ENVIRON["TMPDIR"]
    return "/tmp"
}

function dk_pipe_safe_candidate(lv_dir,    lv_chars, lv_name, lv_i) {
    lv_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    lv_name = lv_dir "/dk_pipe_"
    for (lv_i = 0; lv_i < 12; lv_i++)
        lv_name = lv_name substr(lv_chars, int(rand() * 62) + 1, 1)
    return lv_name
}

function dk_pipe_safe_mktemp(basedir, perm,    lv_try, lv_path) {
    basedir = dk_pipe_safe_basedir(basedir)
    if (perm == "") perm = "600"
    dk_pipe_safe_seed()
    for (lv_try = 0; lv_try < 100; lv_try++) {
        lv_path = dk_pipe_safe_candidate(basedir)
        if (dk_native_fs_mkfifo(lv_path, perm) == 0) {
            dk_pipe_safe_created[lv_path] = 1
            return lv_path
        }
    }
    print "pipe_safe: could not create a secure pipe after 100 attempts in " basedir > "/dev/stderr"
    exit 2
}

# Output channels in file mode must never block, so they are regular files.
function dk_pipe_safe_mktemp_file(basedir, perm,    lv_try, lv_path) {
    basedir = dk_pipe_safe_basedir(basedir)
    if (perm == "") perm = "600"
    dk_pipe_safe_seed()
    for (lv_try = 0; lv_try < 100; lv_try++) {
        lv_path = dk_pipe_safe_candidate(basedir)
        if (_tempfile_mkstemp(lv_path) == 1) {
            dk_native_fs_chmod(lv_path, perm)
            dk_pipe_safe_created[lv_path] = 1
            return lv_path
        }
    }
    print "pipe_safe: could not create a secure file after 100 attempts in " basedir > "/dev/stderr"
    exit 2
}

# Forgets a created path and removes its name, keeping it open.
function dk_pipe_safe_close_name(path) {
    if (!(path in dk_pipe_safe_created)) return
    dk_native_fs_remove_file(path)
    delete dk_pipe_safe_created[path]
}

function dk_pipe_safe_close(path) {
    if (!(path in dk_pipe_safe_created)) return
    close(path)
    dk_native_fs_remove_file(path)
    delete dk_pipe_safe_created[path]
}

# One shell serves the whole run. Its standard output is the report FIFO, so
# every answer it gives comes back as one line read from there.
function dk_bound_shell_quote(lv_s,    lv_out, lv_i, lv_c) {
    lv_out = "'"
    for (lv_i = 1; lv_i <= length(lv_s); lv_i++) {
        lv_c = substr(lv_s, lv_i, 1)
        if (lv_c == "'") lv_out = lv_out "'\\''"
        else lv_out = lv_out lv_c
    }
    return lv_out "'"
}

function dk_bound_shell_send(dk_line) {
    print dk_line | "sh"
    fflush("sh")
}

function dk_bound_shell_answer(    dk_line) {
    dk_line = ""
    if ((getline dk_line < dk_bound_shell_report) <= 0) return ""
    return dk_line
}

# READT=1 when the shell's `read` takes a timeout (bash, ksh, zsh and the
# shells that accept -t); dash does not.
function dk_bound_shell_probe_line() {
    return "if [ -n \"$BASH_VERSION\" ] || [ -n \"$KSH_VERSION\" ] || [ -n \"$ZSH_VERSION\" ] || " \
        "( printf 'x\\n' | { read -t 1 dk_v; } ) 2>/dev/null; then echo READT=1; else echo READT=0; fi"
}

function dk_bound_shell_ensure_init() {
    if (dk_bound_shell_ready) return
    dk_bound_shell_report = dk_pipe_safe_mktemp()
    dk_bound_shell_send("exec 3<> " dk_bound_shell_quote(dk_bound_shell_report))
    dk_bound_shell_send("exec 1>&3 3>&-")
    dk_bound_shell_send(dk_bound_shell_probe_line())
    dk_bound_shell_readt = (dk_bound_shell_answer() == "READT=1")
    # Both ends hold the report FIFO open now: its name is no longer needed,
    # and removing it leaves nothing behind in the directory after the run.
    dk_pipe_safe_close_name(dk_bound_shell_report)
    dk_bound_shell_next_fd = 2
    dk_bound_shell_nfree = 0
    dk_bound_shell_ready = 1
}

# The shell's `exec N<>` takes one digit, so holders live on 3 to 9.
function dk_bound_shell_alloc_fd() {
    if (dk_bound_shell_nfree > 0)
        return dk_bound_shell_free[dk_bound_shell_nfree--]
    # Never 0 to 2, even before the shell is set up: those are its own.
    if (dk_bound_shell_next_fd < 2) dk_bound_shell_next_fd = 2
    if (dk_bound_shell_next_fd >= 9) {
        print "dk_coprocess: no more file descriptors available for pipe-mode stdout/stderr (POSIX sh's exec N<> only supports single-digit fd numbers 3-9) - close some open coprocesses, or use stdout=file/stderr=file for this one" > "/dev/stderr"
        exit 2
    }
    return ++dk_bound_shell_next_fd
}

function dk_bound_shell_free_fd(fd) {
    dk_bound_shell_free[++dk_bound_shell_nfree] = fd
}

# Without `read -t` the line is read by a child shell under timeout: its
# `read` takes one byte at a time, so no later line of the FIFO is consumed.
function dk_bound_shell_timed_read_line(path, timeout_secs,    lv_q) {
    lv_q = dk_bound_shell_quote(path)
    if (dk_bound_shell_readt)
        return "if IFS= read -r -t " (timeout_secs + 0) " dk_l < " lv_q "; then printf 'L:%s\\n' \"$dk_l\"; else echo T:; fi"
    return "if dk_l=$(timeout " (timeout_secs + 0) " sh -c 'IFS= read -r dk_l && printf \"%s\\n\" \"$dk_l\"' < " lv_q "); then printf 'L:%s\\n' \"$dk_l\"; else echo T:; fi"
}

function dk_bound_shell_timed_read(path, timeout_secs,    lv_a) {
    dk_bound_shell_ensure_init()
    dk_bound_shell_send(dk_bound_shell_timed_read_line(path, timeout_secs))
    lv_a = dk_bound_shell_answer()
    if (substr(lv_a, 1, 2) == "L:") return substr(lv_a, 3)
    return ""
}

function dk_bound_shell_spawn_line(command, lv_in, lv_out, lv_err) {
    return "( exec >" dk_bound_shell_quote(lv_out) " 2>" dk_bound_shell_quote(lv_err) "; exec " command " <" dk_bound_shell_quote(lv_in) " ) & echo PID=$!"
}

function dk_coprocess_hold(h, lv_which,    lv_fd) {
    if (h[lv_which "_mode"] != "pipe") return
    lv_fd = dk_bound_shell_alloc_fd()
    h["_" lv_which "_hold_fd"] = lv_fd
    dk_bound_shell_send("exec " lv_fd "<> " dk_bound_shell_quote(h[lv_which]))
}

function dk_coprocess_spawn(h, command,    lv_a) {
    dk_bound_shell_ensure_init()
    h["stdin"] = dk_pipe_safe_mktemp()
    dk_coprocess_hold(h, "stdout")
    dk_coprocess_hold(h, "stderr")
    dk_bound_shell_send(dk_bound_shell_spawn_line(command, h["stdin"], h["stdout"], h["stderr"]))
    lv_a = dk_bound_shell_answer()
    if (substr(lv_a, 1, 4) == "PID=") h["pid"] = substr(lv_a, 5)
    return h["pid"]
}

function dk_coprocess_write(h, data) {
    if ("_native" in h) return dk_native_coproc_write(h["_native"], data)
    print data > h["stdin"]
    fflush(h["stdin"])
}

function dk_coprocess_read_channel(h, lv_which,    dk_line) {
    if (h[lv_which "_mode"] == "pipe" && h["read_timeout"] != "")
        return dk_bound_shell_timed_read(h[lv_which], h["read_timeout"])
    dk_line = ""
    if ((getline dk_line < h[lv_which]) <= 0) return ""
    return dk_line
}

function dk_coprocess_read(h) {
    if ("_native" in h) return dk_native_coproc_read(h["_native"])
    return dk_coprocess_read_channel(h, "stdout")
}

function dk_coprocess_read_stderr(h) {
    if ("_native" in h) return dk_native_coproc_read_err(h["_native"])
    return dk_coprocess_read_channel(h, "stderr")
}

function dk_coprocess_check_errors(h,    dk_line, lv_all, lv_n) {
    if ("_native" in h) return ""
    if (h["check_freq"] + 0 == 0) return ""
    h["check_counter"] = h["check_counter"] + 1
    if (h["check_counter"] % h["check_freq"] != 0) return ""
    if (h["stderr_mode"] == "pipe") {
        if (h["read_timeout"] == "") return ""
        return dk_bound_shell_timed_read(h["stderr"], h["read_timeout"])
    }
    lv_all = ""
    lv_n = 0
    while ((getline dk_line < h["stderr"]) > 0) {
        lv_all = lv_n++ ? lv_all "\n" dk_line : dk_line
    }
    return lv_all
}

function dk_coprocess_release(h, lv_which,    lv_key) {
    lv_key = "_" lv_which "_hold_fd"
    if (h[lv_which "_mode"] == "pipe" && h[lv_key] != "") {
        dk_bound_shell_send("exec " h[lv_key] "<&-")
        dk_bound_shell_free_fd(h[lv_key])
        delete h[lv_key]
    }
    close(h[lv_which])
    dk_pipe_safe_close(h[lv_which])
}

function dk_coprocess_close(h) {
    if ("_native" in h) return dk_native_coproc_close(h["_native"])
    close(h["stdin"])
    dk_pipe_safe_close(h["stdin"])
    dk_coprocess_release(h, "stdout")
    dk_coprocess_release(h, "stderr")
}

function dk_coprocess_kill(h) {
    if ("_native" in h) return dk_native_coproc_kill(h["_native"])
    if (h["pid"] != "") dk_native_os_kill(h["pid"], "TERM")
}
)DORRIK";

}  // namespace

std::string_view coprocessPreludeText() { return kPrelude; }

bool isCoprocessSupportName(std::string_view name) {
  for (std::string_view prefix : {"dk_coprocess_", "dk_pipe_safe_", "dk_bound_shell_"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

void markNativeHelperCalls(std::vector<Token>& tokens) {
  for (Token& t : tokens)
    if (t.kind == tkFuncName && isExtendedBuiltinName(t.text())) t.kind = tkBuiltin;
}

NodeList parseCoprocessPrelude(Dialect dialect) {
  Parser prelude;
  // An error in the prelude names it, as an error in an included file names
  // that file.
  try {
    prelude.tokens = tokenize(kPrelude, dialect, false, kCoprocessPreludeFile);
    markNativeHelperCalls(prelude.tokens);
    prelude.dialect = dialect;
    prelude.srcFile = std::string(kCoprocessPreludeFile);
    NodeRef program = parseProgram(prelude);
    // The program has its own predeclared Option/Result structs.
    return nestedItems(prelude, program);
  } catch (LexError& e) {
    if (e.srcFile.empty()) e.srcFile = kCoprocessPreludeFile;
    throw;
  } catch (ParseError& e) {
    if (e.srcFile.empty()) e.srcFile = kCoprocessPreludeFile;
    throw;
  }
}

}  // namespace ombrix

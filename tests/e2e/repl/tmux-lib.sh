# Helpers of the REPL's terminal cases: a tmux server on a private socket in
# the case's directory, a fixed 80x24 pane running an interactive shell, keys
# sent to it and the screen read back.
sock=$PWD/.tmux
T() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() { T kill-server 2>/dev/null; }
trap cleanup EXIT
start_pane() {
    T new-session -d -x 80 -y 24 "env -i PATH=\"$PATH\" HOME=\"$PWD\" TERM=screen PS1='$ ' bash --norc --noprofile -i"
    T set-option -g status off
    wait_for '^\$'
}
screen() { T capture-pane -p; }
# Waits (up to 10 s) until a line of the screen matches the pattern.
wait_for() {
    i=0
    while [ $i -lt 400 ]; do
        screen | grep -q -- "$1" && return 0
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for: $1"
    screen
    exit 1
}
wait_file() {
    i=0
    while [ $i -lt 400 ]; do
        [ -s "$1" ] && return 0
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for file $1"
    screen
    exit 1
}
# Keys typed while a fragment still runs would be echoed by the terminal
# itself, ahead of the REPL's prompt: keys wait until whatever reads the pane
# (the REPL's editor, the shell's) has taken the terminal out of canonical
# mode. keys_now sends at once: a Ctrl-C meant for a running fragment.
keys() {
    wait_editing
    T send-keys "$@"
}
keys_now() { T send-keys "$@"; }
wait_editing() {
    tty=$(T display -p '#{pane_tty}')
    i=0
    while [ $i -lt 400 ]; do
        stty -a -F "$tty" 2>/dev/null | grep -q -- '-icanon' && return 0
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for the terminal to leave canonical mode"
    screen
    exit 1
}
# Waits until the cursor stands in the given column: a key whose effect
# shows only there (an Escape) has been read before the next keys arrive,
# which would otherwise be read with it as one key sequence.
wait_cursor() {
    i=0
    while [ $i -lt 400 ]; do
        [ "$(T display -p '#{cursor_x}')" = "$1" ] && return 0
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for the cursor in column $1"
    screen
    exit 1
}
# Runs the REPL in the pane through a script that records its status and
# the terminal modes after it (bash itself would skip them after a death by
# SIGINT, or write them when the REPL only stopped); its pid goes to `pid`.
run_repl() {
    cat > repl.sh <<EOS
trap : INT QUIT
sh -c 'echo \$\$ > pid; exec "\$0" "\$@"' "$BIN/ombrix" --repl --theme none "\$@"
status=\$?
# The terminal's modes first: the tests wait for st, then read them.
stty -a > stty.txt
echo "status \$status" > st
EOS
    rm -f st stty.txt pid
    keys "sh repl.sh $*" Enter
    wait_file pid
    wait_for '^ombrix>'
}
modes() { tr ' ;' '\n\n' < stty.txt | grep -x -E -- '-?(icanon|echo)' | paste -s -d ' ' -; }
# The screen from the first REPL prompt on, without the shell's lines.
session_screen() { screen | sed -n '/^ombrix>/,$p' | grep -v '^\$' | sed 's/ *$//' | grep -v '^$'; }
# Clears the pane and waits until no REPL prompt is left on it.
clear_pane() {
    keys clear Enter
    i=0
    while [ $i -lt 400 ] && screen | grep -q '^ombrix>'; do
        sleep 0.05
        i=$((i + 1))
    done
}
# Waits until the REPL itself has stopped. The shell reports the job stopped
# once its own child (the wrapper script) is, which can be before the REPL's
# stop handler has run: continuing it earlier than a shell whose child is the
# REPL would races that handler.
wait_stopped() {
    i=0
    while [ $i -lt 400 ]; do
        case "$(ps -o stat= -p "$(cat pid)")" in T*) return 0 ;; esac
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for the REPL to stop"
    screen
    exit 1
}
# Waits until at least n lines of the screen match the pattern.
wait_count() {
    i=0
    while [ $i -lt 400 ]; do
        [ "$(screen | grep -c -- "$1")" -ge "$2" ] && return 0
        sleep 0.05
        i=$((i + 1))
    done
    echo "timed out waiting for $2 lines of: $1"
    screen
    exit 1
}

# Output to commands and input from them, with close between.
{ print $1 | "sort -r" }
END {
    close("sort -r")
    while (("echo a; echo b" | getline l) > 0) n++
    print n, l
    "echo z" | getline
    print $0, NR
    print "to cat" | "cat 1>&2"
    close("cat 1>&2")
    print "done"
}

BEGIN {
    file = ARGV[1]
    n = 0
    while ((getline line < file) > 0)
        lines[++n] = line
    close(file)
    "date +%Y" | getline year
    cmd = "ls"
    while ((cmd | getline entry) > 0) names[entry] = 1
    close(cmd)
    if ((getline) <= 0) print "no input" > "/dev/stderr"
    getline rest
    print n, year, (rest == "" ? "empty" : rest)
}

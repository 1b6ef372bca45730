BEGIN {
    print "ok"
    let total = 0
}

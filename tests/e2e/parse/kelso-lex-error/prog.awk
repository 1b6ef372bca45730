BEGIN {
    s = "unterminated
}

# A reverse-Polish calculator: one expression per line.
function push(x) { stack[++sp] = x }
function pop() { if (sp < 1) { err = 1; return 0 } return stack[sp--] }
{
    sp = 0; err = 0
    for (i = 1; i <= NF; i++) {
        t = $i
        if (t ~ /^-?[0-9]+(\.[0-9]+)?$/) push(t + 0)
        else if (t == "+") { b = pop(); a = pop(); push(a + b) }
        else if (t == "-") { b = pop(); a = pop(); push(a - b) }
        else if (t == "*") { b = pop(); a = pop(); push(a * b) }
        else if (t == "/") { b = pop(); a = pop(); if (b == 0) err = 1; else push(a / b) }
        else if (t == "^") { b = pop(); a = pop(); push(a ^ b) }
        else err = 1
    }
    if (err || sp != 1) print "error:", $0
    else printf "%s = %.6g\n", $0, stack[1]
}

function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) }
function join(arr, n, sep,    s, i) {
    s = arr[1]
    for (i = 2; i <= n; i++)
        s = s sep arr[i]
    return s
}
BEGIN {
    a = b = 3
    x = -a^2
    while (("echo hi" | getline) > 0) got++
    if (!("k" in seen)) seen["k"]
    n = split("a b c", parts)
}
!/skip/
$NF > $(NF - 1) { print length, length($0), substr($0, 2) }
{ total += $2 ; last = $0 }
END {
    print fact(5), join(parts, n, "-")
    getline < "/etc/hostname"
    printf "%s\n", last > "last.txt"
    if (total == "" || total < 0) exit 2
}

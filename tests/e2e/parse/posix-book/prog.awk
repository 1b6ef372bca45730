BEGIN { FS = "\t"; while ((getline line < "/etc/hostname") > 0) host = line }
$1 == "x" { print; next }
{ $3 = ""; print }
NF { lines++ }
length > 72
{ for (i = NF; i > 0; i = i - 1) printf("%s ", $i); printf("\n") }
{ gsub(/USA/, "United States"); print }
{ printf("%-10s %6.2f\n", $1, $2 * $3) | "sort" }
{ line[NR] = $0 }
/start/,/stop/
{ nc = nc + length($0) + 1; nw = nw + NF }
function max(m, n) { return m > n ? m : n }
{ print $1, $2 > $3 }
{ x[$1] += $2 }
$1 !~ /^[0-9]+$/ { print "bad:", $0 }
{ $1 = $1; print }
{ if (/x/) a = /y/ ? 1 : 0; n = split($0, parts, /,/); sub(/^ +/, "") }
{ printf "%d%%\n", pct }
{ a[1,2] = 3; if ((1,2) in a) for (k in a) { split(k, idx, SUBSEP) } }
{ print "x" (1+2); print $NF, $(NF-1); x = - - 1; y = !!x }
NR == 1, NR == 5 { print FNR ": " $0 }
END {
    i = NR
    while (i > 0) { print line[i]; i = i - 1 }
    for (name in x) print name, x[name] | "sort -t'\t' -k2 -rn"
    close("sort -t'\t' -k2 -rn")
    print NR, "lines,", nw, "words,", nc, "characters"
    if (NR > 0) print nc / NR; else print "none"
    while ("ls" | getline f) n++
    getline line < ARGV[1]
    printf "%s\n", $0 >> "out"
    exit 1
}

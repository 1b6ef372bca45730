# Column totals of comma-separated numbers with a header line, and the
# column with the largest total.
BEGIN { FS = "," }
NR == 1 { for (i = 1; i <= NF; i++) head[i] = $i; cols = NF; next }
{ for (i = 1; i <= cols; i++) sum[i] += $i; rows++ }
END {
    for (i = 1; i <= cols; i++) {
        printf "%s=%g%s", head[i], sum[i], (i < cols ? " " : "\n")
        if (i == 1 || sum[i] > sum[bestCol]) bestCol = i
    }
    print rows, "rows; largest:", head[bestCol]
}

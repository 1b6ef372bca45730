# A histogram of scores in buckets of ten, with bars of stars.
{ b = int($1 / 10); if (b > 9) b = 9; n[b]++; if (n[b] > max) max = n[b] }
END {
    for (i = 0; i <= 9; i++) {
        bar = ""
        for (j = 0; j < n[i]; j++) bar = bar "*"
        printf "%2d-%3d %3d %s\n", i * 10, i * 10 + 9 + (i == 9), n[i], bar
    }
}

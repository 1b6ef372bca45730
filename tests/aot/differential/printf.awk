{ printf "%-8s|%5d|%8.3f|%c|%x|%e\n", $1, $2, $3, $4, ($2 < 0 ? 0 : $2 % 4096), $3 }
END { printf "%s %d %i %o %5.2s|%%\n", "end", 42.9, -7, 8, "abcdef"; printf "%c%c\n", 65, "hello" }

# Tail calls that pass arrays on, and mutual ones that come back through an
# ordinary call
function keep(a, n, b) { if (n == 0) return length(a); a[n] = n; return keep(b, n - 1) }
function sum(a, i, acc) { if (!(i in a)) return acc; return sum(a, i + 1, acc + a[i]) }
function up(n) { if (n > 0) return down(n - 1); if (n < -50) return n; return up(n - 2) + 1 }
function down(n) { return up(n) }
{ v[NR] = $2 }
END { print keep(q, 3), length(q), sum(v, 1, 0), up(10) }

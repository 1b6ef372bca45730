# input: none
# Two-parameter tree recursion with a compound base case (binomial
# coefficients by Pascal's rule).
function binom(n, k) { if (k == 0 || k == n) return 1; return binom(n - 1, k - 1) + binom(n - 1, k) }
BEGIN { print binom(24, 12) }

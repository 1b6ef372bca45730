# input: none
# Three-parameter recursion whose arguments are calls themselves (Takeuchi).
function tak(x, y, z) { return y < x ? tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) : z }
BEGIN { print tak(24, 16, 8) }

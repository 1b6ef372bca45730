# Copies of integers at or past 2^53, chained through globals, locals and
# lets, keep every digit; doubles copied stay doubles.
function locals(  w, t, u) { w = 9007199254740993; t = w; u = t; print "locals", w, t, u }
function toGlobal(  w) { w = -9007199254740993; G = w; H = G; print "local to global", w, G, H }
function fromGlobal(  t) { t = P; Q = t; print "global to local", P, t, Q }
BEGIN {
    w = 9007199254740993; t = w; u = t; print "globals", w, t, u
    y = 9007199254740993 + 0; z = y; print "sum", y, z
    m = 100000001 * 100000001; n = m; print "product", m, n
    locals(); toGlobal()
    P = 9007199254740995; fromGlobal()
    let l = 9007199254740993; lc = l; print "let", l, lc
    f = 1.5; f = w; f = f; print "was a float", f
    s = w; w = 1; print "copy kept", s, w
    d = 0.25; e = d; e = e * 2; print "doubles", d, e
}

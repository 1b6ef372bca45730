function build(L, R, d,   k) { k = ++n; if (d == 0) { L[k] = 0; R[k] = 0 } else { L[k] = build(L, R, d - 1); R[k] = build(L, R, d - 1) } return k }
function count(L, R, t,   c) { c = 1; if (L[t]) c += count(L, R, L[t]); if (R[t]) c += count(L, R, R[t]); return c }
BEGIN { CONVFMT = "%.6g"; root = build(A, B, 3); print count(A, B, root), A[1], B[1], A[1] / 4, (A[1] B[1]) + 0.5, -A[2] }

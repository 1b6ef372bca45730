BEGIN {
    inc = lambda(x, step = 1) { return x + step }
    xs = [1, 2, 3]
    d = {}
    q = @Queue[inc(1)]
}

# Globals given integer literals at or past 2^53: their digits survive.
BEGIN {
    h = 9007199254740993; print h
    g = 0; g = 9007199254740993; print g
    m = -9223372036854775807; print m
    k = 0; k = 12345678901234567; print k, k " "
    for (i = 0; i < 3; i++) c++
    print c
}

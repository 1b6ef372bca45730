# input: none
# Building a string by appending and by prepending.
BEGIN { for (i = 0; i < 1000000; i++) s = s "xy"; for (i = 0; i < 20000; i++) t = "ab" t; print length(s), length(t) }

# input: none
# Building a string by prepending.
BEGIN { for (i = 0; i < 40000; i++) t = "ab" t; print length(t) }

# input: none
# Building a long string by appending.
BEGIN { for (i = 0; i < 100000; i++) s = s "xy"; print length(s) }

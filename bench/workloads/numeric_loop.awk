# input: none
# A numeric loop in BEGIN.
BEGIN { for (i = 0; i < 10000000; i++) s += i * 0.5; printf "%.1f\n", s }

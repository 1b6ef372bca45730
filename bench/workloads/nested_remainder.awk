# input: none
# Nested counted loops over remainders and quotients in BEGIN: the inner
# loop's iterations reach a loop unit through the VM's slices.
BEGIN { for (i = 1; i <= 1000; i++) for (j = 1; j <= 10000; j++) { s += i * j % 7; t += (i + j) / j }; print s, t }

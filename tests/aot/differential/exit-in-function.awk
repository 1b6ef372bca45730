function stop(code) { print "stopping"; exit code }
NR == 3 { stop(4) }
{ print NR }
END { print "end", NR; exit }

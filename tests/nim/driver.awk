BEGIN {
  print "layout true"
  print 1e30; print 1e15; print 0.1; print 1/3; print -0; print 2^64
}

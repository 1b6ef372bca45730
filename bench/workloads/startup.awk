# input: startup
# Start-up: a BEGIN-only program, run 200 times.
BEGIN { print 1 }

' FILES: 20,000 lines (about 1 MB) written with PRINT # and read back
' with LINE INPUT #, five times; prints the lines and characters read.
L$ = "The quick brown fox jumps over the lazy dog 0123"
FOR R% = 1 TO 5
  OPEN "O", 1, "BENCH.TXT"
  FOR I% = 1 TO 20000
    PRINT #1, L$
  NEXT I%
  CLOSE 1
  OPEN "I", 1, "BENCH.TXT"
  N% = 0
  T# = 0
  WHILE NOT EOF(1)
    LINE INPUT #1, B$
    N% = N% + 1
    T# = T# + LEN(B$)
  WEND
  CLOSE 1
NEXT R%
PRINT N%; " "; T#

' MANDEL: the Mandelbrot set on 80 x 25 points, at most 200 iterations
' each, in doubles, three times; prints the total count of iterations.
T# = 0
FOR R% = 1 TO 3
  FOR Y% = 0 TO 24
    CI# = Y% * 0.1 - 1.2
    FOR X% = 0 TO 79
      CR# = X% * 0.0375 - 2.0
      ZR# = 0
      ZI# = 0
      N% = 0
      FOR K% = 1 TO 200
        ZR2# = ZR# * ZR#
        ZI2# = ZI# * ZI#
        IF ZR2# + ZI2# > 4 THEN EXIT FOR
        ZI# = 2 * ZR# * ZI# + CI#
        ZR# = ZR2# - ZI2# + CR#
        N% = N% + 1
      NEXT K%
      T# = T# + N%
    NEXT X%
  NEXT Y%
NEXT R%
PRINT T#

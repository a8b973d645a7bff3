' INTLOOP: 10 million integer additions, each followed by MOD.
S% = 0
FOR J% = 1 TO 1000
  FOR I% = 1 TO 10000
    S% = (S% + I%) MOD 7919
  NEXT I%
NEXT J%
PRINT S%

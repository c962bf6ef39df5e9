/* Incorrect calls raise REXX error 40: argument counts, invalid numbers, names an entry
   does not serve. */
call RxFuncAdd 'MathLoadFuncs', 'NUMFUNCS', 'MathLoadFuncs'
call MathLoadFuncs 'quiet'
failures = 0

/* argument counts */
call error40 'pi(1)'
call error40 'e(1)'
call error40 'sqrt()'
call error40 'sqrt(1, 2)'
call error40 'floor(1, 2)'
call error40 'sqrt(,)'
call error40 'pow(2)'
call error40 'pow()'
call error40 'pow(1, 2, 3)'
/* invalid numbers */
call error40 'sqrt('''')'
call error40 'sqrt('' '')'
call error40 'sqrt(''   '')'
call error40 'sqrt(''2  '')'
call error40 'sqrt('' 2  '')'
call error40 'sqrt(''2'' || ''09''x)'
call error40 'sqrt(''abc'')'
call error40 'sqrt(''2x'')'
call error40 'sqrt(''1 2'')'
call error40 'sqrt(''- 2'')'
call error40 'sqrt(''1,5'')'
call error40 'sqrt(''.'')'
call error40 'sqrt(''-'')'
call error40 'sqrt(''1e'')'
call error40 'sqrt(''1e+'')'
call error40 'sqrt(''0x10'')'
call error40 'sqrt(''0X1p4'')'
call error40 'sqrt(''inf'')'
call error40 'sqrt(''-Infinity'')'
call error40 'sqrt(''nan'')'
call error40 'sqrt(''NAN(1)'')'
call error40 'cos(''one'')'
call error40 'pow(''a'', 2)'
call error40 'pow(2, ''a'')'
call error40 'pow(, 2)'
call error40 'pow(2, '''')'
/* a name that the entry does not serve */
call RxFuncAdd 'tau', 'NUMFUNCS', 'MathFunction0'
call RxFuncAdd 'cube', 'NUMFUNCS', 'MathFunction1'
call RxFuncAdd 'hypot', 'NUMFUNCS', 'MathFunction2'
call error40 'tau()'
call error40 'cube(2)'
call error40 'hypot(3, 4)'
/* the loader takes at most one argument */
call error40 'MathLoadFuncs(''a'', ''b'')'

if failures > 0 then say failures 'failure(s)'
exit failures

error40: procedure expose failures
  parse arg expr
  signal on syntax name error40_caught
  interpret 'got =' expr
  say 'FAIL:' expr 'gave "' || got || '" instead of error 40'
  failures = failures + 1
  return
error40_caught:
  if rc \= 40 then do
    say 'FAIL:' expr 'raised error' rc 'instead of 40'
    failures = failures + 1
  end
  return

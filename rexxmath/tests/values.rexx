/* Every math function on a table of known values, called the way a REXX program does. */
call RxFuncAdd 'MathLoadFuncs', 'NUMFUNCS', 'MathLoadFuncs'
call MathLoadFuncs 'quiet'
failures = 0

/* constants */
call same 'pi()', '3.141592653589793'
call same 'e()', '2.718281828459045'
/* roots, powers, exponentials, logarithms */
call same 'sqrt(2)', '1.414213562373095'
call same 'sqrt(2.25)', '1.5'
call same 'sqrt(1E2)', '10'
call same 'sqrt(3 * 3)', '3'
call same 'pow(2, 10)', '1024'
call same 'pow(2, 0.5)', '1.414213562373095'
call same 'pow(2, -1)', '0.5'
call same 'pow(-2, 3)', '-8'
call same 'pow(0, 0)', '1'
call same 'exp(0)', '1'
call same 'exp(1)', '2.718281828459045'
call same 'exp(-1)', '0.3678794411714423'
call same 'log(1)', '0'
call same 'log(10)', '2.302585092994046'
call same 'log(e())', '1'
call same 'log10(1000)', '3'
call same 'log10(0.001)', '-3'
/* trigonometry at known angles (radians) */
call same 'sin(0)', '0'
call same 'cos(0)', '1'
call same 'tan(0)', '0'
call same 'sin(1.570796326794897)', '1'
call same 'cos(3.141592653589793)', '-1'
call same 'sin(0.5235987755982989)', '0.5'
call same 'tan(0.7853981633974483)', '0.9999999999999999'
call same 'tan(1)', '1.557407724654902'
call near 'cos(1.047197551196598)', '0.5'
call near 'sin(3.141592653589793)', '0'
call same 'asin(1)', '1.570796326794897'
call same 'asin(0.5)', '0.5235987755982989'
call same 'acos(-1)', '3.141592653589793'
call same 'acos(0.5)', '1.047197551196598'
call same 'acos(1)', '0'
call same 'atan(1)', '0.7853981633974483'
call same 'atan(-1)', '-0.7853981633974483'
/* hyperbolic functions */
call same 'sinh(0)', '0'
call same 'cosh(0)', '1'
call same 'tanh(0)', '0'
call same 'sinh(1)', '1.175201193643801'
call same 'sinh(-1)', '-1.175201193643801'
call same 'cosh(-1)', '1.543080634815244'
call same 'tanh(1)', '0.7615941559557649'
call same 'tanh(-20)', '-1'
/* rounding to whole numbers, negatives included */
call same 'floor(-2.5)', '-3'
call same 'ceil(-2.5)', '-2'
call same 'floor(2.5)', '2'
call same 'ceil(2.5)', '3'
call same 'floor(-2)', '-2'
call same 'ceil(-2)', '-2'
call same 'floor(-0.0001)', '-1'
call same 'ceil(1E-9)', '1'
/* argument text: blanks, signs, exponents */
call same 'sqrt('' 2 '')', '1.414213562373095'
call same 'sqrt(''   16'')', '4'
call same 'sqrt(''16 '')', '4'
call same 'sqrt(''+.25'')', '0.5'
call same 'floor(''-1.5e1'')', '-15'
call same 'pow('' 2 '', '' 3 '')', '8'
/* the text ends at the first NUL */
call same 'sqrt(''2'' || ''00''x || ''junk'')', '1.414213562373095'
/* the name is matched without regard to case */
call same '''sqrt''(2)', '1.414213562373095'
call same '''Sqrt''(2)', '1.414213562373095'
call same 'SQRT(2)', '1.414213562373095'
call same '''Pi''()', '3.141592653589793'
call same '''POW''(3, 2)', '9'
/* results are REXX numbers that arithmetic accepts */
call same 'pow(2, 10) + 1', '1025'
call same 'floor(pi()) * 2', '6'
/* large, small and out-of-range results: no error, the value as it is */
call same 'pow(10, 21)', '1e+21'
call same 'pow(10, -7)', '1e-07'
call same 'pow(2, -1074)', '4.940656458412465e-324'
call same 'log(0)', '-inf'
call same 'sqrt(-1)', 'nan'
call same 'log(-1)', 'nan'
call same 'acos(2)', 'nan'
call same 'pow(10, 400)', 'inf'
call same 'exp(1000)', 'inf'
call same 'pow(-8, 1/3)', 'nan'
call same 'sqrt(1E999)', 'inf'

if failures > 0 then say failures 'failure(s)'
exit failures

/* The expression must give exactly the expected text. */
same: procedure expose failures
  parse arg expr, want
  signal on syntax name same_error
  interpret 'got =' expr
  if got \== want then call fail expr 'gave "' || got || '", expected "' || want || '"'
  return
same_error:
  call fail expr 'raised error' rc
  return

/* The expression must give a number within 1E-15 of the expected one. */
near: procedure expose failures
  parse arg expr, want
  signal on syntax name near_error
  interpret 'got =' expr
  numeric digits 30
  if \datatype(got, 'N') then call fail expr 'gave "' || got || '", not a number'
  else if abs(got - want) > 1E-15 then call fail expr 'gave' got', expected about' want
  return
near_error:
  call fail expr 'raised error' rc
  return

fail: procedure expose failures
  say 'FAIL:' arg(1)
  failures = failures + 1
  return

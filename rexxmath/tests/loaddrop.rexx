/* Loading, loading twice, dropping and calling after the drop. */
/* Without this option the interpreter runs an unknown function as a host command and
   carries on; with it, calling a function that is not registered is error 43. */
options NOEXT_COMMANDS_AS_FUNCS
failures = 0
names = 'pi e acos asin atan ceil cos cosh exp floor log log10 sin sinh sqrt tan tanh',
        'pow MathDropFuncs'

/* the module name finds libnumfuncs.so, the mixed-case entry its upper-case export */
call check RxFuncAdd('MathLoadFuncs', 'NUMFUNCS', 'MathLoadFuncs') = 0, 'RxFuncAdd of the loader'

/* two arguments: error 40 and nothing registered */
call check trap('MathLoadFuncs(''a'', ''b'')') == 'error 40', 'loader with two arguments'
call check registered() == '', 'nothing registered after a refused load'

call check trap('MathLoadFuncs(''quiet'')') == 'result ""', 'load gives an empty result'
call check registered() == names, 'all functions registered'

/* loading again changes nothing */
call check trap('MathLoadFuncs(''Q'')') == 'result ""', 'second load'
call check registered() == names, 'all functions still registered'
call check trap('sqrt(16)') == 'result "4"', 'sqrt after a second load'

/* dropping ignores its arguments and deregisters every function and the loader */
call check trap('MathDropFuncs(''any'', 2, )') == 'result ""', 'drop gives an empty result'
call check registered() == '', 'nothing registered after the drop'
call check RxFuncQuery('MathLoadFuncs') = 1, 'loader deregistered by the drop'
call check trap('sqrt(4)') == 'error 43', 'sqrt after the drop'
call check trap('pi()') == 'error 43', 'pi after the drop'
call check trap('MathDropFuncs()') == 'error 43', 'drop after the drop'
call check trap('MathLoadFuncs()') == 'error 43', 'loader after the drop'

/* the package can be loaded again */
call check RxFuncAdd('MathLoadFuncs', 'NUMFUNCS', 'MATHLOADFUNCS') = 0, 'RxFuncAdd with the upper-case entry'
call check trap('MathLoadFuncs(''q'')') == 'result ""', 'load after the drop'
call check trap('pow(3, 2)') == 'result "9"', 'pow after loading again'
call MathDropFuncs
call check registered() == '', 'CALL MathDropFuncs'

if failures > 0 then say failures 'failure(s)'
exit failures

/* The names of the package that are registered, in table order. */
registered: procedure expose names
  found = ''
  do i = 1 to words(names)
    if RxFuncQuery(word(names, i)) = 0 then found = found word(names, i)
  end
  return strip(found)

trap: procedure
  parse arg expr
  signal on syntax name trap_caught
  interpret 'got =' expr
  return 'result "' || got || '"'
trap_caught:
  return 'error' rc

check: procedure expose failures
  parse arg ok, what
  if \ok then do
    say 'FAIL:' what
    failures = failures + 1
  end
  return

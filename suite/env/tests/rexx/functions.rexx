/* RXKLUINFO and RXKLUSEARCHPATH under the interpreter. The test that runs this program
   makes the machine: product mode, a suite INI, C:\B\X.CMD, C:\D\Y.CMD, the level tree
   N:\KELP\LOCAL with SERVER\Y.CMD, and DPATH = C:\D. */
options NOEXT_COMMANDS_AS_FUNCS
failures = 0

call check RxFuncAdd('RxKluInfo', 'MILIEU2', 'RXKLUINFO') = 0, 'RxFuncAdd RXKLUINFO'
call check RxFuncAdd('RxKluSearchPath', 'MILIEU2', 'RxKluSearchPath') = 0, 'RxFuncAdd RXKLUSEARCHPATH'

/* answers */
call same trap("RxKluInfo('ver')"), 'result "1"'
call same trap("RxKluInfo('VER', 'extra')"), 'result "1"'
call same trap("RxKluInfo('GET', 'SNAME')"), 'result "Skylane"'
call same trap("RxKluInfo('get', 'snam')"), 'result "ERROR:6"'
call same trap("RxKluInfo('GET', '')"), 'result "ERROR:6"'
call same trap("RxKluInfo('Set', 'class', 'server')"), 'result "0"'
call same trap("RxKluInfo('GET', 'CLASS')"), 'result "SERVER"'
call same trap("RxKluInfo('SET', 'CLASS', 'other')"), 'result "ERROR:5"'
call same trap("RxKluInfo('SET', 'VER', '1')"), 'result "ERROR:6"'
call same trap("RxKluInfo('GET', copies('k', 300))"), 'result "ERROR:6"'

/* incorrect calls */
call same trap("RxKluInfo('get')"), 'error 40'
call same trap("RxKluInfo('GET', )"), 'error 40'   /* a trailing omitted argument is no argument */
call same trap("RxKluInfo()"), 'error 40'
call same trap("RxKluInfo('')"), 'error 40'
call same trap("RxKluInfo(, 'SNAME')"), 'error 40'
call same trap("RxKluInfo('VERX')"), 'error 40'
call same trap("RxKluInfo(copies('V', 20))"), 'error 40'
call same trap("RxKluInfo('SET', 'class')"), 'error 40'

/* search */
call same trap("RxKluSearchPath('NOSUCHVAR', 'X.CMD')"), 'result "ERROR:203"'
call same trap("RxKluSearchPath('C:\A;C:\B', 'X.CMD', '', 'search_path', 'search_exclude_local')"),,
          'result "c:\b\x.cmd"'
call same trap("RxKluSearchPath('C:\A', 'X.CMD', , 'SEARCH_PATH', 'SEARCH_EXCLUDE_LOCAL')"), 'result "ERROR:2"'
call same trap("RxKluSearchPath('', 'Y.CMD')"), 'result "c:\d\y.cmd"'
call same trap("RxKluSearchPath(, 'Y.CMD', 'c:\d\y.cmd')"), 'result "n:\kelp\local\server\y.cmd"'
call same trap("RxKluSearchPath('dpath', 'Y.CMD', , 'Search_Local_First')"), 'result "n:\kelp\local\server\y.cmd"'
call same trap("RxKluSearchPath('DPATH', 'Y.CMD', , 'SEARCH_LOCAL_ONLY', 'SEARCH_EXCLUDE_LOCAL')"),,
          'result "c:\d\y.cmd"'
call same trap("RxKluSearchPath('x')"), 'error 40'
call same trap("RxKluSearchPath('x', '')"), 'error 40'
call same trap("RxKluSearchPath('C:\B', 'X.CMD', '', 'bogus', 'search_path')"), 'error 40'
call same trap("RxKluSearchPath('C:\B', 'X.CMD', '', 'search_path', 'bogus')"), 'error 40'

say 'done' failures
exit failures

trap: procedure
  parse arg expr
  signal on syntax name trap_caught
  interpret 'got =' expr
  return 'result "' || got || '"'
trap_caught:
  return 'error' rc

same: procedure expose failures
  parse arg got, want
  if got \== want then do
    say 'FAIL:' want 'got' got
    failures = failures + 1
  end
  return

check: procedure expose failures
  parse arg ok, what
  if \ok then do
    say 'FAIL:' what
    failures = failures + 1
  end
  return

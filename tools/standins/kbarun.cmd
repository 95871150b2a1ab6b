@rem A stand-in for the alarm script: records its command line through
@rem record-batch.exe beside it, named by its full path rather than found by
@rem a search. Under a burst of starts Wine's cmd now and then fails to start
@rem a program and says it cannot recognize it (errorlevel 9009); a record
@rem given up would look like a start that never happened, so it tries again.
@echo off
setlocal
set tries=0
:record
"%~dp0record-batch.exe" %0 %*
if not errorlevel 1 goto :eof
set /a tries+=1
if %tries% lss 5 goto record
exit /b 1

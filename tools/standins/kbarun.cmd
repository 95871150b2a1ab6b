@rem A stand-in for the alarm script. It records its command line first
@rem thing, with the interpreter's own commands alone: a record made by a
@rem second program would hang on the interpreter starting it, which under
@rem a burst of starts Wine's cmd now and then fails to do (errorlevel
@rem 9009). So a start without its record is a start whose interpreter
@rem never ran this script. The record and its lock are those of standin.c:
@rem one line "-1<tab><command line>" (the show mode is the interpreter's,
@rem not known here), appended while this script holds the lock folder,
@rem which one mkdir makes or finds taken, for every Wine prefix on the
@rem folder. A lock its holder left when it was ended is taken over after
@rem some 30 s. A redirection that fails sets no errorlevel here, so the
@rem record's size tells whether the line went in.
@echo off
setlocal
set "record=%STANDIN_RECORD%"
if not defined record set "record=\standin-calls.txt"
set tries=0
:lock
type nul >nul
mkdir "%record%.lock" 2>nul
if not errorlevel 1 goto locked
set /a tries+=1
if %tries% lss 20000 goto lock
>&2 echo standin: %record%.lock stayed taken; it is taken over for %0 %*
:locked
set writes=0
:write
for %%f in ("%record%") do set before=%%~zf
>>"%record%" echo -1	%0 %*
for %%f in ("%record%") do set after=%%~zf
set /a writes+=1
if not "%after%"=="%before%" goto written
if %writes% lss 100 goto write
>&2 echo standin: %record% could not be written for %0 %*
rmdir "%record%.lock"
exit /b 1
:written
rmdir "%record%.lock"

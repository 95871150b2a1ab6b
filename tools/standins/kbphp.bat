@rem A stand-in for the PHP batch file, the same as kbarun.cmd (which says
@rem why it records as it does): its command line recorded first thing,
@rem with the interpreter's own commands alone.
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

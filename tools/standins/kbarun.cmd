@rem A stand-in for the alarm script: records its command line through
@rem record-batch.exe beside it, named by its full path rather than found by
@rem a search.
@"%~dp0record-batch.exe" %0 %*

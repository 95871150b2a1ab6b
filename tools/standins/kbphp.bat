@record-batch.exe %0 %*

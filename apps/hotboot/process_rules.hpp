#pragma once

// The rules every hotboot command runs under, set up by main around the command: an error that
// the system reports in the middle of a write (a full disk, the file-size limit, a closed or full
// standard output) reaches the command as a failed write, and the process never ends with status
// 0 after output that did not arrive.
namespace Hotboot {

// Before the command runs. Ignores SIGXFSZ, so that a write beyond the file-size limit fails with
// EFBIG (reported, its temporary removed) instead of killing the process without a word. Standard
// streams that the caller closed are reopened on /dev/null for reading only: a file the command
// opens never takes their number, and output meant for them still fails.
void PrepareProcess();

// After the command ran with `exitCode`: flushes standard output. When any of it could not be
// written, prints one line on standard error and answers a failing status (`exitCode`, or 1 when
// that was 0).
int FinishProcess(int exitCode);

}  // namespace Hotboot

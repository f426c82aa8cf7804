#include "console/posix_terminal.h"
#include "mainsequence/main_sequence.h"

// Arguments and environment have no effect; every way the run ends is a success.
int main()
{
    kalmentro::PosixTerminal terminal;
    kalmentro::runQuestionnaire(terminal);
    return 0;
}

#include "console/platform_terminal.h"
#include "mainsequence/main_sequence.h"

// Arguments and environment have no effect; every way the run ends is a success.
int main()
{
    kalmentro::PlatformTerminal terminal;
    kalmentro::runQuestionnaire(terminal);
    return 0;
}
